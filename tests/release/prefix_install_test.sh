#!/usr/bin/env bash
# `cmake --install` into a prefix of the user's own, as ~/.local is: the
# program's folder can be written, yet the installed program, marked by the
# TessraCacheView.installed beside it, keeps its viewers, positions and log
# in the user's data folder and writes nothing among the programs.
#
#   prefix_install_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail

src=$1
build=$2

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
expect "installed in bin" "TessraCacheView TessraCacheView.installed" "$(ls -A "$prefix/bin" | xargs)"
[ -f "$prefix/share/metainfo/org.example.tessracacheview.metainfo.xml" ] ||
  fail "no AppStream metainfo under share/metainfo"

mkdir "$tmp/caches"
cp "$src/resources/sample.cache" "$tmp/caches/Мой район.cache"
# No display: a message would go to standard error.
timeout 120 env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$tmp/data" \
  "$prefix/bin/TessraCacheView" "$tmp/caches/Мой район.cache" >/dev/null 2>"$tmp/said.txt" ||
  fail "the program ended with $?"
[ -s "$tmp/said.txt" ] && fail "it said: $(cat "$tmp/said.txt")"
slot="$tmp/data/TessraCacheView/!Tessra/1"
for _ in $(seq 1 300); do
  [ -s "$slot/standin-record.txt" ] && break
  sleep 0.1
done
if [ -s "$slot/standin-record.txt" ]; then
  : >"$slot/quit"
  for _ in $(seq 1 300); do
    [ -e "$slot/quit" ] || break
    sleep 0.1
  done
else
  fail "no viewer in the user's data folder"
fi
[ -f "$tmp/data/TessraCacheView/TessraCacheView_ViewCache.ini" ] ||
  fail "no position file in the user's data folder"
expect "bin after a launch" "TessraCacheView TessraCacheView.installed" "$(ls -A "$prefix/bin" | xargs)"

finish "prefix install"
