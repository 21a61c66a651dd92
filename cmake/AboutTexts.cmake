# The About window's key material and the six stored blocks of its three
# protected texts, placed into the about room's library.
set(ABOUT_RESOURCES ${PROJECT_SOURCE_DIR}/resources/about)
embed_blob(tcv_about AboutKeyMaterial ${ABOUT_RESOURCES}/KeyMaterial.bin)
foreach(text AboutTitleText AboutBodyText AboutFooterText)
  embed_blob(tcv_about ${text}Header ${ABOUT_RESOURCES}/${text}.header.bin)
  embed_blob(tcv_about ${text}Body ${ABOUT_RESOURCES}/${text}.body.bin)
endforeach()

# The plain texts as the program shows them: the footer's @PROJECT_VERSION@
# becomes the version of the project() line. The tests compare the stored
# blocks with these, so a new version without new blocks fails them.
set(TESSRA_ABOUT_PLAIN_TEXTS ${PROJECT_BINARY_DIR}/about-texts)
# Byte for byte otherwise (configure_file would end each with a line break).
foreach(text AboutTitleText AboutBodyText AboutFooterText)
  set(plain ${ABOUT_RESOURCES}/${text}.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${plain})
  file(READ ${plain} content)
  file(CONFIGURE OUTPUT ${TESSRA_ABOUT_PLAIN_TEXTS}/${text}.txt CONTENT "${content}"
       @ONLY)
endforeach()

# The text protector runs on the build machine. The stored blocks are kept in
# the source tree, so that the cross build, which has no protector of its
# own, carries the same blocks; after editing a plain text or the version,
# rebuild them with
#   ninja about_texts
if(NOT CMAKE_CROSSCOMPILING)
  # Built from the store's own source rather than the about library, which
  # needs the blocks that this program makes.
  add_executable(ProtectText tools/ProtectText.cc about/ProtectedText.cc)
  target_compile_options(ProtectText PRIVATE ${TESSRA_WARNINGS})
  target_link_libraries(ProtectText PRIVATE tcv_platform tessra::zlib)
  set(protect_commands)
  foreach(entry AboutTitleText:plain AboutBodyText:compressed
                AboutFooterText:plain)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 text)
    list(GET parts 1 kind)
    list(APPEND protect_commands
         COMMAND ProtectText ${ABOUT_RESOURCES}/KeyMaterial.bin
                 ${TESSRA_ABOUT_PLAIN_TEXTS}/${text}.txt ${kind}
                 ${ABOUT_RESOURCES}/${text}.header.bin
                 ${ABOUT_RESOURCES}/${text}.body.bin)
  endforeach()
  add_custom_target(about_texts ${protect_commands}
                    COMMENT "Protecting the About texts")
endif()
