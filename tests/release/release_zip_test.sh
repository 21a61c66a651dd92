#!/usr/bin/env bash
# Checks the Windows release archive script: its members and their order,
# SHA256SUMS, the read-me as Notepad wants it, one time stamp and no extra
# fields, and the same bytes from two runs whatever the inputs' times, the
# umask or the time zone. Without EXE a small stand-in executable is used,
# so the Linux tests need no Windows build.
#
#   release_zip_test.sh SOURCE_DIR VERSION [EXE]
set -uo pipefail

src=$1
version=$2
exe=${3:-}
script=$src/scripts/make-release-zip.sh

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# A copy, so that its time can be changed between runs.
if [ -n "$exe" ]; then
  cp "$exe" "$tmp/input.exe"
else
  printf 'MZ\220\0\3\0\0\0stand-in executable\0\377' >"$tmp/input.exe"
fi

# 2023-11-14 22:13:20 UTC: an even second, which ZIP's time can hold.
export SOURCE_DATE_EPOCH=1700000000
touch -d '2001-02-03 04:05:06' "$tmp/input.exe"
(umask 022 && TZ=UTC bash "$script" "$tmp/input.exe" "$version" "$tmp/first.zip" >/dev/null) ||
  { echo "FAIL: first run"; exit 1; }
touch "$tmp/input.exe"
(umask 077 && TZ=Asia/Vladivostok bash "$script" "$tmp/input.exe" "$version" "$tmp/second.zip" >/dev/null) ||
  { echo "FAIL: second run"; exit 1; }
cmp -s "$tmp/first.zip" "$tmp/second.zip" || fail "two runs gave different bytes"

zip=$tmp/first.zip
expect "members in order" "TessraCacheView.exe README.txt SHA256SUMS" "$(unzip -Z1 "$zip" | xargs)"
expect "member times (UTC)" "20231114.221320 20231114.221320 20231114.221320" \
  "$(unzip -Z -T "$zip" | awk '/^[-d]/ { print $7 }' | xargs)"
expect "member modes" "-rw-r--r-- -rw-r--r-- -rw-r--r--" \
  "$(unzip -Z "$zip" | awk '/^[-d]/ { print $1 }' | xargs)"
expect "extra field lengths" "0 0 0" \
  "$(unzip -Z -v "$zip" | awk '/length of extra field:/ { print $5 }' | xargs)"

mkdir "$tmp/out"
unzip -q "$zip" -d "$tmp/out" || fail "unzip"
cmp -s "$tmp/input.exe" "$tmp/out/TessraCacheView.exe" || fail "the executable changed in the archive"
expect "names in SHA256SUMS" "TessraCacheView.exe README.txt" \
  "$(awk '{ print $2 }' "$tmp/out/SHA256SUMS" | xargs)"
(cd "$tmp/out" && sha256sum --quiet --strict -c SHA256SUMS) || fail "SHA256SUMS does not match the members"

readme=$tmp/out/README.txt
expect "read-me begins with a UTF-8 BOM" "efbbbf" "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' \n')"
lines=$(grep -c '' "$readme")
expect "read-me lines ending in CRLF" "$lines" "$(grep -c $'\r$' "$readme")"
iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1 || fail "read-me is not UTF-8"
for text in "TessraCacheView $version" "!Tessra" "TessraCacheView.log" ".cache" \
  "Открыть с помощью" "Open with"; do
  grep -qF "$text" "$readme" || fail "read-me does not mention '$text'"
done
grep -q '@VERSION@' "$readme" && fail "read-me keeps the version placeholder"

# Without SOURCE_DATE_EPOCH, the time is that of the checkout's last commit.
if commit_time=$(git -C "$src" log -1 --format=%ct 2>/dev/null) && [ -n "$commit_time" ]; then
  (unset SOURCE_DATE_EPOCH && bash "$script" "$tmp/input.exe" "$version" "$tmp/commit.zip" >/dev/null) ||
    fail "run without SOURCE_DATE_EPOCH"
  want=$(TZ=UTC date -d "@$((commit_time - commit_time % 2))" +%Y%m%d.%H%M%S)
  expect "member time from the commit" "$want" \
    "$(unzip -Z -T "$tmp/commit.zip" | awk '/^[-d]/ { print $7; exit }')"
fi

finish "release zip"
