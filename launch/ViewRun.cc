#include "launch/ViewRun.h"

#include <vector>

#include "cache/TileCache.h"
#include "files/Text.h"
#include "files/TextFile.h"
#include "files/WaitOutHolds.h"
#include "platform/platform.h"
#include "slots/DeploymentSlot.h"
#include "launch/FailurePolicy.h"
#include "launch/ProgramHome.h"
#include "slots/SlotClaim.h"
#include "launch/ViewMessages.h"
#include "positions/ViewPositionFile.h"
#include "config/ViewerConfig.h"
#include "slots/ViewerRunner.h"

namespace tcv {
namespace {

// Other launches wait this long at most for the one before them; then they
// refuse with a message rather than wait for ever (TakeLaunchLock).
constexpr int kLaunchLockWaitMs = 120000;
// How long a started viewer may take to open its configuration, and how
// often to look. Each look opens the file for a moment and may meet the
// viewer's own first open, so looks are few; whether the viewer has ended
// costs nothing to ask and is asked often.
constexpr int64_t kClaimPatienceMs = 5000;
// Without the viewer's claim the launch keeps the slot by its own claim for
// as long as this; after that a running viewer still shows by its program's
// file, which cannot be written while it runs.
constexpr int64_t kUnclaimedPatienceMs = 60000;
constexpr int kLookEveryMs = 100;
constexpr int kReadyPatienceMs = 3000;

// One run's collaborators and the messages it has for the user. Messages
// wait until the launch lock is released, so that a user reading one does
// not hold up the launches behind it.
struct Run {
  Env& env;
  ViewEffects& effects;
  FailureLog& log;
  const ViewRequest& request;
  ProgramHome home;
  // Something of another account was met in the portable home: the launch
  // starts over in the user's own data folder.
  Status moveHome;
  std::vector<ViewMessage> messages;
  // How the viewer is started here, chosen once from the package's viewer,
  // which every slot the launch uses holds.
  std::unique_ptr<ProgramRunner> runner;
  // The note that the first tile is unknown is given once, whatever the
  // slots passed over.
  bool firstTileNoted = false;
  ViewOutcome outcome;
};

Status Problem(const std::string& what, const std::u16string& path, const std::string& text) {
  return Status::Error(ErrorKind::kOther, what, path, 0, text);
}

// A failed step, as the failure policy is asked about it.
struct Failure {
  LaunchStep Step = LaunchStep::kInSlot;
  std::string What;  // the step's name in the log
  Status Cause;
  MessageDetail Detail;  // what the message names besides the cache
};

// Records the cause and queues the message that the policy chose for it.
// A note lets the launch go on; any other message is its refusal.
void Report(Run& run, const Decision& decision, const Failure& failure) {
  run.log.Record(failure.What, failure.Cause);
  MessageDetail detail = failure.Detail;
  detail.CachePath = run.request.CachePath;
  run.messages.push_back(ComposeMessage(decision.Message, detail));
  if (decision.Scope == FailureScope::kNote) run.outcome.Noted = true;
  else run.outcome.Refusal = decision.Message;
}

// Ends the run as the policy decided: in a portable home, what another
// account could have changed sends the launch to the user's own folder;
// anything else is reported with its message.
void Conclude(Run& run, const Decision& decision, const Failure& failure) {
  if (MoveHome(decision.Scope) && run.home.Portable) {
    run.moveHome = failure.Cause.Within(failure.What);
    return;
  }
  Report(run, decision, failure);
}

// Ends the run with the message the policy has for the failure.
void Refuse(Run& run, const Failure& failure) {
  Conclude(run, Decide(failure.Step, failure.Cause), failure);
}

MessageDetail WithErrorText(const std::u16string& text) {
  MessageDetail detail;
  detail.ErrorText = text;
  return detail;
}

MessageDetail ForViewer(const std::string& head) {
  MessageDetail detail;
  detail.ThirtyTwoBitViewer = PeMachine(head) == kMachineI386;
  return detail;
}

// The cache file as a launch needs it: a file with bytes that this user
// may open for reading. A writer's hold is no failure: the probe waits for
// it, and the viewer reads beside it.
Status CheckCacheFile(Env& env, const std::u16string& path) {
  int64_t size = env.FileSize(path);
  if (size == 0)
    return Status::Error(ErrorKind::kBadData, "size query", path, 0, "the file has 0 bytes");
  if (size == -2)
    return Status::Error(ErrorKind::kNotRegularFile, "size query", path, 0,
                         "a folder, not a file");
  // Also for a path without a size: the open tells why in the system's words.
  std::unique_ptr<File> file;
  Status opened = env.OpenFile(path, kAccessRead, FileCreation::kOpenExisting,
                               kShareRead | kShareWrite | kShareDelete, &file);
  if (opened.kind() == ErrorKind::kSharingViolation) return Status::Ok();
  return opened;
}

ViewPosition FirstTileCentre(const ProbeResult& tile) {
  ViewPosition position;
  position.Level = tile.TileLevel;
  position.Mode = tile.TileLayer;
  position.X = TileCentre(tile.TileColumn);
  position.Y = TileCentre(tile.TileRow);
  return position;
}

// The centre of the cache's first tile as the start-up probe found it; when
// it found none, tile (0, 0), after the policy's word to the user.
ViewPosition FirstTilePosition(Run& run) {
  const ProbeResult& tile = run.request.FirstTile;
  if (!tile.Found && !run.firstTileNoted) {
    run.firstTileNoted = true;
    Status cause = tile.Cause.ok()
                       ? Problem("read first tile", run.request.CachePath, "no record found")
                       : tile.Cause;
    LaunchStep step = LaunchStep::kFirstTileAtStartUp;
    Report(run, Decide(step, cause),
           {step, "first tile", cause.Within("unknown at start-up, opening at tile 0, 0")});
  }
  return FirstTileCentre(tile);
}

// Launches of one slot root take turns: slot choice, configuration and
// position memory are one step for the others. Without the lock two
// launches could give one slot to two viewers, so a launch that cannot
// have it (another one hangs for minutes) says so instead.
Status TakeLaunchLock(Run& run, const std::u16string& slotRoot,
                      std::unique_ptr<ProcessLock>* lock) {
  return run.env.LockAcrossProcesses(slotRoot + kLaunchLockName, kLaunchLockWaitMs, lock);
}

// A viewer that this system cannot start is known from the package before
// anything is written for it: no slot, lock or memory is made in vain.
bool ViewerCanStart(Run& run) {
  std::string head;
  Status read = ReadPackagedViewerHead(&head);
  if (!read.ok()) {
    Refuse(run, {LaunchStep::kPackage, "check viewer", read});
    return false;
  }
  Status status = run.env.RunnerFor(head, &run.runner);
  if (status.ok()) return true;
  Refuse(run, {LaunchStep::kViewerCheck, "check viewer", status, ForViewer(head)});
  return false;
}

// The path under which the memory knows the cache that the viewer had
// before: the system's own, whatever form the viewer sees it in. Empty when
// there is nothing to remember or the path cannot be told.
std::u16string PreviousCachePath(Run& run, const std::u16string& slot, const ActiveEntry& active,
                                 const ViewPosition& oldPosition,
                                 const std::u16string& seenCachePath) {
  if (active.Index <= 0 || active.Path.empty() || !oldPosition.Usable()) return {};
  if (active.Path == seenCachePath) return run.request.CachePath;
  // The path the user opened it by, which a conversion back from the
  // viewer's form may not give (Wine names other drives through links).
  SlotClaim last;
  if (ReadSlotClaim(run.env, slot, &last) && last.SeenCachePath == active.Path &&
      !last.CachePath.empty())
    return last.CachePath;
  std::u16string path;
  Status status = run.runner->PathFromSeenBy(active.Path, &path);
  if (status.ok()) return path;
  // Only the previous cache's next visit starts elsewhere.
  run.log.Record("previous cache path", status);
  return {};
}

// Stays while the new viewer starts up, until it holds its configuration,
// or has ended, or the patience is used up. False, with the cause, when it
// ended with a failure before it held its configuration.
bool WatchTheViewerStart(Run& run, const std::u16string& slot, StartedProgram& program,
                         int64_t patienceMs, Status* failure) {
  int64_t deadline = run.env.NowMs() + patienceMs;
  // A windowed viewer has read its configuration once it waits for input;
  // looking at the file only then keeps out of its way.
  program.WaitUntilReady(kReadyPatienceMs);
  while (run.env.NowMs() < deadline) {
    if (program.WaitForExit(kLookEveryMs)) {
      if (program.ExitCode() == 0) return true;
      *failure = Problem("run viewer", slot + kViewerName,
                         "ended at once with status " + std::to_string(program.ExitCode()));
      return false;
    }
    if (ViewerHoldsConfiguration(run.env, slot)) return true;
  }
  return true;
}

// Steps from reading the slot's configuration to writing it back; the
// position to remember and the previous cache come back in *launch.
struct Launch {
  std::u16string Slot;
  std::u16string SeenCachePath;
  std::u16string ConfigPath;
  std::u16string Config;  // the configuration's text
  CacheCount Count;
  ActiveEntry Active;
  ViewPosition OldPosition, NewPosition;
  std::u16string PreviousPath;
};

// The slot's configuration read, with a usable cache count; false, with
// *failure, when it cannot be used.
bool ReadConfiguration(Run& run, Launch& launch, Failure* failure) {
  launch.ConfigPath = launch.Slot + kConfigName;
  Status read = ReadTextFile(run.env, launch.ConfigPath, &launch.Config);
  // A read that failed says nothing about the text: only a configuration
  // that was read can be broken. One that vanished since the slot was made
  // whole (removed by someone) makes the slot unusable now; the next launch
  // that finds it completes it from the package.
  if (!read.ok()) {
    *failure = {LaunchStep::kInSlot, "configuration", read};
    return false;
  }
  launch.Active = ReadActiveEntry(launch.Config);
  launch.Count = ReadCacheCount(launch.Config);
  if (launch.Count.Value <= 0) {
    *failure = {LaunchStep::kConfiguration, "configuration",
                Problem("read configuration", launch.ConfigPath, "no usable cache count")};
    return false;
  }
  if (launch.Count.Value >= launch.Active.Index)
    launch.OldPosition = ReadConfigPosition(launch.Config);
  return true;
}

// Where the cache opens: as the memory has it, else at its first tile.
ViewPosition OpeningPosition(Run& run, PositionMemory& memory) {
  Status recalled;
  ViewPosition position = memory.Recall(run.request.CachePath, &recalled);
  // Without the memory the cache opens on its first tile, as a new one.
  if (!recalled.ok()) run.log.Record("recall position", recalled);
  return position.Usable() ? position : FirstTilePosition(run);
}

// The cache made the configuration's active one, at its position, and
// written back; false, with *failure, when it cannot be done in this slot.
bool ActivateInConfiguration(Run& run, PositionMemory& memory, Launch& launch,
                             Failure* failure) {
  if (!ActivateCache(launch.Config, launch.SeenCachePath, launch.Count)) {
    *failure = {LaunchStep::kConfiguration, "configuration",
                Problem("activate cache", launch.ConfigPath, "the cache list is broken")};
    return false;
  }
  launch.NewPosition = OpeningPosition(run, memory);
  WriteConfigPosition(launch.Config, launch.NewPosition);
  Status written = WriteTextFile(run.env, launch.Config, launch.ConfigPath);
  if (written.ok()) return true;
  // The viewer would open the previous cache: that is no success here.
  *failure = {LaunchStep::kInSlot, "configuration", written};
  return false;
}

// Points the slot's configuration at the cache; false, with *failure, when
// it cannot be done in this slot.
bool PatchConfiguration(Run& run, PositionMemory& memory, Launch& launch, Failure* failure) {
  // The configuration names the cache as the viewer sees it (under Wine a
  // drive path); the memory keeps the system's own path.
  Status seen = run.runner->PathSeenBy(run.request.CachePath, &launch.SeenCachePath);
  if (!seen.ok()) {
    *failure = {LaunchStep::kCachePathForViewer, "cache path for viewer", seen};
    return false;
  }
  if (!ReadConfiguration(run, launch, failure)) return false;
  launch.PreviousPath = PreviousCachePath(run, launch.Slot, launch.Active, launch.OldPosition,
                                          launch.SeenCachePath);
  memory.Expect({launch.PreviousPath, run.request.CachePath});
  // The viewer's current cache already: its configuration stays as it is.
  if (launch.Active.Path == launch.SeenCachePath) return true;
  return ActivateInConfiguration(run, memory, launch, failure);
}

// Tells later launches that the slot is taken, by the process that has it
// now.
Status ClaimSlot(Run& run, const Launch& launch, const ProcessIdentity& process) {
  return WriteSlotClaim(run.env, launch.Slot,
                        {process, run.request.CachePath, launch.SeenCachePath});
}

// Goes past a slot that cannot be used, or ends the search when the failure
// is not the slot's own; true to go on.
bool PassOver(Run& run, SlotTries& tries, const Failure& failure, bool wrote) {
  Decision decision = tries.Decide(failure.Step, failure.Cause, wrote);
  if (!TryNextSlot(decision.Scope)) {
    Conclude(run, decision, failure);
    return false;
  }
  run.log.Record(failure.What, failure.Cause);
  return true;
}

// The slot search: the first slot that can be made whole, that no running
// viewer holds, and whose configuration takes the cache.
bool ChooseSlot(Run& run, PositionMemory& memory, const std::u16string& slotRoot,
                Launch& launch) {
  SlotTries tries;
  Status lastTaken;
  for (int j = 1; j <= kHighestSlotNumber; ++j) {
    launch = Launch{SlotFolder(slotRoot, j)};
    Status own = TestSlotIsOwn(run.env, launch.Slot);
    if (!own.ok()) {
      if (!PassOver(run, tries, {LaunchStep::kSlotFolder, "slot owner", own}, false)) return false;
      continue;
    }
    // A slot in use is never written: the test comes before the deployment.
    Status tested = TestSlot(run.env, launch.Slot, *run.runner);
    if (!tested.ok()) {
      // A slot in use is the usual case; anything else is worth a line.
      if (tested.kind() != ErrorKind::kSharingViolation &&
          !PassOver(run, tries, {LaunchStep::kInSlot, "test slot", tested}, false))
        return false;
      lastTaken = tested;
      continue;
    }
    SlotProblem deployed = DeploySlot(run.env, launch.Slot);
    bool wrote = deployed.Wrote;
    if (!deployed.Cause.ok()) {
      LaunchStep step = deployed.AtFolder ? LaunchStep::kSlotFolder : LaunchStep::kInSlot;
      if (!PassOver(run, tries, {step, "deploy slot", deployed.Cause}, wrote)) return false;
      continue;
    }
    // Other programs (scanners, indexers) may hold the files written just
    // now; no viewer can have started from them under the launch lock. A
    // hold that stays counts as a failed deployment.
    if (wrote) {
      Status held = WaitOutHolds(run.env, [&] { return TestSlot(run.env, launch.Slot, *run.runner); });
      if (!held.ok()) {
        if (!PassOver(run, tries, {LaunchStep::kInSlot, "test slot", held}, wrote)) return false;
        continue;
      }
    }
    // A slot written just now whose configuration cannot be written counts
    // as a failed deployment: a cause that meets every slot (a scanner that
    // holds every new file) must not fill the disk.
    Failure failure;
    if (!PatchConfiguration(run, memory, launch, &failure)) {
      if (!PassOver(run, tries, failure, wrote)) return false;
      continue;
    }
    // Without a note to show, the viewer starts under the lock, and only its
    // claim is written. A note is read with the lock free: unclaimed
    // meanwhile, the slot could be given to another launch.
    if (!run.outcome.Noted) return true;
    Status claimed = ClaimSlot(run, launch, run.env.CurrentProcess());
    if (claimed.ok()) return true;
    if (!PassOver(run, tries, {LaunchStep::kInSlot, "claim slot", claimed}, wrote)) return false;
  }
  Refuse(run, {LaunchStep::kSlotSearch, "find slot",
               lastTaken.ok() ? Problem("find slot", slotRoot, "no slot could be used")
                              : lastTaken});
  return false;
}

// Chooses the slot and makes it ready for the cache: configuration and
// position memory written. Runs under the launch lock.
bool PrepareSlot(Run& run, const std::u16string& slotRoot, Launch& launch) {
  const ViewRequest& request = run.request;
  ViewPositionFile positions{run.home.PositionPath, run.home.EarlierPositionPath,
                             FileNamePart(request.ExecutablePath), request.VersionText};
  PositionMemory memory(run.env, positions);
  if (!ChooseSlot(run, memory, slotRoot, launch)) return false;
  Status remembered = memory.Remember(launch.PreviousPath, launch.Active.Index,
                                      launch.OldPosition, request.CachePath, launch.NewPosition);
  // The viewer opens all the same; only the next visit starts elsewhere.
  if (!remembered.ok()) run.log.Record("remember positions", remembered);
  return true;
}

// Starts the viewer in its slot, hands it the slot's claim, and stays until
// it has taken the slot or has ended: a viewer that ends with a failure at
// once is reported. A launch lock still held (*lock) goes once the viewer
// runs: from then on its program's file shows it, claim or not.
void StartViewer(Run& run, const Launch& launch, std::unique_ptr<ProcessLock>* lock = nullptr) {
  std::unique_ptr<StartedProgram> program;
  Status started =
      run.effects.StartViewer(*run.runner, launch.Slot + kViewerName, launch.Slot, &program);
  if (!started.ok()) return Refuse(run, {LaunchStep::kViewer, "start viewer", started});
  if (!program) return;
  // Without the viewer's claim the slot is still seen as taken: by the
  // running viewer's file, and by the launch's own claim if it wrote one.
  Status claimed = ClaimSlot(run, launch, program->Identity());
  if (!claimed.ok()) run.log.Record("claim slot", claimed);
  if (lock) lock->reset();
  Status failure;
  if (!WatchTheViewerStart(run, launch.Slot, *program,
                           claimed.ok() ? kClaimPatienceMs : kUnclaimedPatienceMs, &failure))
    Refuse(run, {LaunchStep::kViewer, "viewer", failure});
}

void ShowMessages(Run& run) {
  for (const ViewMessage& message : run.messages)
    run.effects.ShowMessage(message.Title, message.Text, message.Information);
  run.messages.clear();
}

// The launch from the slot root on: the slot is chosen and prepared under
// the launch lock; the user reads any note before the viewer opens, with
// the lock already free for the launches behind. Without a note the viewer
// starts under the lock.
void ViewFromSlotRoot(Run& run) {
  if (!run.home.Refused.ok())
    return Refuse(run, {LaunchStep::kHome, "choose home", run.home.Refused});
  const std::u16string& slotRoot = run.home.SlotRoot;
  Status made = MakeSlotRoot(run.env, slotRoot);
  if (!made.ok()) return Refuse(run, {LaunchStep::kSlotRoot, "make slot root", made});
  Launch launch;
  {
    std::unique_ptr<ProcessLock> lock;
    Status locked = TakeLaunchLock(run, slotRoot, &lock);
    if (!locked.ok()) return Refuse(run, {LaunchStep::kSlotRoot, "launch lock", locked});
    if (!PrepareSlot(run, slotRoot, launch)) return;
    if (!run.outcome.Noted) return StartViewer(run, launch, &lock);
  }
  ShowMessages(run);
  StartViewer(run, launch);
}

// The launch from the slot root on, in the portable home and then, when it
// met something of another account there, once more in the user's own.
void ViewInHome(Run& run) {
  ViewFromSlotRoot(run);
  if (run.moveHome.ok()) return;
  run.home = UserProgramHome(run.env, run.request.ExecutablePath, run.request.UserDataFolder,
                             run.moveHome);
  run.log.SetPath(run.home.LogPath);
  // A user's folder that will not do says why when the launch refuses.
  if (!run.home.Moved.ok()) run.log.Record("move home", run.home.Moved);
  run.moveHome = Status::Ok();
  ViewFromSlotRoot(run);
}

}  // namespace

ViewOutcome ViewRun(Env& env, ViewEffects& effects, FailureLog& log, const ViewRequest& request) {
  Run run{env, effects, log, request,
          ChooseProgramHome(env, request.ExecutablePath, request.UserDataFolder), {}, {}, {}, {}};
  log.SetPath(run.home.LogPath);
  // A program folder that cannot be written is the installed program's
  // ordinary case; one that another account could change is worth a line.
  if (run.home.Moved.kind() == ErrorKind::kUntrusted) log.Record("move home", run.home.Moved);
  const std::u16string& cachePath = request.CachePath;
  if (cachePath.empty()) {
    Refuse(run, {LaunchStep::kCommandLine, "check cache",
                 Problem("command line", u"", "an empty cache path")});
  } else if (Status cache = CheckCacheFile(env, cachePath); !cache.ok()) {
    Refuse(run, {LaunchStep::kCacheFile, "check cache", cache,
                 WithErrorText(Utf8ToUtf16(cache.text()))});
  } else if (request.FirstTile.PlainlyNoCache()) {
    // A text file would be added to the viewer's list and opened at tile
    // 0, 0: it is refused before anything is written for it.
    MessageDetail detail = WithErrorText(request.FirstTile.ErrorText);
    detail.NotADatabase = request.FirstTile.NotADatabase();
    Refuse(run, {LaunchStep::kFirstTile, "first tile", request.FirstTile.Cause, detail});
  } else if (ViewerCanStart(run)) {
    ViewInHome(run);
  }
  ShowMessages(run);
  return run.outcome;
}

}  // namespace tcv
