#!/usr/bin/env bash
# The whole program measured from outside, with public tools only: a Release
# build carrying a viewer package of a real distribution's size, run on real
# tile caches, each figure set against a floor measured in the same run.
#
#   bench/whole-process.sh [--windows]
#
# Scratch files (package, caches, build, runs) go to $TESSRA_BENCH_DIR,
# build/bench-whole by default; the 1 GB cache is made once and reused. The
# table is printed and written into docs/performance.md.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${TESSRA_BENCH_DIR:-$root/build/bench-whole}
command_line="bench/whole-process.sh${1:+ $*}"
windows=0
case "${1:-}" in
  "") ;;
  --windows) windows=1 ;;
  *) echo "usage: bench/whole-process.sh [--windows]" >&2; exit 2 ;;
esac

say() { echo "== $*" >&2; }

# ---------------------------------------------------------------- tools

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

apt_updated=0
need() {  # need COMMAND PACKAGE
  command -v "$1" >/dev/null 2>&1 && return
  say "installing $2"
  if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y "$2" >/dev/null; then
    [ "$apt_updated" = 1 ] && exit 1
    as_root apt-get update >/dev/null
    apt_updated=1
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y "$2" >/dev/null
  fi
}

need hyperfine hyperfine
need /usr/bin/time time
need bsdtar libarchive-tools
need cc gcc
need python3 python3
need cmake cmake
need ninja ninja-build

# hyperfine runs commands without a shell (-N) and parses them as shell words.
q() { printf '%q' "$1"; }

# ------------------------------------------------------ package and caches

mkdir -p "$work"
viewer_zip=$work/viewer-package.zip
# Made again whenever one of its inputs is newer than the ZIP.
stale() {  # stale OUTPUT INPUT...
  local out=$1 in
  shift
  [ -f "$out" ] || return 0
  for in in "$@"; do [ "$in" -nt "$out" ] && return 0; done
  return 1
}

make_package() {  # make_package VIEWER OUTPUT
  if stale "$2" "$1" "$root/bench/make_viewer_package.py" \
     "$root/resources/viewer/build_package.py" "$root/resources/viewer/tessra.xml"; then
    say "packing $2"
    python3 "$root/bench/make_viewer_package.py" "$1" "$2"
  fi
}

mkdir -p "$work/viewer-linux"
if stale "$work/viewer-linux/TessraGPS_multi.exe" "$root/bench/instant_viewer.c"; then
  cc -O2 -o "$work/viewer-linux/TessraGPS_multi.exe" "$root/bench/instant_viewer.c"
fi
make_package "$work/viewer-linux/TessraGPS_multi.exe" "$viewer_zip"

caches=$work/caches
mkdir -p "$caches"
make_cache() {  # make_cache SIZE NAME
  if stale "$caches/$2" "$root/bench/make_tile_cache.py" "$root/resources/sample_cache.sql"; then
    say "making the cache $2 ($1 bytes)"
    python3 "$root/bench/make_tile_cache.py" "$1" "$caches/$2"
  fi
}
make_cache 65536 Small-A.cache
make_cache 65536 Small-B.cache
make_cache 1073741824 Large.cache
small_a=$caches/Small-A.cache
small_b=$caches/Small-B.cache
large=$caches/Large.cache

# ----------------------------------------------------------------- build

build=$work/build
say "building $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTESSRA_VIEWER_PACKAGE="$viewer_zip" -DTESSRA_BUILD_TESTS=OFF >"$work/configure.log"
cmake --build "$build" -j2 >"$work/build.log"

# ------------------------------------------------------------- the runs

run=$work/run
rm -rf "$run"
mkdir -p "$run"
cp "$build/TessraCacheView" "$run/"
program=$run/TessraCacheView
slot=$run/'!Tessra'/1
positions=$run/TessraCacheView_ViewCache.ini
results=$work/results
rm -rf "$results"
mkdir -p "$results" "$work/state"

# No display: a message box would go to standard error instead of waiting.
unset DISPLAY WAYLAND_DISPLAY

reset_run() { rm -rf "$run/!Tessra" "$positions" "$run/TessraCacheView.log"; }

# One run that must succeed silently, as a double-click on a good cache does.
view() {
  local errors
  errors=$("$program" "$1" 2>&1 >/dev/null) || { echo "run on $1 failed: $errors" >&2; exit 1; }
  if [ -n "$errors" ] || [ -f "$run/TessraCacheView.log" ]; then
    echo "run on $1 was not clean: $errors" >&2
    cat "$run/TessraCacheView.log" >&2 2>/dev/null || true
    exit 1
  fi
}

