#!/usr/bin/env bash
# Makes the Windows release archive: the executable, the users' read-me and
# SHA256SUMS of both, in that order, with one time stamp, fixed permissions
# and no extra fields, so that the same executable always gives the same bytes.
#
#   scripts/make-release-zip.sh EXE VERSION OUT.zip
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 EXE VERSION OUT.zip" >&2; exit 2; }
exe=$1
version=$2
out=$3

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/release-time.sh
. "$root/scripts/release-time.sh"
epoch=$(release_epoch "$root")
# ZIP keeps even seconds; zip itself would round an odd one up.
epoch=$((epoch - epoch % 2))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$exe" "$work/TessraCacheView.exe"
# Windows Notepad reads UTF-8 with a BOM and CRLF line ends without guessing.
{
  printf '\357\273\277'
  sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$root/resources/release/README.txt"
} >"$work/README.txt"
(cd "$work" && sha256sum TessraCacheView.exe README.txt >SHA256SUMS)

members=(TessraCacheView.exe README.txt SHA256SUMS)
for m in "${members[@]}"; do
  chmod 0644 "$work/$m"
  touch -d "@$epoch" "$work/$m"
done

# ZIP keeps local time: UTC makes the stored time the same on every machine.
out_dir=$(cd "$(dirname "$out")" && pwd)
tmp_zip="$out_dir/.$(basename "$out").tmp"
rm -f "$tmp_zip"
(cd "$work" && TZ=UTC zip -X -D -q "$tmp_zip" "${members[@]}")
mv -f "$tmp_zip" "$out"
echo "$out"
