# What `cmake --install` puts beside the Linux program so that file managers
# open tile caches with it: the launcher entry, the cache's file type, the
# icon and the AppStream metainfo, in the freedesktop.org places under the
# install prefix.

set(linux_resources ${PROJECT_SOURCE_DIR}/resources/linux)
install(FILES ${linux_resources}/tessracacheview.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux_resources}/tessracacheview.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# What software centres show of the program.
install(FILES ${linux_resources}/org.example.tessracacheview.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${linux_resources}/README.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(icon_svg ${PROJECT_SOURCE_DIR}/resources/TessraCacheView.svg)
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${icon_svg} DESTINATION ${hicolor}/scalable/apps RENAME tessracacheview.svg)

# Fixed sizes for panels and menus that do not scale SVG, rendered from the
# one drawing.
# librsvg2-bin renders them; scripts/install-packages.sh installs it.
find_program(TESSRA_RSVG_CONVERT rsvg-convert REQUIRED)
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
