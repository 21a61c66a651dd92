# `cmake --build --preset <name> --target package` makes the release archive
# of the build: on Windows a ZIP of the executable (the portable program),
# the per-user installer (MSI) beside it and SHA256SUMS of both; on Linux a
# tar.gz of the install tree and a Debian package. The scripts give the same
# bytes for the same build.

if(WIN32)
  set(release_name ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  # wixl comes with Debian's msitools (scripts/install-packages.sh).
  find_program(TESSRA_WIXL wixl)
  if(NOT TESSRA_WIXL)
    message(WARNING "no wixl: the package target cannot make the MSI")
  endif()
  add_custom_target(package
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/make-release-zip.sh
            $<TARGET_FILE:TessraCacheView> ${PROJECT_VERSION}
            ${PROJECT_BINARY_DIR}/${release_name}.zip
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/make-release-msi.sh
            $<TARGET_FILE:TessraCacheView> ${TESSRA_ICON_FILE} ${PROJECT_VERSION}
            ${PROJECT_BINARY_DIR}/${release_name}.msi
    COMMAND bash -c "sha256sum \"$0\" \"$1\" >SHA256SUMS"
            ${release_name}.zip ${release_name}.msi
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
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
