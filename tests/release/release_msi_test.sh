#!/usr/bin/env bash
# Checks the Windows installer script: the same bytes from two runs whatever
# the inputs' times, the umask or the time zone, with what wixl would make up
# pinned; a per-user package (no elevation asked, everything it writes under
# the user's Programs folder and HKCU, nothing in the user's data folder);
# the file type's "open" verb; a later version with another product code and
# the same upgrade code. Without EXE and ICON small stand-ins are used, so the
# Linux tests need no Windows build.
#
#   release_msi_test.sh SOURCE_DIR VERSION [EXE ICON]
set -uo pipefail

src=$1
version=$2
exe=${3:-}
icon=${4:-}
script=$src/scripts/make-release-msi.sh

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

if [ -n "$exe" ]; then
  cp "$exe" "$tmp/input.exe"
  cp "$icon" "$tmp/input.ico"
else
  printf 'MZ\220\0\3\0\0\0stand-in executable\0\377' >"$tmp/input.exe"
  printf '\0\0\1\0stand-in icon' >"$tmp/input.ico"
fi

export SOURCE_DATE_EPOCH=1700000000
touch -d '2001-02-03 04:05:06' "$tmp/input.exe"
(umask 022 && TZ=UTC bash "$script" "$tmp/input.exe" "$tmp/input.ico" "$version" \
  "$tmp/first.msi" >/dev/null) || { echo "FAIL: first run"; exit 1; }
# Another second, so that an unpinned time would show.
sleep 1
touch "$tmp/input.exe"
(umask 077 && TZ=Asia/Vladivostok bash "$script" "$tmp/input.exe" "$tmp/input.ico" "$version" \
  "$tmp/second.msi" >/dev/null) || { echo "FAIL: second run"; exit 1; }
cmp -s "$tmp/first.msi" "$tmp/second.msi" || fail "two runs gave different bytes"
msi=$tmp/first.msi

summary=$(TZ=UTC msiinfo suminfo "$msi") || fail "msiinfo cannot read the summary"
expect "creation time" "Tue Nov 14 22:13:20 2023" "$(sed -n 's/^Created: //p' <<<"$summary")"
expect "save time" "Tue Nov 14 22:13:20 2023" "$(sed -n 's/^Last saved: //p' <<<"$summary")"
# Word count bit 8: the package needs no elevation, so an ordinary user
# installs it without being asked for an administrator.
source_bits=$(sed -n 's/^Source: \([0-9]*\).*/\1/p' <<<"$summary")
expect "no elevation asked" 8 "$(( ${source_bits:-0} & 8 ))"

# Column N of a table's rows (msiinfo export: three header lines).
column() {
  msiinfo export "$msi" "$1" | tail -n +4 | tr -d '\r' | cut -f"$2"
}
property() {
  msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' -v p="$1" '$1 == p { print $2 }'
}
expect "version" "$version" "$(property ProductVersion)"
expect "per user: no ALLUSERS" "" "$(property ALLUSERS)"
upgrade_code=$(property UpgradeCode)
product_code=$(property ProductCode)

expect "files" "Programs/TessraCacheView/TessraCacheView.exe Programs/TessraCacheView/TessraCacheView.installed" \
  "$(msiextract -l "$msi" | sort | xargs)"
mkdir "$tmp/out"
msiextract -C "$tmp/out" "$msi" >/dev/null || fail "msiextract"
cmp -s "$tmp/input.exe" "$tmp/out/Programs/TessraCacheView/TessraCacheView.exe" ||
  fail "the executable changed in the installer"
cmp -s "$src/resources/TessraCacheView.installed" \
  "$tmp/out/Programs/TessraCacheView/TessraCacheView.installed" || fail "the marker changed"
# Folders: the program's under the user's Programs folder, the shortcut in
# the Start menu, and no other; the data folder is never the installer's.
expect "folders" "INSTALLDIR<UserProgramsFolder:TessraCacheView LocalAppDataFolder<TARGETDIR:. ProgramMenuFolder<TARGETDIR:. TARGETDIR<:SourceDir UserProgramsFolder<LocalAppDataFolder:Programs" \
  "$(msiinfo export "$msi" Directory | tail -n +4 | tr -d '\r' | awk -F'\t' '{ print $1 "<" $2 ":" $3 }' | LC_ALL=C sort | xargs)"

# Every registry value in HKCU (root 1); the file type's verb and its name.
expect "registry roots" "1" "$(column Registry 2 | sort -u | xargs)"
registry=$(msiinfo export "$msi" Registry | tr -d '\r' | awk -F'\t' '{ print $3 "|" $4 "|" $5 }')
for row in 'Software\Classes\.cache||TessraCacheView.Cache' \
  'Software\Classes\.cache\OpenWithProgids|TessraCacheView.Cache|' \
  'Software\Classes\TessraCacheView.Cache\shell\open\command||"[#ProgramExe]" "%1"'; do
  grep -qxF "$row" <<<"$registry" || fail "no registry value $row"
done
expect "Start-menu shortcut: target|arguments" "[#ProgramExe]|" \
  "$(msiinfo export "$msi" Shortcut | tail -n +4 | tr -d '\r' | awk -F'\t' '{ print $5 "|" $6 }')"

# A later version replaces this one: its own product code, the same upgrade
# code, and it removes what that code installed before it.
(bash "$script" "$tmp/input.exe" "$tmp/input.ico" 99.0.0 "$tmp/later.msi" >/dev/null) ||
  fail "run for a later version"
msi=$tmp/later.msi
expect "later upgrade code" "$upgrade_code" "$(property UpgradeCode)"
[ "$(property ProductCode)" != "$product_code" ] || fail "the later version kept the product code"
expect "upgrade rows" "$upgrade_code $upgrade_code" "$(column Upgrade 1 | xargs)"
grep -qx "RemoveExistingProducts" <<<"$(column InstallExecuteSequence 1)" ||
  fail "no RemoveExistingProducts: installing the later one would not remove the earlier"

finish "release msi"
