#!/usr/bin/env bash
# A fuzz campaign: builds the libFuzzer targets of fuzz/ and runs each of them
# for a number of executions or a time, then records what each run did in the
# table of docs/fuzzing.md.
#
#   scripts/fuzz-campaign.sh [-r RUNS] [-t SECONDS] [-j JOBS] [-w FOLDER]
#                            [TARGET...] [-- LIBFUZZER-OPTION...]
#
#   -r RUNS     executions per target, shared out over the jobs
#               (default 10000000; with -t alone there is no such limit)
#   -t SECONDS  time limit per target
#   -j JOBS     fuzzing processes per target at once (default 2, one a core)
#   -w FOLDER   work corpora, crash inputs and logs, outside the checkout
#               (default ${TESSRA_FUZZ_WORK:-~/.cache/tessracacheview/fuzz})
#   TARGET      Utf or Utf_fuzz; default every fuzz/*_fuzz.cc
#
# Each target reads the seeds of fuzz/corpus/<name>, takes the libFuzzer
# options of fuzz/<name>_fuzz.options if there is one, and grows its own work
# corpus in FOLDER/<name>/corpus; crash inputs land in FOLDER/<name>/findings.
# A crash input becomes a seed of fuzz/corpus/<name> once the fault is fixed.
# Exits non-zero when any target had a finding.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=""
seconds=""
jobs=2
work=${TESSRA_FUZZ_WORK:-$HOME/.cache/tessracacheview/fuzz}
targets=()
extra=()

usage() { sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }

while [ $# -gt 0 ]; do
  case $1 in
    -r) runs=$2; shift 2 ;;
    -t) seconds=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -w) work=$2; shift 2 ;;
    -h|--help) usage ;;
    --) shift; extra=("$@"); break ;;
    -*) usage ;;
    *) targets+=("${1%_fuzz}"); shift ;;
  esac
done
[ -n "$runs$seconds" ] || runs=10000000
case $work in /*) ;; *) work=$PWD/$work ;; esac
case $work/ in "$root"/*) echo "fuzz-campaign: the work folder must be outside the checkout" >&2; exit 2 ;; esac

if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzz.cc; do
    [ -e "$source" ] || continue
    name=$(basename "$source" .cc)
    targets+=("${name%_fuzz}")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz-campaign: no targets in fuzz/" >&2; exit 1; }

build_targets() {
  local build=$root/build/fuzz
  command -v clang++-14 >/dev/null || { echo "fuzz-campaign: clang++-14 is missing" >&2; exit 1; }
  export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
  if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
      -DTESSRA_BUILD_FUZZ=ON -DTESSRA_BUILD_TESTS=OFF >/dev/null
  fi
  local names=()
  for name in "${targets[@]}"; do names+=("${name}_fuzz"); done
  cmake --build "$build" --target "${names[@]}"
}

# The executions of one run: libFuzzer's final count, or for a job that
# stopped on a crash, the last count it printed.
executions_in() {
  local log=$1 done
  done=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -1)
  if [ -z "$done" ]; then
    done=$(sed -n 's/^#\([0-9]*\)[[:space:]].*/\1/p' "$log" | tail -1)
  fi
  echo "${done:-0}"
}

# Seconds as "1 h 02 min", "12 min 05 s" or "40 s".
duration() {
  local s=$1
  if [ "$s" -ge 3600 ]; then printf '%d h %02d min' $((s / 3600)) $((s % 3600 / 60))
  elif [ "$s" -ge 60 ]; then printf '%d min %02d s' $((s / 60)) $((s % 60))
  else printf '%d s' "$s"; fi
}

# 1234567 as 1,234,567.
grouped() { echo "$1" | sed ':a; s/\B[0-9]\{3\}\($\|,\)/,&/; ta'; }

