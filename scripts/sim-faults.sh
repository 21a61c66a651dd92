#!/bin/sh
# Measures what the launch simulation catches: each deliberate fault of the
# table below is put into a copy of the tree on its own, the simulation
# program is built there and run over the seeds, and the first seed that
# fails is recorded. Seeds that fail without any fault (the baseline, run
# first) are skipped in the fault runs, so a fault counts as caught only by
# a seed that it makes fail.
#
# usage: scripts/sim-faults.sh [SEEDS] [FAULT_NAME...]
#   SEEDS defaults to the Linux test run's 3000; names pick rows of the table.
# The copy and its build live in build/sim-faults (SIM_FAULTS_DIR); the
# table goes to build/sim-faults/table.md.
set -eu
seeds=${1:-3000}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/.." && pwd)
work=${SIM_FAULTS_DIR:-$root/build/sim-faults}
tree=$work/tree
build=$work/build
mkdir -p "$tree" "$build"

# The tree as it stands now, tracked and new files alike. Only files whose
# content differs are copied, and they get a new time: the copy's build
# then redoes what changed since its last run, and no more.
git -C "$root" ls-files -co --exclude-standard | grep -v '^build/' | while read -r file; do
  [ -f "$root/$file" ] || continue
  if ! cmp -s "$root/$file" "$tree/$file"; then
    mkdir -p "$(dirname "$tree/$file")"
    cp "$root/$file" "$tree/$file"
  fi
done
[ -f "$build/build.ninja" ] ||
  cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/configure.log"

# name | file | sed program (applied to the file; it must change it)
faults() {
  cat <<'EOF'
no-flush-before-viewer|package/Deployment.cc|/!run.plan.Writes.empty()) status = run.env.FlushFileSystem(run.folder);/d
no-flush-before-record|package/Deployment.cc|/^  if (status.ok()) status = run.env.FlushFileSystem(run.folder);$/d
no-space-is-the-slots|launch/FailurePolicy.cc|s/    case ErrorKind::kNoSpace:$/    case ErrorKind::kNoSpace: return FailureScope::kSlot;/
configuration-in-place|files/TextFile.cc|s/return ReplaceFileContent(env, path, Utf16ToUtf8(text));/std::unique_ptr<File> file; std::string bytes = Utf16ToUtf8(text); Status status = env.OpenFile(path, kAccessWrite, FileCreation::kCreateAlways, kShareRead, \&file); if (status.ok()) status = file->Write(bytes.data(), bytes.size()); return status;/
torn-position-line-read|files/SettingsText.cc|/while (end > 0 && !IsLineEnd(text\[end - 1\])) --end;/d
failing-viewer-is-success|launch/ViewRun.cc|s/if (program.ExitCode() == 0) return true;/return true;/
update-overwrites-users-change|package/DeploymentPlan.cc|s/if (status.ok() && !same) status = IsProgramsUnchanged(run, there, done);/if (status.ok() \&\& !same) *done = true;/
users-new-overwritten|package/DeploymentPlan.cc|s/return PlanPlace(run, member, beside, &done);/Write(run, member, beside, true);\n  return Status::Ok();/
users-changed-file-removed|package/DeploymentPlan.cc|s/if (programs) Remove(run, \*there);/if (there \&\& !there->Folder) Remove(run, *there);/
slot-without-record-taken-as-this-package|package/Deployment.cc|s/trusted ? &kept : nullptr/trusted ? \&kept : \&fresh/
unreadable-claim-is-free|slots/SlotClaim.cc|s/if (!ReadWholeFile(env, path, &bytes).ok()) return true;/if (!ReadWholeFile(env, path, \&bytes).ok()) return false;/
viewer-file-refusal-is-free|slots/DeploymentSlot.cc|s/return opened.kind() == ErrorKind::kNotFound ? Status::Ok() : opened;/return opened.kind() == ErrorKind::kSharingViolation ? opened : Status::Ok();/
slot-test-ignores-claim|slots/DeploymentSlot.cc|s/if (SlotIsClaimed(env, slotFolder))/if (false)/
lock-released-before-viewer|launch/ViewRun.cc|s/if (run.messages.empty()) return StartViewer(run, launch, &lock);/lock.reset();\n    if (run.messages.empty()) return StartViewer(run, launch);/
record-before-members|package/Deployment.cc|s/Status status = RemoveOld(run);/Status status = WritePackageRecord(run.env, run.folder, run.record);\n  if (status.ok()) status = RemoveOld(run);/
second-deployment-not-counted|launch/FailurePolicy.cc|s/return ++failedDeployments_ < kBelievedDeploymentFailures ? scope : FailureScope::kDisk;/return scope;/
home-trusted-without-owner-check|slots/Ownership.cc|s/^  if (security.IsLink) return Untrusted(path, "a link, not followed");/  return Status::Ok();/
temporary-file-not-exclusive|files/WholeFile.cc|s/^  Status removed = env.RemoveFile(path);/  return env.OpenFile(path, kAccessWrite, FileCreation::kCreateAlways, kShareNone, file);\n&/
private-file-through-link|platform/posix/env_posix.cc|/unlink(native.c_str()) != 0 \&\& errno != ENOENT/d;s/O_CREAT | O_EXCL | O_NOFOLLOW/O_CREAT | O_TRUNC/
plan-follows-link|package/DeploymentPlan.cc|s/    if (run.env.IsLink(run.folder + path)) {/    if (false) {/
EOF
}

# Runs the copy's simulation over the seeds; prints the first failing seed,
# or nothing.
run_seeds() {
  TESSRA_SIM_SEEDS=$seeds TESSRA_SIM_MAX_FAILED=${1:-1} TESSRA_SIM_SKIP_SEEDS=${2:-} \
    nice -n 10 "$build/tests/simulation_tests" >"$work/run.log" 2>&1 || true
  sed -n 's/^seed \([0-9]*\) (replay.*/\1/p' "$work/run.log"
}

build_sim() {
  cmake --build "$build" --target simulation_tests >"$work/build.log" 2>&1
}

build_sim
start=$(date +%s)
baseline=$(run_seeds 1000000 | paste -sd, -)
echo "baseline: $seeds seeds in $(( $(date +%s) - start )) s; failing without a fault: ${baseline:-none}"
table=$work/table.md
printf '| fault | first failing seed | seeds run |\n|---|---|---|\n' >"$table"
faults | while IFS='|' read -r name file program; do
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  cp "$root/$file" "$tree/$file"
  sed -i "$program" "$tree/$file"
  if cmp -s "$root/$file" "$tree/$file"; then
    row="| $name | not applied: $file has changed | 0 |"
  elif ! build_sim; then
    row="| $name | does not build (see $work/build.log) | 0 |"
  else
    first=$(run_seeds 1 "$baseline" | head -n 1)
    if [ -n "$first" ]; then row="| $name | $first | $first |"; else row="| $name | none | $seeds |"; fi
  fi
  cp "$root/$file" "$tree/$file" && touch "$tree/$file"
  echo "$row" | tee -a "$table"
done
build_sim
echo "table: $table"
