# What `cmake --install` puts beside the Linux program so that file managers
# open tile caches with it: the launcher entry, the cache's file type and the
# icon, in the freedesktop.org places under the install prefix.

set(linux_resources ${PROJECT_SOURCE_DIR}/resources/linux)
install(FILES ${linux_resources}/tessracacheview.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux_resources}/tessracacheview.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${linux_resources}/README.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(icon_svg ${PROJECT_SOURCE_DIR}/resources/TessraCacheView.svg)
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${icon_svg} DESTINATION ${hicolor}/scalable/apps RENAME tessracacheview.svg)

# Fixed sizes for panels and menus that do not scale SVG, rendered from the
# one drawing.
find_program(TESSRA_RSVG_CONVERT rsvg-convert)
if(TESSRA_RSVG_CONVERT)
  set(icon_pngs)
  foreach(size 16 24 32 48 64 128 256)
    set(png_dir ${PROJECT_BINARY_DIR}/icons/${size}x${size})
    set(png ${png_dir}/tessracacheview.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${png_dir}
      COMMAND ${TESSRA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
      DEPENDS ${icon_svg}
      VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${hicolor}/${size}x${size}/apps)
  endforeach()
  add_custom_target(tcv_icons ALL DEPENDS ${icon_pngs})
else()
  message(WARNING "rsvg-convert (librsvg2-bin) not found: only the scalable icon is installed")
  add_custom_target(tcv_icons)
endif()