# Settings files of remembered caches, as the program writes them.
remembered_file() {  # remembered_file COUNT OUTPUT
  python3 - "$1" "$2" <<'EOF'
import sys
count, output = int(sys.argv[1]), sys.argv[2]
lines = ["/home/user/caches/region%05d.cache = 1,0,128,128\r\n" % n for n in range(count)]
with open(output, "wb") as f:
    f.write(b"\xef\xbb\xbf\r\n" + "".join(lines).encode("utf-8"))
EOF
}
remembered_file 1 "$work/state/remembered-1.ini"
remembered_file 10000 "$work/state/remembered-10000.ini"

# The slot's configuration with each cache active in turn, all three listed.
reset_run
view "$small_b"
view "$large"
view "$small_a"
cp "$slot/tessra.xml" "$work/state/active-small-a.xml"
view "$large"
cp "$slot/tessra.xml" "$work/state/active-large.xml"

# The position file as the program itself leaves it after a launch on
# Small-A, then 10,000 more caches of a long use after its last line; the
# slot's configuration as that launch left it, Small-A active.
reset_run
view "$small_b"
view "$small_a"
cp "$slot/tessra.xml" "$work/state/own-active-small-a.xml"
cp "$positions" "$work/state/own-1.ini"
python3 - "$positions" "$work/state/own-10000.ini" <<'EOF'
import sys
source, output = sys.argv[1:]
lines = ["D:\\maps\\region%05d\\tiles.cache = 12,0,%d,%d\r\n"
         % (n, 256 * (n % 4096) + 128, 256 * (n // 4096) + 128) for n in range(1, 10001)]
with open(output, "wb") as f:
    f.write(open(source, "rb").read() + "".join(lines).encode("utf-8"))
EOF

# A switch to a cache: its configuration has the other one active, and the
# position file is the given one, so each run reads and rewrites it. Both
# are on the disk already, as the last launch left them.
switch_prepare() {  # switch_prepare ACTIVE_XML POSITIONS_FILE
  local script=$work/state/prepare-$(basename "$1" .xml)-$(basename "$2" .ini).sh
  printf 'cp %q %q && cp %q %q && sync %q %q\n' "$1" "$slot/tessra.xml" "$2" "$positions" \
    "$slot/tessra.xml" "$positions" >"$script"
  echo "bash $(q "$script")"
}

# A shared machine drifts: measured one after the other, a program and its
# floor can meet different machines. Each pair is measured in rounds that
# alternate the two, and the medians are taken over every run of all rounds.
in_rounds() {  # in_rounds NAME HYPERFINE-ARGUMENT...
  local name=$1 round
  shift
  for round in 1 2 3 4 5; do
    hyperfine -N --style basic --export-json "$results/$name-$round.json" "$@" >/dev/null
  done
}

say "warm launch"
reset_run
view "$small_a"
view "$small_a"
in_rounds warm --warmup 3 --runs 10 \
  -n "warm launch" -n /bin/true \
  "$(q "$program") $(q "$small_a")" /bin/true

say "cold deploy"
extract=$work/extract
printf 'rm -rf %q %q %q\n' "$run/!Tessra" "$positions" "$run/TessraCacheView.log" \
  >"$work/state/prepare-cold.sh"
printf 'rm -rf %q && mkdir %q\n' "$extract" "$extract" >"$work/state/prepare-extract.sh"
# A deployment is on the disk before its viewer goes in, so that a power
# loss cannot leave a slot that looks whole; the floor that does the same
# work flushes the file system after extracting.
printf 'bsdtar -xf %q -C %q && sync -f %q\n' "$viewer_zip" "$extract" "$extract" \
  >"$work/state/extract-durably.sh"
in_rounds cold --warmup 1 --runs 4 \
  -n "cold deploy" -n "bsdtar -xf" -n "bsdtar -xf, sync -f" \
  --prepare "bash $(q "$work/state/prepare-cold.sh")" "$(q "$program") $(q "$small_a")" \
  --prepare "bash $(q "$work/state/prepare-extract.sh")" \
  "bsdtar -xf $(q "$viewer_zip") -C $(q "$extract")" \
  --prepare "bash $(q "$work/state/prepare-extract.sh")" \
  "bash $(q "$work/state/extract-durably.sh")"

say "update of every member against a cold deploy"
# A slot as an older package left it: every member other than this
# package's, the record naming them as the program's own, so that the
# launch replaces each of them.
bash "$work/state/prepare-cold.sh"
view "$small_a"
rm -rf "$work/state/old-slot"
cp -a "$slot" "$work/state/old-slot"
python3 - "$work/state/old-slot" <<'PY'
import hashlib, os, sys, zlib
slot = sys.argv[1]
path = os.path.join(slot, "TessraCacheView.package")
lines = open(path, "rb").read().decode("utf-8").split("\n")
out = [lines[0], "package " + "0" * 32]
for line in lines[2:]:
    if not line or line.startswith("end "):
        continue
    name = line.split(" ", 2)[2]
    member = os.path.join(slot, name)
    data = open(member, "rb").read() + b" as the older package had it"
    open(member, "wb").write(data)
    out.append("%d %08x %s" % (len(data), zlib.crc32(data) & 0xFFFFFFFF, name))
text = "\n".join(out) + "\n"
text += "end " + hashlib.md5(text.encode("utf-8")).hexdigest() + "\n"
open(path, "wb").write(text.encode("utf-8"))
PY
printf 'rm -rf %q %q %q && mkdir -p %q && cp -a %q %q && sync -f %q\n' "$run/!Tessra" \
  "$positions" "$run/TessraCacheView.log" "$run/!Tessra" "$work/state/old-slot" "$slot" \
  "$run/!Tessra" >"$work/state/prepare-update.sh"
# An update also frees the old files' blocks, which a cold deploy never
# does: removing the same files, made safe on the disk first, is timed too.
removed=$work/removed
printf 'rm -rf %q && cp -a %q %q && sync -f %q\n' "$removed" "$work/state/old-slot" "$removed" \
  "$work" >"$work/state/prepare-remove.sh"
in_rounds update --warmup 1 --runs 4 \
  -n "cold deploy" -n "update" -n "rm -rf" \
  --prepare "bash $(q "$work/state/prepare-cold.sh")" "$(q "$program") $(q "$small_a")" \
  --prepare "bash $(q "$work/state/prepare-update.sh")" "$(q "$program") $(q "$small_a")" \
  --prepare "bash $(q "$work/state/prepare-remove.sh")" "rm -rf $(q "$removed")"

say "peak memory of a cold deploy"
for n in 1 2 3 4 5; do
  bash "$work/state/prepare-cold.sh"
  /usr/bin/time -v "$program" "$small_a" 2>&1 >/dev/null |
    sed -n 's/^\s*Maximum resident set size (kbytes): //p'
done >"$results/peak-kb.txt"

say "10,000 remembered caches against one"
in_rounds remembered --warmup 2 --runs 8 \
  -n "switch, 10,000 remembered" -n "switch, 1 remembered" \
  --prepare "$(switch_prepare "$work/state/active-small-a.xml" "$work/state/remembered-10000.ini")" \
  "$(q "$program") $(q "$small_b")" \
  --prepare "$(switch_prepare "$work/state/active-small-a.xml" "$work/state/remembered-1.ini")" \
  "$(q "$program") $(q "$small_b")"

say "10,000 remembered caches against one, the cache already active"
in_rounds active --warmup 2 --runs 8 \
  -n "active, 10,000 remembered" -n "active, 1 remembered" \
  --prepare "$(switch_prepare "$work/state/own-active-small-a.xml" "$work/state/own-10000.ini")" \
  "$(q "$program") $(q "$small_a")" \
  --prepare "$(switch_prepare "$work/state/own-active-small-a.xml" "$work/state/own-1.ini")" \
  "$(q "$program") $(q "$small_a")"

say "1 GB cache against 64 KiB"
hyperfine -N --style basic --warmup 2 --runs 20 --export-json "$results/size.json" \
  -n "switch to 1 GB cache" -n "switch to 64 KiB cache" \
  --prepare "$(switch_prepare "$work/state/active-small-a.xml" "$work/state/remembered-1.ini")" \
  "$(q "$program") $(q "$large")" \
  --prepare "$(switch_prepare "$work/state/active-large.xml" "$work/state/remembered-1.ini")" \
  "$(q "$program") $(q "$small_a")"
reset_run

# ---------------------------------------------------------------- Windows

windows_rows=""
if [ "$windows" = 1 ]; then
  source "$root/bench/whole-process-windows.sh"
  windows_rows=$(measure_windows) ||
    windows_rows="| Windows (Wine) warm launch and cold deploy | not measured | | | |"
fi

# ----------------------------------------------------------------- table

package_bytes=$(stat -c %s "$viewer_zip")
table=$(python3 - "$results" "$package_bytes" <<'EOF'
import json, os, statistics, sys
results, package = sys.argv[1], int(sys.argv[2])

# The median of each command over its runs, in one file or in the files of
# its rounds together.
def medians(name):
    single = os.path.join(results, name + ".json")
    rounds = [single] if os.path.exists(single) else sorted(
        os.path.join(results, f) for f in os.listdir(results)
        if f.startswith(name + "-") and f.endswith(".json"))
    times = None
    for path in rounds:
        data = json.load(open(path))["results"]
        times = times or [[] for _ in data]
        for i, r in enumerate(data):
            times[i].extend(r["times"])
    return [statistics.median(t) * 1000 for t in times]

def ms(v):
    return "%.1f ms" % v if v >= 10 else "%.2f ms" % v

rows = []
def row(measure, value, floor, ratio, goal):
    rows.append("| %s | %s | %s | %.2f× | %s |" % (measure, value, floor, ratio, goal))

warm, true = medians("warm")
row("warm launch (slot deployed, cache active)", ms(warm), "`/bin/true` " + ms(true),
    warm / true, "≤ 4×")
cold, tar, durable = medians("cold")
row("cold deploy (empty folder → viewer started)", ms(cold),
    "`bsdtar -xf`, `sync -f` " + ms(durable), cold / durable, "≤ 1.0×")
row("cold deploy, against an extraction left in memory", ms(cold), "`bsdtar -xf` " + ms(tar),
    cold / tar, "—")
cold_here, update, removal = medians("update")
row("update of every member (older package's slot → viewer started)", ms(update),
    "cold deploy " + ms(cold_here), update / cold_here, "≤ 1.2×")
row("update of every member, against a cold deploy and removing the old files", ms(update),
    "cold deploy + `rm -rf` " + ms(cold_here + removal), update / (cold_here + removal), "—")
peak = statistics.median(int(l) for l in open(os.path.join(results, "peak-kb.txt"))) / 1024
package_mib = package / 1048576
row("peak memory of a cold deploy", "%.1f MiB" % peak, "package %.1f MiB" % package_mib,
    peak / package_mib, "≤ package + 16 MiB = %.1f MiB" % (package_mib + 16))
many, one = medians("remembered")
row("cache switch, 10,000 remembered caches", ms(many), "1 remembered " + ms(one),
    many / one, "≤ 1.1×")
many, one = medians("active")
row("warm launch, 10,000 remembered caches after the program's own lines", ms(many),
    "1 remembered " + ms(one), many / one, "≤ 1.1×")
big, small = medians("size")
row("cache switch to a 1 GB cache", ms(big), "to a 64 KiB cache " + ms(small),
    big / small, "≤ 1.2×")
print("| measure | value | floor | ratio | goal |")
print("|---|---|---|---|---|")
print("\n".join(rows))
EOF
)
[ -n "$windows_rows" ] && table+=$'\n'"$windows_rows"

echo
echo "$table"

# --------------------------------------------------- docs/performance.md

model=$(sed -n 's/^model name\s*:\s*//p' /proc/cpuinfo | head -n1)
python3 - "$root/docs/performance.md" "$table" "$(date -u '+%Y-%m-%d %H:%M UTC')" \
  "$(nproc)" "$model" "$command_line" "$package_bytes" <<'EOF'
import re, sys
path, table, date, cores, model, command, package = sys.argv[1:]
section = (
    "## Whole-process figures\n\n"
    "The Release program measured from outside by `%s` (hyperfine medians;\n"
    "the warm launch and the two 10,000-entry cases in five rounds that alternate\n"
    "them with their floors, medians over all runs; peak resident memory from\n"
    "`/usr/bin/time -v`), each against a floor measured in the same run. The\n"
    "embedded viewer package holds about 400 files (40 MB, half random bytes,\n"
    "half text) in a %.1f MiB ZIP; its viewer exits at once.\n\n"
    "Measured %s on %s cores (%s), shared with other work.\n\n%s\n"
    % (command, int(package) / 1048576, date, cores, model, table))
with open(path, encoding="utf-8") as f:
    text = f.read()
match = re.search(r"^## Whole-process figures\n.*?(?=^## |\Z)", text, re.S | re.M)
if match:
    # What follows the table in that section is written by hand: kept.
    old = match.group(0)
    lines = old.split("\n")
    last_row = max((i for i, line in enumerate(lines) if line.startswith("|")), default=len(lines))
    notes = "\n".join(lines[last_row + 1:]).strip("\n")
    if notes:
        section = section.rstrip("\n") + "\n\n" + notes + "\n"
    text = text[:match.start()] + section + ("\n" if text[match.end():] else "") + text[match.end():]
else:
    text = text.rstrip("\n") + "\n\n" + section
with open(path, "w", encoding="utf-8") as f:
    f.write(text)
EOF
say "figures written to docs/performance.md"
