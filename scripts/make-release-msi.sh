#!/usr/bin/env bash
# Makes the per-user Windows installer with wixl (Debian's msitools) from
# resources/release/TessraCacheView.wxs: the executable and the mark of an
# installed program, under %LOCALAPPDATA%\Programs\TessraCacheView; ICON is
# the program's icon file, for "Apps & features".
# The same executable and version always give the same bytes: the files
# carry the release time, the product code follows from the version, and
# what wixl makes up (the package code, the build time) is pinned.
#
#   scripts/make-release-msi.sh EXE ICON VERSION OUT.msi
set -euo pipefail

[ $# -eq 4 ] || { echo "usage: $0 EXE ICON VERSION OUT.msi" >&2; exit 2; }
exe=$1
icon=$2
version=$3
out=$4

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/release-time.sh
. "$root/scripts/release-time.sh"
epoch=$(release_epoch "$root")
wxs=$root/resources/release/TessraCacheView.wxs

# Fixed for ever: it is how an installer finds the older versions it
# replaces. Every other code is made from it.
upgrade_code=6A0F3C1E-52B4-4D7A-9C2E-8E51B7D04F93

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/TessraCacheView.exe"
cp "$icon" "$work/TessraCacheView.ico"
cp "$root/resources/TessraCacheView.installed" "$work/"
for f in TessraCacheView.exe TessraCacheView.ico TessraCacheView.installed; do
  chmod 0644 "$work/$f"
  touch -d "@$epoch" "$work/$f"
done

# A new product code for each version (a major upgrade); a package code for
# each distinct package.
code() {
  python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
    "$upgrade_code" "$1"
}
product_code=$(code "product $version")
inputs=$(cd "$work" && cat TessraCacheView.exe TessraCacheView.ico TessraCacheView.installed "$wxs" | sha256sum | cut -d' ' -f1)
package_code=$(code "package $version $inputs")

out_dir=$(cd "$(dirname "$out")" && pwd)
tmp_msi="$out_dir/.$(basename "$out").tmp"
rm -f "$tmp_msi"
# wixl finds the files named in the source relative to the folder it runs in.
(cd "$work" && wixl --arch x64 -D Version="$version" -D ProductCode="$product_code" \
  -D UpgradeCode="$upgrade_code" -o "$tmp_msi" "$wxs")
python3 "$root/tools/pin_msi_summary.py" "$tmp_msi" "$epoch" "$package_code"
mv -f "$tmp_msi" "$out"
echo "$out"
