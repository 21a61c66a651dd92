# The Windows resources of the executables: the manifest and the version
# resource, filled in with the project's version, and the program's icon,
# rendered from its one drawing at every size Windows asks for.
find_program(TESSRA_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)

set(resources_out ${PROJECT_BINARY_DIR}/resources)
configure_file(resources/TessraCacheView.manifest.in
               ${resources_out}/TessraCacheView.manifest @ONLY)
configure_file(resources/TessraCacheView.version.rc.in
               ${resources_out}/TessraCacheView.version.rc @ONLY)

# Small sizes for captions and lists, 256 for Explorer's large views; the
# largest is kept as PNG, as Windows reads it, which keeps the file small.
set(icon_svg ${PROJECT_SOURCE_DIR}/resources/TessraCacheView.svg)
set(icon ${resources_out}/TessraCacheView.ico)
set(TESSRA_ICON_FILE ${icon})  # the installer's, too (cmake/Release.cmake)
set(render_commands)
set(small_pngs)
foreach(size 16 24 32 48 256)
  set(png ${resources_out}/icon-${size}.png)
  list(APPEND render_commands
       COMMAND ${TESSRA_RSVG_CONVERT} --width=${size} --height=${size} --format=png
               --output=${png} ${icon_svg})
  if(NOT size EQUAL 256)
    list(APPEND small_pngs ${png})
  endif()
endforeach()
add_custom_command(
  OUTPUT ${icon}
  ${render_commands}
  COMMAND ${ICOTOOL} --create --output=${icon} ${small_pngs}
          --raw=${resources_out}/icon-256.png
  DEPENDS ${icon_svg}
  COMMENT "Rendering the program's icon"
  VERBATIM)

add_library(tcv_resources OBJECT resources/TessraCacheView.rc)
target_include_directories(tcv_resources PRIVATE ${resources_out} ${PROJECT_SOURCE_DIR})
set_source_files_properties(resources/TessraCacheView.rc PROPERTIES OBJECT_DEPENDS
    "${resources_out}/TessraCacheView.manifest;${resources_out}/TessraCacheView.version.rc;${icon};${PROJECT_SOURCE_DIR}/platform/win32/program_icon.h")
