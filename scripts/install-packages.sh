#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are
# missing, so a second run costs nothing.
#
#   scripts/install-packages.sh          everything: both targets and all tests
#   scripts/install-packages.sh program  only what building and running the
#                                        Linux program needs
set -euo pipefail

# The Linux program: compiler, build tools, the libraries it links (static
# codecs for libarchive), GTK for its windows, Python for the viewer
# package, rsvg-convert for its icons, and fonts for its messages.
program=(
  build-essential cmake ninja-build pkg-config git python3
  libsqlite3-dev libarchive-dev zlib1g-dev nettle-dev libgtk-3-dev
  libbz2-dev libzstd-dev liblzma-dev
  librsvg2-bin fonts-dejavu-core
)
# Tests and the Windows target: test frameworks, the MinGW cross compiler
# and what builds its libraries, Wine under a virtual display, the tools the
# window tests drive it with, and the release and desktop-integration tools
# (wixl makes the Windows installer; msitools reads it back).
tests=(
  libgtest-dev googletest libbenchmark-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
  wine wine64 xvfb xauth xdotool x11-utils x11-apps netpbm
  fonts-liberation
  tcl dpkg-dev lintian appstream
  zip unzip icoutils desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin
  wixl msitools
)

case "${1:-all}" in
  program) packages=("${program[@]}") ;;
  all) packages=("${program[@]}" "${tests[@]}") ;;
  *) echo "usage: scripts/install-packages.sh [program|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
