# One interface target, tessra_deps, with everything the program links.
add_library(tessra_deps INTERFACE)

if(WIN32)
  # SQLite and libarchive come from scripts/build-windows-deps.sh, built once
  # into a cache folder outside the checkout; zlib is Debian's MinGW package.
  find_path(SQLITE3_INCLUDE_DIR sqlite3.h REQUIRED)
  find_library(SQLITE3_LIBRARY NAMES libsqlite3.a sqlite3 REQUIRED)
  find_path(ARCHIVE_INCLUDE_DIR archive.h REQUIRED)
  find_library(ARCHIVE_LIBRARY NAMES libarchive.a archive_static REQUIRED)
  find_library(ZLIB_STATIC_LIBRARY NAMES libz.a REQUIRED)
  target_include_directories(tessra_deps INTERFACE
                             ${SQLITE3_INCLUDE_DIR} ${ARCHIVE_INCLUDE_DIR})
  target_compile_definitions(tessra_deps INTERFACE
      LIBARCHIVE_STATIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
      _WIN32_WINNT=0x0601)
  target_link_libraries(tessra_deps INTERFACE
      ${ARCHIVE_LIBRARY} ${SQLITE3_LIBRARY} ${ZLIB_STATIC_LIBRARY}
      bcrypt comctl32 comdlg32 gdi32 user32 shell32 shlwapi ole32 uuid)
  # One self-contained executable: no MinGW runtime DLLs beside it.
  target_link_options(tessra_deps INTERFACE -static -static-libgcc -static-libstdc++)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TESSRA_PKGS REQUIRED IMPORTED_TARGET
                    sqlite3 libarchive zlib nettle icu-uc gtk+-3.0)
  target_link_libraries(tessra_deps INTERFACE PkgConfig::TESSRA_PKGS)
endif()
