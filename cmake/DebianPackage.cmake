# The Debian package of the Linux program, made by CPack's DEB generator
# into the build folder beside the tar.gz: the program under /usr/bin, the
# launcher entry, the cache's file type and the icons under /usr/share. The
# MIME and desktop databases are brought up to date by the file triggers
# that shared-mime-info and desktop-file-utils hold on those folders, so the
# package needs no maintainer scripts; users' data stays where it is on
# removal, since the package never put it anywhere.
#
# The configuration goes to CPackDebConfig.cmake, not CPackConfig.cmake:
# `package` stays the project's own target, which makes both archives.

set(TESSRA_DEB_MAINTAINER "TessraCacheView developers <tessracacheview@example.org>")
# The changelog's date, honouring SOURCE_DATE_EPOCH as the release scripts do.
string(TIMESTAMP TESSRA_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(deb_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/debian/changelog.in
               ${deb_dir}/changelog @ONLY)
add_custom_command(
  OUTPUT ${deb_dir}/changelog.gz
  COMMAND gzip -9nkf ${deb_dir}/changelog
  DEPENDS ${deb_dir}/changelog
  VERBATIM)
add_custom_target(tcv_debian_docs ALL DEPENDS ${deb_dir}/changelog.gz)

# Debian's own places for a package's copyright and changelog; only the
# package carries them.
set(deb_doc ${CMAKE_INSTALL_DATADIR}/doc/tessracacheview)
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/debian/copyright
              ${deb_dir}/changelog.gz
        DESTINATION ${deb_doc} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tessracacheview
        COMPONENT debian EXCLUDE_FROM_ALL)

execute_process(COMMAND dpkg --print-architecture
                OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT deb_arch)
  set(deb_arch amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TessraCacheView developers")
set(CPACK_PACKAGE_CONTACT ${TESSRA_DEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "opens Tessra tile caches in the Tessra map viewer")
# The synopsis above; the description's lines below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A double-click on a tile cache (an SQLite file with the extension .cache)
checks the cache, deploys a private copy of the Tessra viewer carried
inside the program into the user's own data folder, points it at the
cache and at the place where the user last looked at it, and starts it.")
set(CPACK_DEBIAN_PACKAGE_NAME tessracacheview)
set(CPACK_DEBIAN_FILE_NAME ${PROJECT_NAME}_${PROJECT_VERSION}_${deb_arch}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TESSRA_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links, as dpkg-shlibdeps finds them (only the C
# library: the rest is linked statically, see the lintian overrides); GTK is
# loaded only when a window is shown, from a module inside the program, so
# no tool sees it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgtk-3-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, xdg-utils")
# A viewer package that holds the Windows viewer runs it through Wine.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackDebConfig.cmake)
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackDebSourceConfig.cmake)
include(CPack)
