# Cross build for Windows x64 with Debian's MinGW-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_ASM_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)
# CMake 3.25 crashes configuring some projects for MinGW without an
# emulator; with it, ctest also runs the Windows test programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# The SQLite and libarchive builds of scripts/build-windows-deps.sh.
if(NOT TESSRA_MINGW_DEPS)
  if(DEFINED ENV{TESSRA_MINGW_DEPS})
    set(TESSRA_MINGW_DEPS $ENV{TESSRA_MINGW_DEPS})
  else()
    set(TESSRA_MINGW_DEPS $ENV{HOME}/.cache/tessracacheview/mingw-deps)
  endif()
endif()
set(TESSRA_MINGW_DEPS ${TESSRA_MINGW_DEPS} CACHE PATH "MinGW builds of SQLite and libarchive")
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX} ${TESSRA_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
