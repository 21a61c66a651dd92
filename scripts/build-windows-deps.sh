#!/usr/bin/env bash
# Builds SQLite and libarchive for MinGW-w64 from Debian's own source
# packages, once, into a folder outside the checkout:
#   ${TESSRA_MINGW_DEPS:-$HOME/.cache/tessracacheview/mingw-deps}/{include,lib}
# Debian ships no MinGW builds of either, and a prebuilt binary from elsewhere
# cannot be had here. A stamp file records the source versions, the compiler
# and the recipe; when they all match, the build is skipped.
#
# Options: --force rebuilds even when the stamp matches.
set -euo pipefail

# Bump when the way the libraries are built changes, so caches rebuild.
recipe=1
force=0
[ "${1:-}" = "--force" ] && force=1

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps=${TESSRA_MINGW_DEPS:-$HOME/.cache/tessracacheview/mingw-deps}
deps=${deps%/}
work=$deps-work
cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-ar
jobs=${TESSRA_JOBS:-2}

log() { printf 'build-windows-deps: %s\n' "$*" >&2; }

mkdir -p "$work"
# Two test runs started at once must not build into the same folder.
exec 9>"$work/lock"
flock 9

# --- Private deb-src entry: the machine's apt setup stays untouched --------
apt_dir=$work/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial"
src_entry=/etc/apt/sources.list.d/debian.sources
if [ -f "$src_entry" ]; then
  sed -E 's/^Types:.*/Types: deb-src/' "$src_entry" >"$apt_dir/sources.list.d/debian.sources"
else
  # Older one-line format: turn each deb line into a deb-src line.
  sed -nE 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list \
    >"$apt_dir/sources.list.d/debian-src.list"
fi
apt_opts=(
  -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::Etc::sourcelist=/dev/null"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
)

source_version() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null |
    awk -v p="$1" '$1=="Package:"{cur=$2} $1=="Version:" && cur==p{print $2}' |
    sort -V | tail -n1
}

have_cache() {
  [ -f "$deps/stamp" ] && [ -f "$deps/lib/libsqlite3.a" ] && [ -f "$deps/lib/libarchive.a" ] &&
    [ -f "$deps/include/sqlite3.h" ] && [ -f "$deps/include/archive.h" ] &&
    [ -f "$deps/include/archive_entry.h" ]
}

if ! apt-get "${apt_opts[@]}" -qq update >"$work/apt-update.log" 2>&1; then
  if have_cache && [ $force -eq 0 ]; then
    log "source lists unreachable; keeping the existing build in $deps"
    exit 0
  fi
  cat "$work/apt-update.log" >&2
  log "cannot read Debian's source lists"
  exit 1
fi

sqlite_version=$(source_version sqlite3)
archive_version=$(source_version libarchive)
[ -n "$sqlite_version" ] && [ -n "$archive_version" ] || {
  log "no source package found for sqlite3 or libarchive"
  exit 1
}
stamp="recipe=$recipe
sqlite3=$sqlite_version
libarchive=$archive_version
compiler=$($cc -dumpfullversion 2>/dev/null || $cc -dumpversion)"

if [ $force -eq 0 ] && have_cache && [ "$(cat "$deps/stamp")" = "$stamp" ]; then
  log "up to date in $deps (sqlite3 $sqlite_version, libarchive $archive_version)"
  exit 0
fi

start=$(date +%s)
log "building sqlite3 $sqlite_version and libarchive $archive_version into $deps"
src=$work/src
stage=$work/stage
rm -rf "$src" "$stage"
mkdir -p "$src" "$stage/include" "$stage/lib"

# apt-get source runs dpkg-source, which applies Debian's patches.
(cd "$src" && apt-get "${apt_opts[@]}" -qq source "sqlite3=$sqlite_version" "libarchive=$archive_version") \
  >"$work/apt-source.log" 2>&1 || { cat "$work/apt-source.log" >&2; exit 1; }
sqlite_src=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n1)
archive_src=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'libarchive-*' | head -n1)
[ -d "$sqlite_src" ] && [ -d "$archive_src" ] || { log "source trees missing in $src"; exit 1; }

