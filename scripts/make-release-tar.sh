#!/usr/bin/env bash
# Makes the Linux release archive from `cmake --install` of a build tree into
# a staging folder: names sorted, one time stamp, owner 0, fixed modes and a
# gzip header without name or time, so that the same build gives the same bytes.
#
#   scripts/make-release-tar.sh BUILD_DIR OUT.tar.gz
# The archive's top folder is OUT's name without .tar.gz.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR OUT.tar.gz" >&2; exit 2; }
build=$1
out=$2
name=$(basename "$out" .tar.gz)

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/release-time.sh
. "$root/scripts/release-time.sh"
epoch=$(release_epoch "$root")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/$name" --strip >/dev/null

out_dir=$(cd "$(dirname "$out")" && pwd)
tmp_tar="$out_dir/.$(basename "$out").tmp"
tar --sort=name --format=gnu --mtime="@$epoch" \
  --owner=0 --group=0 --numeric-owner --mode='u+rwX,go+rX,go-w' \
  -C "$work" -cf - "$name" | gzip -9 -n >"$tmp_tar"
mv -f "$tmp_tar" "$out"
echo "$out"