# Runs one target; prints its table row.
run_target() {
  local name=$1
  local binary=$root/build/fuzz/fuzz/${name}_fuzz
  local seeds=$root/fuzz/corpus/$name
  local folder=$work/$name
  mkdir -p "$folder/corpus" "$folder/findings" "$folder/logs"
  rm -f "$folder"/logs/fuzz-*.log

  local options=(-print_final_stats=1 -artifact_prefix="$folder/findings/")
  if [ -n "$runs" ]; then options+=(-runs=$(((runs + jobs - 1) / jobs))); fi
  if [ -n "$seconds" ]; then options+=(-max_total_time="$seconds"); fi
  # A target's own options, one a line, in fuzz/<Name>_fuzz.options.
  if [ -f "$root/fuzz/${name}_fuzz.options" ]; then
    local option
    while read -r option; do
      case $option in ''|'#'*) ;; *) options+=("$option") ;; esac
    done <"$root/fuzz/${name}_fuzz.options"
  fi
  local corpora=("$folder/corpus")
  [ -d "$seeds" ] && corpora+=("$seeds")

  local before after start end
  before=$(find "$folder/findings" -type f | sort)
  echo "fuzz-campaign: $name: ${jobs} jobs, ${runs:-no} execution limit, ${seconds:-no} time limit" >&2
  start=$(date +%s)
  # Each job writes its own log into the current folder.
  (cd "$folder/logs" &&
   "$binary" -jobs="$jobs" -workers="$jobs" "${options[@]}" "${extra[@]}" "${corpora[@]}" \
     >/dev/null 2>&1) || true
  end=$(date +%s)
  after=$(find "$folder/findings" -type f | sort)

  local total=0 log
  for log in "$folder"/logs/fuzz-*.log; do
    [ -e "$log" ] && total=$((total + $(executions_in "$log")))
  done
  local elapsed=$((end - start))
  [ "$elapsed" -gt 0 ] || elapsed=1
  local found
  found=$(comm -13 <(echo "$before") <(echo "$after") | sed '/^$/d')
  local findings=0 names=""
  if [ -n "$found" ]; then
    findings=$(echo "$found" | wc -l)
    names=$(echo "$found" | xargs -n1 basename | sed 's/^/`/; s/$/`/' | paste -sd' ')
    echo "fuzz-campaign: $name: findings in $folder/findings:" >&2
    echo "$found" | sed 's/^/  /' >&2
  fi
  echo "fuzz-campaign: $name: $total executions in $(duration "$elapsed")" >&2
  printf '| `%s` | %s | %s | %s | %s | %s |\n' "${name}_fuzz" "$(grouped "$total")" \
    "$(duration "$elapsed")" "$(grouped $((total / elapsed)))" \
    "${findings}${names:+ ($names)}" "$(date +%Y-%m-%d)"
  [ "$findings" -eq 0 ]
}

# Replaces the rows of the targets just run in the table of docs/fuzzing.md,
# keeping the rows of the others.
record_rows() {
  local rows=$1 doc=$root/docs/fuzzing.md
  export TABLE_START='<!-- campaign table: scripts/fuzz-campaign.sh rewrites it -->'
  export TABLE_END='<!-- end of campaign table -->'
  if [ ! -f "$doc" ] || ! grep -qxF "$TABLE_START" "$doc"; then
    { [ -f "$doc" ] && cat "$doc" || echo "# Fuzzing"; echo; echo "$TABLE_START"; echo "$TABLE_END"; } >"$doc.new"
    mv "$doc.new" "$doc"
  fi
  local kept name
  kept=$(awk '$0 == ENVIRON["TABLE_START"] { inside = 1; next }
              $0 == ENVIRON["TABLE_END"] { inside = 0 }
              inside && /^[|] `/' "$doc")
  while read -r name; do
    kept=$(echo "$kept" | grep -vF "| \`$name\` |" || true)
  done < <(echo "$rows" | sed -n 's/^| `\([^`]*\)`.*/\1/p')
  TABLE_ROWS=$(printf '%s\n%s\n' "$kept" "$rows" | sed '/^$/d' | sort) awk '
    $0 == ENVIRON["TABLE_START"] {
      print
      print "| target | executions | time | exec/s | findings | run on |"
      print "|---|---:|---:|---:|---|---|"
      print ENVIRON["TABLE_ROWS"]
      inside = 1
      next
    }
    $0 == ENVIRON["TABLE_END"] { inside = 0 }
    !inside' "$doc" >"$doc.new"
  mv "$doc.new" "$doc"
}

build_targets
status=0
# Each row as soon as its target is done: a long campaign stopped part way
# keeps what it finished.
for name in "${targets[@]}"; do
  row=$(run_target "$name") || status=1
  record_rows "$row"
  echo "fuzz-campaign: $name written to docs/fuzzing.md" >&2
done
exit $status
