# shellcheck shell=bash
# Sourced by the release scripts: the one time stamp that every member of a
# release archive carries, so that two builds of a commit give the same bytes.
# SOURCE_DATE_EPOCH wins; otherwise the time of the checkout's last commit;
# outside a git checkout a fixed date.

release_epoch() {
  local root=$1 t
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
    return
  fi
  if t=$(git -C "$root" log -1 --format=%ct 2>/dev/null) && [ -n "$t" ]; then
    echo "$t"
    return
  fi
  echo 946684800 # 2000-01-01 00:00:00 UTC
}
