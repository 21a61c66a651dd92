#!/usr/bin/env bash
# Makes the Debian package of a build, has lintian look at it, unpacks it
# (never installs it here) and runs the program from the unpacked /usr/bin as
# two ordinary users, each with a data folder of their own: the program's
# folder is root's, so each deploys the viewer under their own data folder;
# and as root, whom only the mark of an installed program keeps out of it.
# Where the test cannot switch users it says it skipped (exit 77).
#
#   deb_package_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail

src=$1
build=$2
skip=77

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
chmod 755 "$tmp"

cpack --config "$build/CPackDebConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$tmp"/out/TessraCacheView_*_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { ls -R "$tmp/out"; echo "FAIL: no TessraCacheView_<version>_<arch>.deb"; exit 1; }

# Errors fail; warnings and notes are for the release notes, not for this test.
lintian --fail-on error --no-tag-display-limit "$deb" >"$tmp/lintian.txt" 2>&1 ||
  fail "lintian: $(grep '^E:' "$tmp/lintian.txt" || cat "$tmp/lintian.txt")"

expect "package name" tessracacheview "$(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libgtk-3-0; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
[ -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'postinst|prerm|postrm')" ] ||
  fail "maintainer scripts: the databases are updated by their own packages' triggers"

root=$tmp/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
for f in usr/bin/TessraCacheView usr/bin/TessraCacheView.installed \
  usr/share/applications/tessracacheview.desktop usr/share/metainfo/org.example.tessracacheview.metainfo.xml \
  usr/share/mime/packages/tessracacheview.xml usr/share/icons/hicolor/scalable/apps/tessracacheview.svg \
  usr/share/icons/hicolor/48x48/apps/tessracacheview.png usr/share/doc/tessracacheview/copyright; do
  [ -f "$root/$f" ] || fail "not in the package: /$f"
done

if [ "$(id -u)" -ne 0 ] || ! setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  echo "skipped: running the program as an ordinary user needs root to switch users"
  finish "deb_package (package checks)"
  exit $skip
fi

# One user's run on the sample cache; their data folder is given by
# XDG_DATA_HOME as a desktop session gives it.
run_as() {
  local uid=$1 home=$tmp/home-$1
  mkdir -p "$home/data" "$home/caches"
  cp "$src/resources/sample.cache" "$home/caches/Мой район.cache"
  chown -R "$uid:$uid" "$home"
  setpriv --reuid="$uid" --regid="$uid" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/data" LANG=C.UTF-8 \
    "$root/usr/bin/TessraCacheView" "$home/caches/Мой район.cache" \
    >"$home/stdout.txt" 2>"$home/stderr.txt" </dev/null
}

# Waits for the stand-in viewer's record in a slot, then lets it end.
viewer_started() {
  local slot=$1 i
  for i in $(seq 1 300); do
    [ -s "$slot/standin-record.txt" ] && break
    sleep 0.1
  done
  [ -s "$slot/standin-record.txt" ] || return 1
  : >"$slot/quit"
  for i in $(seq 1 300); do
    [ -e "$slot/quit" ] || break
    sleep 0.1
  done
  return 0
}

# Root may write /usr/bin; the installed program's mark keeps its data in
# root's own data folder too.
for uid in 65534 65533 0; do
  home=$tmp/home-$uid
  run_as "$uid" || fail "user $uid: the program exited non-zero"
  slot="$home/data/TessraCacheView/!Tessra/1"
  viewer_started "$slot" ||
    fail "user $uid: no viewer in their data folder; it said: $(cat "$home/stderr.txt")"
  [ -s "$home/stderr.txt" ] && fail "user $uid: the program said: $(cat "$home/stderr.txt")"
  grep -q "Мой район.cache" "$home/data/TessraCacheView/TessraCacheView_ViewCache.ini" 2>/dev/null ||
    fail "user $uid: no position remembered in their data folder"
done
expect "written beside the program" "TessraCacheView TessraCacheView.installed" "$(ls -A "$root/usr/bin" | xargs)"

finish "deb_package"
