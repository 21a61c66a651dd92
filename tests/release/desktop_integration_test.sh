#!/usr/bin/env bash
# Installs the build into a temporary prefix and asks the freedesktop.org
# tools, as a file manager would, what a tile cache is and what opens it.
# Every XDG folder points into the temporary folder, so the machine's own
# settings neither help nor hinder.
#
#   desktop_integration_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail

src=$1
build=$2
type=application/x-tessra-tile-cache
desktop=tessracacheview.desktop

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
prefix=$tmp/prefix

# Runs a database tool and fails on anything it complains about.
refresh() {
  local err
  err=$("$@" 2>&1 >/dev/null) || fail "$* exited non-zero"
  [ -z "$err" ] || fail "$*: $err"
}

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
for f in bin/TessraCacheView share/applications/$desktop share/mime/packages/tessracacheview.xml \
  share/icons/hicolor/scalable/apps/tessracacheview.svg; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done

export XDG_DATA_DIRS=$prefix/share:/usr/share
export XDG_DATA_HOME=$tmp/data-home XDG_CONFIG_HOME=$tmp/config XDG_CONFIG_DIRS=$tmp/config-dirs
# xdg-mime's generic path asks file(1), which knows nothing of shared-mime-info;
# under GNOME it asks gio, which reads the databases named above.
export XDG_CURRENT_DESKTOP=GNOME GIO_USE_VFS=local
export PATH=$prefix/bin:$PATH
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CONFIG_DIRS" "$tmp/files"

refresh update-mime-database "$prefix/share/mime"
refresh update-desktop-database "$prefix/share/applications"

cp "$src/resources/sample.cache" "$tmp/files/Мой район.cache"
cp "$src/resources/sample.cache" "$tmp/files/tiles"
cp "$src/resources/sample.cache" "$tmp/files/tiles.sqlite3"
printf 'not a database\n' >"$tmp/files/notes.cache"

check_types() {
  local row file want
  for row in "$@"; do
    file=${row%|*}
    want=${row##*|}
    expect "type of ${file#"$tmp/"}" "$want" "$(xdg-mime query filetype "$file")"
  done
}

# A *.cache file that is SQLite is a tile cache; other databases stay SQLite.
check_types \
  "$src/resources/sample.cache|$type" \
  "$tmp/files/Мой район.cache|$type" \
  "$tmp/files/tiles|application/vnd.sqlite3" \
  "$tmp/files/tiles.sqlite3|application/vnd.sqlite3"

# Another program claims *.cache too: the SQLite header still tells a tile
# cache, and the rival keeps its own files.
mkdir -p "$XDG_DATA_HOME/mime/packages"
cat >"$XDG_DATA_HOME/mime/packages/rival.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="text/x-rival-cache">
    <comment>Another program's cache</comment>
    <sub-class-of type="text/plain"/>
    <glob pattern="*.cache"/>
  </mime-type>
</mime-info>
XML
refresh update-mime-database "$XDG_DATA_HOME/mime"
check_types \
  "$src/resources/sample.cache|$type" \
  "$tmp/files/Мой район.cache|$type" \
  "$tmp/files/notes.cache|text/x-rival-cache"

# The handler comes from the .desktop file's MimeType= alone: no mimeapps.list
# exists yet, so the answer is read from update-desktop-database's cache.
grep -qx "$type=$desktop;" "$prefix/share/applications/mimeinfo.cache" ||
  fail "mimeinfo.cache does not map $type to $desktop"
expect "default handler from MimeType=" "$desktop" "$(xdg-mime query default "$type")"
gio mime "$type" | sed -n '/Registered applications:/,/Recommended/p' | grep -qx "[[:space:]]*$desktop" ||
  fail "gio does not list $desktop among the registered applications of $type"

# Chosen as the default, it stays the answer: xdg-mime only takes an entry
# whose Exec= program it can find.
xdg-mime default "$desktop" "$type" || fail "xdg-mime default"
grep -qx "$type=$desktop" "$XDG_CONFIG_HOME/mimeapps.list" || fail "mimeapps.list has no default"
expect "default handler from mimeapps.list" "$desktop" "$(xdg-mime query default "$type")"

finish "desktop integration"
