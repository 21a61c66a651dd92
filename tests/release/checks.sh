# Sourced by the release and desktop tests: a scratch folder that goes
# when the test ends, and checks that count their failures instead of
# stopping at the first, so one run names every fault.

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expect() {
  local what=$1 want=$2 got=$3
  [ "$got" = "$want" ] || fail "$what: want '$want', got '$got'"
}

# Ends the test: non-zero when any check failed.
finish() {
  if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1: all checks passed"
}
