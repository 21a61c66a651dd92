#!/usr/bin/env bash
# The per-user installer under Wine, in a fresh prefix of its own, used as a
# user would: installed with msiexec (Wine runs as the unix user, with no
# elevation to ask for), a cache opened the way the shell opens it, the
# Start-menu entry started, a later version installed over it, and the
# whole removed again, leaving the user's data.
#
# Wine 8 does not show HKCU\Software\Classes through HKEY_CLASSES_ROOT, as
# Windows does (Wine bug 14771), so before `wine start` on a cache the test
# copies the user's file-type keys into HKCR, as Windows merges them, and
# removes the copies afterwards. Wine also keeps a per-user product's
# "Apps & features" entry under HKLM where Windows keeps it under HKCU; the
# test reads it from either.
#
#   msi_install_test.sh SOURCE_DIR VERSION EXE ICON PREFIX
set -uo pipefail

src=$1
version=$2
exe=$3
icon=$4
prefix=$5
script=$src/scripts/make-release-msi.sh

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
export WINEPREFIX=$prefix WINEDEBUG=-all LC_ALL=C.UTF-8
# winemenubuilder would copy the Start-menu entry and the file type into the
# unix user's own desktop folders.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
trap 'wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; rm -rf "$prefix" "$tmp"' EXIT
trap 'exit 130' INT TERM
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no display for Wine"; exit 1; }

rm -rf "$prefix"
mkdir -p "$prefix"
# Wine's service processes inherit the output of what starts them: start
# them on nothing, or ctest would wait on their pipe.
wineboot -i </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

later_version=$(awk -F. '{ print $1 "." $2 "." $3 + 1 }' <<<"$version")
bash "$script" "$exe" "$icon" "$version" "$tmp/TessraCacheView.msi" >/dev/null &&
  bash "$script" "$exe" "$icon" "$later_version" "$tmp/TessraCacheView-later.msi" >/dev/null ||
  { echo "FAIL: making the installers"; exit 1; }

unix_path() {
  winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null
}
local_app=$(unix_path '%LOCALAPPDATA%')
[ -d "$local_app" ] || { echo "FAIL: no local application data folder under Wine"; exit 1; }
programs=$local_app/Programs/TessraCacheView
data=$local_app/TessraCacheView
shortcut="$(unix_path '%APPDATA%')/Microsoft/Windows/Start Menu/Programs/TessraCacheView.lnk"
program_w=$(winepath -w "$programs/TessraCacheView.exe")

