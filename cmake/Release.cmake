# `cmake --build --preset <name> --target package` makes the release archive
# of the build: a ZIP of the executable on Windows, a tar.gz of the install
# tree on Linux, and there a Debian package too. Both scripts give the same
# bytes for the same build.

if(WIN32)
  set(release_name ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  add_custom_target(package
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/make-release-zip.sh
            $<TARGET_FILE:TessraCacheView> ${PROJECT_VERSION}
            ${PROJECT_BINARY_DIR}/${release_name}.zip
    VERBATIM)
  add_dependencies(package TessraCacheView)
else()
  set(release_name ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  include(cmake/DebianPackage.cmake)
  add_custom_target(package
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/make-release-tar.sh
            ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/${release_name}.tar.gz
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackDebConfig.cmake
    VERBATIM)
  add_dependencies(package TessraCacheView tcv_icons tcv_debian_docs)
endif()
