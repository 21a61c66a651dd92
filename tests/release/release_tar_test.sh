#!/usr/bin/env bash
# Checks the Linux release archive script on this build tree: the install
# tree under one top folder, owner 0, one time stamp, fixed modes, a gzip
# header without name or time, and the same bytes from two runs whatever the
# umask or the time zone.
#
#   release_tar_test.sh SOURCE_DIR BUILD_DIR ARCHIVE_NAME
set -uo pipefail

src=$1
build=$2
name=$3
script=$src/scripts/make-release-tar.sh

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

export SOURCE_DATE_EPOCH=1700000001
mkdir "$tmp/a" "$tmp/b"
(umask 022 && TZ=UTC bash "$script" "$build" "$tmp/a/$name.tar.gz" >/dev/null) ||
  { echo "FAIL: first run"; exit 1; }
# The staging folders of the second run are made at another second.
sleep 1
(umask 077 && TZ=Asia/Vladivostok bash "$script" "$build" "$tmp/b/$name.tar.gz" >/dev/null) ||
  { echo "FAIL: second run"; exit 1; }
cmp -s "$tmp/a/$name.tar.gz" "$tmp/b/$name.tar.gz" || fail "two runs gave different bytes"

archive=$tmp/a/$name.tar.gz
# Flags (no file name) and the four bytes of time of the gzip header.
expect "gzip header flags and time" "0000000000" \
  "$(od -An -tx1 -j3 -N5 "$archive" | tr -d ' \n')"

listing=$(TZ=UTC tar --numeric-owner --full-time -tvzf "$archive") || fail "tar cannot list the archive"
expect "owners" "0/0" "$(awk '{ print $2 }' <<<"$listing" | sort -u | xargs)"
expect "times" "2023-11-14 22:13:21" "$(awk '{ print $4, $5 }' <<<"$listing" | sort -u | xargs)"
expect "entries outside the top folder" "" \
  "$(awk '{ print $6 }' <<<"$listing" | grep -v "^$name/" | xargs)"

mode_of() {
  awk -v path="$name/$1" '$6 == path { print $1 }' <<<"$listing"
}
for row in "bin/|drwxr-xr-x" "bin/TessraCacheView|-rwxr-xr-x" "bin/TessraCacheView.installed|-rw-r--r--" \
  "share/metainfo/org.example.tessracacheview.metainfo.xml|-rw-r--r--" \
  "share/applications/tessracacheview.desktop|-rw-r--r--" \
  "share/mime/packages/tessracacheview.xml|-rw-r--r--" \
  "share/icons/hicolor/scalable/apps/tessracacheview.svg|-rw-r--r--" \
  "share/doc/TessraCacheView/README.txt|-rw-r--r--"; do
  expect "mode of ${row%|*}" "${row##*|}" "$(mode_of "${row%|*}")"
done

# Each folder's entries in byte order, as --sort=name writes them.
names=$(awk '{ print $6 }' <<<"$listing")
while read -r dir; do
  entries=$(grep -E "^${dir//./\\.}[^/]+/?\$" <<<"$names")
  expect "order in $dir" "$(LC_ALL=C sort <<<"$entries" | xargs)" "$(xargs <<<"$entries")"
done < <(grep '/$' <<<"$names")

tar -xzf "$archive" -C "$tmp" || fail "tar cannot unpack the archive"
for pair in "share/applications/tessracacheview.desktop|resources/linux/tessracacheview.desktop" \
  "share/mime/packages/tessracacheview.xml|resources/linux/tessracacheview.xml" \
  "share/icons/hicolor/scalable/apps/tessracacheview.svg|resources/TessraCacheView.svg"; do
  cmp -s "$tmp/$name/${pair%|*}" "$src/${pair##*|}" || fail "${pair%|*} differs from ${pair##*|}"
done

finish "release tar"
