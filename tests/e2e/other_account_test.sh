#!/usr/bin/env bash
# Two real accounts share the folder that holds the program: a world-writable
# one with and without the sticky bit, and a group folder. Before each launch
# of the victim, the other account plants one thing of its own beside the
# program: a slot whose viewer is its script, a slot root open to all, links
# where the program writes its log, its positions and its temporary files,
# a lock file it keeps, files that take the slot root's names. In every case
# the victim's launch must start the real viewer from the victim's own data
# folder, run nothing of the other account's, change nothing of the victim's
# outside that folder, and write nothing into the shared folder. A folder
# that only the victim writes stays the portable home.
#
# Needs root to make the accounts (useradd) and to run as them (setpriv);
# skipped (exit 77) elsewhere.
#
#   other_account_test.sh PROGRAM SOURCE_DIR
set -uo pipefail

program=$1
src=$2
victim=tcv-victim
attacker=tcv-attacker
team=tcv-team

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! command -v useradd >/dev/null; then
  echo "skipped: two real accounts need root, useradd and setpriv"
  exit 77
fi
getent group "$team" >/dev/null || groupadd "$team" || exit 1
for user in "$victim" "$attacker"; do
  getent passwd "$user" >/dev/null || useradd -M -N -g "$team" -s /usr/sbin/nologin "$user" ||
    exit 1
done

tmp=$(mktemp -d)
chmod 0755 "$tmp"
# Whatever the other account still runs (a lock it holds) ends with each case.
stop_attacker() { pkill -KILL -u "$attacker" 2>/dev/null; sleep 0.1; }
cleanup() {
  stop_attacker
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

as() {
  local user=$1
  shift
  setpriv --reuid="$user" --regid="$team" --init-groups env -i PATH=/usr/bin:/bin \
    LANG=C.UTF-8 "$@"
}

# The victim's own files, which nothing may change.
victim_home=$tmp/victim
mkdir -p "$victim_home/.ssh" "$victim_home/caches"
printf 'echo hello\n' >"$victim_home/.bashrc"
printf 'my notes\n' >"$victim_home/notes.txt"
printf 'SECRET KEY\n' >"$victim_home/.ssh/id_ed25519"
chmod 0600 "$victim_home/.ssh/id_ed25519"
cp "$src/resources/sample.cache" "$victim_home/caches/Мой район.cache"
chown -R "$victim:$team" "$victim_home"
chmod 0755 "$victim_home"
mine=(.bashrc notes.txt .ssh/id_ed25519 .ssh caches)
fingerprint() { (cd "$victim_home" && stat -c '%n %F %s %a %U %Y' "${mine[@]}" &&
  md5sum .bashrc notes.txt .ssh/id_ed25519 && ls -A . .ssh | grep -vx data); }
before=$(fingerprint)

name=$(basename "$program")
marker=$tmp/attacker-code-ran

# A fresh shared folder with the program in it, mode and group as given.
shared_folder() {
  local mode=$1 folder=$tmp/shared
  rm -rf "$folder" "$victim_home/data"
  mkdir "$folder"
  cp "$program" "$folder/$name"
  chmod 0755 "$folder/$name"
  chown "root:$team" "$folder"
  chmod "$mode" "$folder"
  echo "$folder"
}

# The other account's plants, each in the shared folder before the launch.
plant() {
  local attack=$1 folder=$2
  case $attack in
    nothing) ;;
    its-slot)
      as "$attacker" sh -c "umask 000; mkdir -p '$folder/!Tessra/1' &&
        printf '#!/bin/sh\ntouch $marker\n' >'$folder/!Tessra/1/TessraGPS_multi.exe' &&
        chmod 0777 '$folder/!Tessra/1/TessraGPS_multi.exe' &&
        printf '<Count>1</Count>\n' >'$folder/!Tessra/1/tessra.xml'" ;;
    open-slot-root)
      as "$attacker" sh -c "umask 000; mkdir '$folder/!Tessra'" ;;
    log-link)
      as "$attacker" ln -s "$victim_home/notes.txt" "$folder/$(basename "$name" .exe).log" ;;
    positions-link)
      as "$attacker" ln -s "$victim_home/.ssh/id_ed25519" \
        "$folder/$(basename "$name" .exe)_ViewCache.ini" ;;
    temporary-links)
      as "$attacker" sh -c "mkdir -p '$folder/!Tessra/1' && chmod 0777 '$folder/!Tessra' '$folder/!Tessra/1' &&
        ln -s '$victim_home/.bashrc' '$folder/!Tessra/1/~tessra.xml.tmp' &&
        ln -s '$victim_home/notes.txt' '$folder/!Tessra/1/TessraGPS_multi.exe.~part'" ;;
    held-lock)
      as "$attacker" sh -c "mkdir -p '$folder/!Tessra' && chmod 0777 '$folder/!Tessra' &&
        touch '$folder/!Tessra/launch.lock' && chmod 0644 '$folder/!Tessra/launch.lock'"
      as "$attacker" flock --no-fork "$folder/!Tessra/launch.lock" sleep 300 >/dev/null 2>&1 </dev/null &
      ;;
    root-names)
      as "$attacker" sh -c "for i in '' \$(seq 1 1000); do : >'$folder/!Tessra'\$i; done" ;;
  esac
}