msi_code() {
  msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }'
}
products() {
  wine uninstaller --list 2>/dev/null | tr -d '\r' | awk -F'|' '$4 == "TessraCacheView" { print $1 }' | xargs
}
registered() {
  wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p'
}
arp_version() {
  local root
  for root in HKCU HKLM; do
    wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" \
      /v DisplayVersion 2>/dev/null | tr -d '\r' | sed -n 's/^ *DisplayVersion *REG_SZ *//p'
  done
}
install() {
  wine msiexec /i "$(winepath -w "$1")" /qn </dev/null >/dev/null 2>&1 || fail "msiexec /i $(basename "$1")"
}
wait_for() {
  local i
  for i in $(seq 1 300); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# 1. Installed for this user: the program and its mark, the file type, one
# product in "Apps & features".
install "$tmp/TessraCacheView.msi"
code=$(msi_code "$tmp/TessraCacheView.msi")
expect "installed files" "TessraCacheView.exe TessraCacheView.installed" "$(ls -A "$programs" 2>/dev/null | xargs)"
cmp -s "$exe" "$programs/TessraCacheView.exe" || fail "the installed program is not the built one"
expect "products" "$code" "$(products)"
expect "Apps & features version" "$version" "$(arp_version "$code")"
expect ".cache file type" "TessraCacheView.Cache" "$(registered 'HKCU\Software\Classes\.cache')"
expect "open verb" "\"$program_w\" \"%1\"" \
  "$(registered 'HKCU\Software\Classes\TessraCacheView.Cache\shell\open\command')"

# 2. A double-click: the shell starts the file's "open" verb.
for key in .cache TessraCacheView.Cache; do
  wine reg copy "HKCU\\Software\\Classes\\$key" "HKCR\\$key" /s /f >/dev/null 2>&1 ||
    fail "copying $key into HKCR"
done
mkdir "$tmp/caches"
cp "$src/resources/sample.cache" "$tmp/caches/Мой район.cache"
wine start "$(winepath -w "$tmp/caches/Мой район.cache")" </dev/null >/dev/null 2>&1 ||
  fail "wine start on the cache"
slot="$data/!Tessra/1"
if wait_for "$slot/standin-record.txt"; then
  sleep 0.2
  grep -q "Мой район.cache" "$slot/standin-record.txt" ||
    fail "the viewer opened another cache: $(cat "$slot/standin-record.txt")"
  : >"$slot/quit"
else
  fail "no viewer started in the user's data folder $data"
fi
[ -f "$data/TessraCacheView_ViewCache.ini" ] || fail "no position file in the user's data folder"
expect "beside the installed program" "TessraCacheView.exe TessraCacheView.installed" \
  "$(ls -A "$programs" 2>/dev/null | xargs)"
for key in .cache TessraCacheView.Cache; do
  wine reg delete "HKCR\\$key" /f >/dev/null 2>&1
done

# 3. The Start-menu entry starts the program with no argument: the About window.
link=$(python3 - "$shortcut" <<'PY'
import struct, sys
try:
    data = open(sys.argv[1], "rb").read()
except OSError:
    sys.exit(0)
flags = struct.unpack_from("<I", data, 0x14)[0]
at = 0x4C
if flags & 0x1:  # a target ID list comes first
    at += 2 + struct.unpack_from("<H", data, at)[0]
path = ""
if flags & 0x2:  # the link info holds the target's local path
    _, _, info_flags, _, base = struct.unpack_from("<5I", data, at)
    if info_flags & 0x1:
        path = data[at + base : data.index(b"\0", at + base)].decode("latin-1")
print(path + ("|with arguments" if flags & 0x20 else "|"))
PY
)
expect "Start-menu shortcut" "$program_w|" "$link"
wine start "$(winepath -w "$shortcut")" </dev/null >/dev/null 2>&1 || fail "wine start on the shortcut"
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^О программе$' 2>/dev/null | head -n 1)
if [ -n "$window" ] && pid=$(xdotool getwindowpid "$window" 2>/dev/null); then
  expect "About window's command line" "$program_w" "$(tr '\0' ' ' <"/proc/$pid/cmdline" | sed 's/ *$//')"
  kill "$pid" 2>/dev/null
else
  fail "no About window from the Start-menu entry"
fi

# 4. A later version replaces this one: one product, the later.
wait_for_gone() { local i; for i in $(seq 1 300); do [ -e "$1" ] || return 0; sleep 0.1; done; }
wait_for_gone "$slot/quit"
install "$tmp/TessraCacheView-later.msi"
later_code=$(msi_code "$tmp/TessraCacheView-later.msi")
expect "products after the upgrade" "$later_code" "$(products)"
expect "Apps & features version after the upgrade" "$later_version" "$(arp_version "$later_code")"
expect "files after the upgrade" "TessraCacheView.exe TessraCacheView.installed" \
  "$(ls -A "$programs" 2>/dev/null | xargs)"
expect ".cache file type after the upgrade" "TessraCacheView.Cache" \
  "$(registered 'HKCU\Software\Classes\.cache')"

# 5. Removed: no program file, shortcut or registration; the user's data stays.
wine msiexec /x "$(winepath -w "$tmp/TessraCacheView-later.msi")" /qn </dev/null >/dev/null 2>&1 ||
  fail "msiexec /x"
[ -e "$programs" ] && fail "left in the program's folder: $(ls -A "$programs")"
[ -e "$shortcut" ] && fail "the Start-menu shortcut stayed"
expect "products after removal" "" "$(products)"
for key in 'HKCU\Software\Classes\.cache' 'HKCU\Software\Classes\TessraCacheView.Cache' \
  'HKCU\Software\TessraCacheView'; do
  wine reg query "$key" >/dev/null 2>&1 && fail "registration stayed: $key"
done
[ -n "$(arp_version "$later_code")" ] && fail "Apps & features still lists the program"
[ -f "$slot/tessra.xml" ] && [ -f "$data/TessraCacheView_ViewCache.ini" ] ||
  fail "the user's data went with the program"

finish "msi install"