# --- SQLite: the amalgamation comes from the full source tree (needs tclsh) --
log "sqlite3: generating the amalgamation"
mkdir -p "$src/sqlite-build"
(
  cd "$src/sqlite-build"
  "$sqlite_src/configure" --disable-tcl >configure.log 2>&1 || { cat configure.log >&2; exit 1; }
  make -j"$jobs" sqlite3.c sqlite3.h >make.log 2>&1 || { tail -n 50 make.log >&2; exit 1; }
)
log "sqlite3: compiling for MinGW"
$cc -O2 -DNDEBUG -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 \
  -c "$src/sqlite-build/sqlite3.c" -o "$src/sqlite-build/sqlite3.o"
rm -f "$stage/lib/libsqlite3.a"
$ar rcs "$stage/lib/libsqlite3.a" "$src/sqlite-build/sqlite3.o"
cp "$src/sqlite-build/sqlite3.h" "$stage/include/"

# --- libarchive: static library only, zlib as the one codec -----------------
# CMake's configure for MinGW runs programs under the emulator (wine), which
# needs a working prefix of its own; the mono and gecko prompts are declined.
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  log "initialising a Wine prefix for the configure step"
  env -u DISPLAY wineboot -i >"$work/wineboot.log" 2>&1 || true
  wineserver -w || true
fi

options=()
want_off="ENABLE_TEST ENABLE_TAR ENABLE_TAR_SHARED ENABLE_CPIO ENABLE_CPIO_SHARED
  ENABLE_CAT ENABLE_CAT_SHARED ENABLE_UNZIP ENABLE_UNZIP_SHARED ENABLE_INSTALL
  ENABLE_OPENSSL ENABLE_MBEDTLS ENABLE_NETTLE ENABLE_CNG ENABLE_LIBB2 ENABLE_LZ4
  ENABLE_LZO ENABLE_LZMA ENABLE_ZSTD ENABLE_BZip2 ENABLE_LIBXML2 ENABLE_EXPAT
  ENABLE_PCREPOSIX ENABLE_PCRE2POSIX ENABLE_LIBGCC ENABLE_ICONV ENABLE_ACL
  ENABLE_XATTR ENABLE_WERROR ENABLE_COVERAGE"
# Regular expressions serve only the command-line tools; without a library
# for them, the default search ends in a fatal "libgcc not found".
for o in $want_off; do
  # Only the options this version knows, so configure warns about nothing.
  grep -q "\b$o\b" "$archive_src/CMakeLists.txt" && options+=("-D$o=OFF")
done
log "libarchive: configuring (a few minutes: the checks run under wine)"
cmake -S "$archive_src" -B "$src/archive-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
  -DTESSRA_MINGW_DEPS="$stage" \
  -DCMAKE_BUILD_TYPE=Release \
  -DENABLE_ZLIB=ON \
  -DPOSIX_REGEX_LIB=NONE \
  -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
  "${options[@]}" >"$work/archive-configure.log" 2>&1 ||
  { tail -n 60 "$work/archive-configure.log" >&2; exit 1; }
log "libarchive: building archive_static"
cmake --build "$src/archive-build" --target archive_static -j "$jobs" \
  >"$work/archive-build.log" 2>&1 || { tail -n 60 "$work/archive-build.log" >&2; exit 1; }
lib=$(find "$src/archive-build" -name 'libarchive*.a' | head -n1)
[ -f "$lib" ] || { log "libarchive: no static library came out"; exit 1; }
cp "$lib" "$stage/lib/libarchive.a"
cp "$archive_src/libarchive/archive.h" "$archive_src/libarchive/archive_entry.h" "$stage/include/"
wineserver -k 2>/dev/null || true

printf '%s\n' "$stamp" >"$stage/stamp"
# Swap the finished folder in whole, so a build that fails halfway never
# leaves a mix of old and new files behind.
rm -rf "$deps.old"
[ -d "$deps" ] && mv "$deps" "$deps.old"
mv "$stage" "$deps"
rm -rf "$deps.old" "$src"
log "done in $(( $(date +%s) - start )) s: $deps"