# Waits for the stand-in viewer's record in a slot, then lets it end.
viewer_started() {
  local slot=$1
  for _ in $(seq 1 300); do
    [ -s "$slot/standin-record.txt" ] && break
    sleep 0.1
  done
  [ -s "$slot/standin-record.txt" ] || return 1
  : >"$slot/quit"
  for _ in $(seq 1 300); do
    [ -e "$slot/quit" ] || break
    sleep 0.1
  done
}

launch() {
  local folder=$1
  as "$victim" env HOME="$victim_home" XDG_DATA_HOME="$victim_home/data" \
    timeout 120 "$folder/$name" "$victim_home/caches/Мой район.cache" \
    >"$tmp/stdout.txt" 2>"$tmp/stderr.txt" </dev/null
}

for mode in ${TCV_MODES:-1777 0777 2775}; do
  for attack in ${TCV_ATTACKS:-nothing its-slot open-slot-root log-link positions-link temporary-links \
      held-lock root-names}; do
    what="$mode folder, $attack"
    rm -f "$marker"
    folder=$(shared_folder "$mode")
    plant "$attack" "$folder"
    launch "$folder" || fail "$what: the program ended with $?"
    [ -s "$tmp/stderr.txt" ] && fail "$what: the program said: $(cat "$tmp/stderr.txt")"
    home=$victim_home/data/TessraCacheView
    viewer_started "$home/!Tessra/1" ||
      fail "$what: no viewer started from the victim's own folder"
    grep -q "Мой район.cache" "$home/!Tessra/1/tessra.xml" 2>/dev/null ||
      fail "$what: the viewer's configuration does not name the cache"
    [ -e "$marker" ] && fail "$what: the other account's program ran as the victim"
    [ "$(fingerprint)" = "$before" ] || fail "$what: a file of the victim's changed:
$(diff <(echo "$before") <(fingerprint))"
    written=$(find "$folder" -user "$victim" 2>/dev/null)
    [ -z "$written" ] || fail "$what: the victim's launch wrote into the shared folder: $written"
    grep -q "move home: " "$home/TessraCacheView.log" 2>/dev/null ||
      fail "$what: the log does not say why the home moved"
    stop_attacker
  done
done

# A folder that only the victim writes stays the portable home.
folder=$(shared_folder 0755)
chown -R "$victim:$team" "$folder"
launch "$folder" || fail "own folder: the program ended with $?"
[ -s "$tmp/stderr.txt" ] && fail "own folder: the program said: $(cat "$tmp/stderr.txt")"
viewer_started "$folder/!Tessra/1" || fail "own folder: no viewer beside the program"
[ -e "$victim_home/data" ] && fail "own folder: the home moved to the data folder"
root_mode=$(stat -c %a "$folder/!Tessra")
[ "$root_mode" = 700 ] || fail "own folder: the slot root is open to others (mode $root_mode)"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "other_account: all checks passed"
