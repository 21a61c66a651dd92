# The viewer package placed into the executable. TESSRA_VIEWER_PACKAGE names
# a viewer ZIP (the real distribution) to embed byte for byte; left empty,
# the build makes the default package around the stand-in viewer of
# tools/standin_viewer. Either is checked by tools/check_package.py before it
# is embedded: a package the program could not deploy or patch fails the
# build.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(TESSRA_VIEWER_PACKAGE)
  get_filename_component(viewer_package ${TESSRA_VIEWER_PACKAGE} ABSOLUTE)
  if(NOT EXISTS ${viewer_package})
    message(FATAL_ERROR "TESSRA_VIEWER_PACKAGE: no file ${viewer_package}")
  endif()
else()
  set(viewer_sources ${PROJECT_SOURCE_DIR}/resources/viewer)
  set(viewer_package ${CMAKE_BINARY_DIR}/viewer/ViewerPackage.zip)
  add_custom_command(
    OUTPUT ${viewer_package}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/viewer
    COMMAND Python3::Interpreter ${viewer_sources}/build_package.py
            $<TARGET_FILE:standin_viewer> ${viewer_sources} ${viewer_package}
    DEPENDS standin_viewer ${viewer_sources}/build_package.py
            ${viewer_sources}/tessra.xml ${viewer_sources}/waypoints.gpx
    COMMENT "Packing the default viewer package"
    VERBATIM)
endif()

set(viewer_package_checked ${CMAKE_BINARY_DIR}/viewer/ViewerPackage.checked)
add_custom_command(
  OUTPUT ${viewer_package_checked}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/viewer
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check_package.py
          ${viewer_package} ${viewer_package_checked}
  DEPENDS ${viewer_package} ${PROJECT_SOURCE_DIR}/tools/check_package.py
  COMMENT "Checking the viewer package"
  VERBATIM)
add_custom_target(viewer_package DEPENDS ${viewer_package_checked})

set(TESSRA_VIEWER_PACKAGE_FILE ${viewer_package})
embed_blob(tcv_package tcv_viewer_package ${viewer_package})
add_dependencies(tcv_package viewer_package)
