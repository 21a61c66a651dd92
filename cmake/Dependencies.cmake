# One imported target per outside library, each linked only by the rooms that
# call it:
#   tessra::sqlite3   the cache probe
#   tessra::archive   the package room's archive reader
#   tessra::zlib      the About room's protected texts
#   tessra::nettle    the platform's MD5 (Linux)
#   tessra::gtk       the desktop module: message dialog, About window (Linux)
# On Windows the platform uses the system's own conversion and hashing, and
# the desktop side the system's window libraries, named where they are linked.

if(WIN32)
  # SQLite and libarchive come from scripts/build-windows-deps.sh, built once
  # into a cache folder outside the checkout (found through the toolchain
  # file); zlib is Debian's MinGW package. All of them static.
  find_path(SQLITE3_INCLUDE_DIR sqlite3.h REQUIRED)
  find_library(SQLITE3_LIBRARY NAMES libsqlite3.a REQUIRED)
  find_path(ARCHIVE_INCLUDE_DIR archive.h REQUIRED)
  find_library(ARCHIVE_LIBRARY NAMES libarchive.a REQUIRED)
  find_library(ZLIB_LIBRARY NAMES libz.a REQUIRED)

  add_library(tessra::zlib STATIC IMPORTED)
  # zlib.h lies in the compiler's own include folder.
  set_target_properties(tessra::zlib PROPERTIES IMPORTED_LOCATION ${ZLIB_LIBRARY})

  add_library(tessra::sqlite3 STATIC IMPORTED)
  set_target_properties(tessra::sqlite3 PROPERTIES
      IMPORTED_LOCATION ${SQLITE3_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${SQLITE3_INCLUDE_DIR})

  add_library(tessra::archive STATIC IMPORTED)
  set_target_properties(tessra::archive PROPERTIES
      IMPORTED_LOCATION ${ARCHIVE_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${ARCHIVE_INCLUDE_DIR}
      INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC
      # libarchive's static build inflates with zlib and hashes with bcrypt.
      INTERFACE_LINK_LIBRARIES "tessra::zlib;bcrypt")
else()
  # Debian's static builds from the same -dev packages: a run then loads no
  # shared library but the C library (GTK only inside the desktop module).
  # On a small virtual machine every page a loader touches costs, and the
  # shared libarchive alone pulls in a dozen libraries, ICU among them.
  # libarchive's ZIP reader refers to every codec and cipher ZIP may use,
  # so those come along; only what is reached is linked.
  function(tessra_static_library target name)
    string(TOUPPER "${name}" upper)
    find_library(TESSRA_${upper}_STATIC NAMES lib${name}.a REQUIRED)
    add_library(${target} STATIC IMPORTED)
    set_target_properties(${target} PROPERTIES
        IMPORTED_LOCATION ${TESSRA_${upper}_STATIC}
        INTERFACE_LINK_LIBRARIES "${ARGN}")
  endfunction()
  tessra_static_library(tessra::zlib z)
  tessra_static_library(tessra::nettle nettle)
  tessra_static_library(tessra::sqlite3 sqlite3 m)
  tessra_static_library(tessra_bzip2 bz2)
  tessra_static_library(tessra_zstd zstd)
  tessra_static_library(tessra_lzma lzma)
  tessra_static_library(tessra::archive archive
      "tessra_bzip2;tessra_zstd;tessra_lzma;tessra::nettle;tessra::zlib")

  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TESSRA_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  add_library(tessra::gtk ALIAS PkgConfig::TESSRA_GTK)
endif()
