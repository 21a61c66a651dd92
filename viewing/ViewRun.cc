#include "viewing/ViewRun.h"

#include <chrono>
#include <vector>

#include "cache/TileCache.h"
#include "files/Text.h"
#include "files/TextFile.h"
#include "package/MakeDirectoryPath.h"
#include "platform/platform.h"
#include "viewing/DeploymentSlot.h"
#include "viewing/ViewMessages.h"
#include "viewing/ViewPositionFile.h"
#include "viewing/ViewerConfig.h"
#include "viewing/ViewerRunner.h"

namespace tcv {
namespace {

// Other launches wait this long at most for the one before them; then they
// go on alone rather than never.
constexpr int kLaunchLockWaitMs = 120000;
// How long a started viewer may take to open its configuration, and how
// often to look. Each look opens the file for a moment and may meet the
// viewer's own first open, so looks are few; whether the viewer has ended
// costs nothing to ask and is asked often.
constexpr auto kClaimPatience = std::chrono::seconds(5);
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
  std::vector<ViewMessage> messages;
};

Status Problem(const std::string& what, const std::u16string& path, const std::string& text) {
  return Status::Error(ErrorKind::kOther, what, path, 0, text);
}

// Records the cause and queues the message; the result of a refused run.
int Refuse(Run& run, const ViewMessage& message, const std::string& step, const Status& cause) {
  run.log.Record(step, cause);
  run.messages.push_back(message);
  return 1;
}

Status CacheFileProblem(const std::u16string& path, int64_t size) {
  if (size == 0) return Problem("size query", path, "the file has 0 bytes");
  if (size == -2) return Problem("size query", path, "a folder, not a file");
  return Status::Error(ErrorKind::kNotFound, "size query", path, 0, "no such file");
}

ViewPosition FirstTileCentre(const ProbeResult& tile) {
  ViewPosition position;
  position.Level = tile.TileLevel;
  position.Mode = tile.TileLayer;
  position.X = TileCentre(tile.TileColumn);
  position.Y = TileCentre(tile.TileRow);
  return position;
}

// The centre of the cache's first tile, read now unless the start-up probe
// already failed; false after the failure message.
bool FirstTilePosition(Run& run, ViewPosition& position) {
  const std::u16string& cachePath = run.request.CachePath;
  ProbeResult tile;
  if (!run.request.ProbeFailed) {
    tile = CacheProbe(run.env, cachePath, true, run.request.BusyTimeoutMs);
    if (!tile.Found) {
      Refuse(run, CacheUnreadableMessage(cachePath, tile.ErrorText), "first tile",
             Problem("read first tile", cachePath, Utf16ToUtf8(tile.ErrorText)));
      return false;
    }
  } else {
    // Probably a cache too large to read in time: the viewer opens on tile
    // (0, 0) and the user is told how to find the first tile.
    run.log.Record("first tile", Problem("read first tile", cachePath,
                                         "unknown at start-up; opening at tile 0, 0"));
    run.messages.push_back(FirstTileUnknownMessage(cachePath));
  }
  position = FirstTileCentre(tile);
  return true;
}

// Why no slot could be used: a deployment that failed says more than a
// slot held by a running viewer.
Status SlotCause(const SlotSearch& search) {
  return search.DeployFailure.ok() ? search.TestFailure : search.DeployFailure;
}

// Launches of one slot root take turns: slot choice, configuration, position
// memory and the viewer's start are one step for the others. A launch that
// cannot have the lock goes on without it, which is no worse than before.
std::unique_ptr<ProcessLock> TakeLaunchLock(Run& run, const std::u16string& slotRoot) {
  std::unique_ptr<ProcessLock> lock;
  // A slot root that cannot be made is reported by the slot search.
  if (!MakeDirectoryPath(run.env, slotRoot).ok()) return lock;
  Status status =
      run.env.LockAcrossProcesses(slotRoot + kLaunchLockName, kLaunchLockWaitMs, &lock);
  if (!status.ok()) run.log.Record("launch lock", status);
  return lock;
}

// A viewer that this system cannot start is known from the package before
// anything is written for it: no slot, lock or memory is made in vain.
bool ViewerCanStart(Run& run) {
  std::unique_ptr<ProgramRunner> runner;
  Status status = PackagedViewerRunner(run.env, &runner);
  if (status.ok()) return true;
  Refuse(run, WineMissingMessage(), "check viewer", status);
  return false;
}

// The path under which the memory knows the cache that the viewer had
// before: the system's own, whatever form the viewer sees it in. Empty when
// there is nothing to remember or the path cannot be told.
std::u16string PreviousCachePath(Run& run, ProgramRunner& runner, const ActiveEntry& active,
                                 const ViewPosition& oldPosition,
                                 const std::u16string& seenCachePath) {
  if (active.Index <= 0 || active.Path.empty() || !oldPosition.Usable()) return {};
  if (active.Path == seenCachePath) return run.request.CachePath;
  std::u16string path;
  Status status = runner.PathFromSeenBy(active.Path, &path);
  if (status.ok()) return path;
  // Only the previous cache's next visit starts elsewhere.
  run.log.Record("previous cache path", status);
  return {};
}

// The slot is the new viewer's once it holds its configuration; until then
// another launch would take the same slot.
void WaitUntilTheViewerClaims(Run& run, const std::u16string& slot, StartedProgram* program) {
  if (!program) return;
  auto deadline = std::chrono::steady_clock::now() + kClaimPatience;
  // A windowed viewer has read its configuration once it waits for input;
  // looking at the file only then keeps out of its way.
  program->WaitUntilReady(kReadyPatienceMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (program->WaitForExit(kLookEveryMs)) return;
    if (TestSlot(run.env, slot).kind() == ErrorKind::kSharingViolation) return;
  }
}

// Steps from the slot search to the viewer's start, under the launch lock.
int ViewInSlot(Run& run, const std::u16string& slotRoot) {
  Env& env = run.env;
  const ViewRequest& request = run.request;
  const std::u16string& cachePath = request.CachePath;
  ViewPositionFile positions = ViewPositionFileFor(request.ExecutablePath, request.VersionText);
  PositionMemory memory(env, positions);

  SlotSearch search = FindFreeSlot(env, slotRoot);
  if (search.Slot.empty()) return Refuse(run, NoFreeSlotMessage(), "find slot", SlotCause(search));
  // Another slot was found, but a deployment that failed is worth knowing.
  if (!search.DeployFailure.ok()) run.log.Record("deploy slot", search.DeployFailure);
  const std::u16string& slot = search.Slot;

  // The configuration names the cache as the viewer sees it (under Wine a
  // drive path); the memory keeps the system's own path.
  std::unique_ptr<ProgramRunner> runner;
  Status runnable = SlotViewerRunner(env, slot, &runner);
  if (!runnable.ok()) return Refuse(run, WineMissingMessage(), "check viewer", runnable);
  std::u16string seenCachePath;
  Status seen = runner->PathSeenBy(cachePath, &seenCachePath);
  if (!seen.ok()) return Refuse(run, CachePathUnseenMessage(), "cache path for viewer", seen);

  std::u16string configPath = slot + kConfigName;
  std::u16string config;
  Status read = ReadTextFile(env, configPath, &config);
  ActiveEntry active = ReadActiveEntry(config);
  CacheCount count = ReadCacheCount(config);
  if (count.Value <= 0) {
    Status cause = read.ok() ? Problem("read configuration", configPath, "no usable cache count")
                             : read;
    return Refuse(run, BrokenConfigMessage(), "configuration", cause);
  }
  ViewPosition oldPosition;
  if (count.Value >= active.Index) oldPosition = ReadConfigPosition(config);

  std::u16string previousPath =
      PreviousCachePath(run, *runner, active, oldPosition, seenCachePath);
  memory.Expect({previousPath, cachePath});

  ViewPosition newPosition;
  // The viewer's current cache already: its configuration stays as it is.
  if (active.Path != seenCachePath) {
    if (!ActivateCache(config, seenCachePath, count))
      return Refuse(run, BrokenConfigMessage(), "configuration",
                    Problem("activate cache", configPath, "the cache list is broken"));
    Status recalled;
    newPosition = memory.Recall(cachePath, &recalled);
    // Without the memory the cache opens on its first tile, as a new one.
    if (!recalled.ok()) run.log.Record("recall position", recalled);
    if (!newPosition.Usable() && !FirstTilePosition(run, newPosition)) return 1;
    WriteConfigPosition(config, newPosition);
    Status written = WriteTextFile(env, config, configPath);
    // The viewer would open the previous cache: that is no success.
    if (!written.ok())
      return Refuse(run, NoFreeSlotMessage(), "write configuration", written);
  }

  Status remembered =
      memory.Remember(previousPath, active.Index, oldPosition, cachePath, newPosition);
  // The viewer opens all the same; only the next visit starts elsewhere.
  if (!remembered.ok()) run.log.Record("remember positions", remembered);
  std::unique_ptr<StartedProgram> program;
  Status started = run.effects.StartViewer(*runner, slot + kViewerName, slot, &program);
  if (!started.ok()) return Refuse(run, NoFreeSlotMessage(), "start viewer", started);
  WaitUntilTheViewerClaims(run, slot, program.get());
  return 0;
}

}  // namespace

int ViewRun(Env& env, ViewEffects& effects, FailureLog& log, const ViewRequest& request) {
  Run run{env, effects, log, request, {}};
  const std::u16string& cachePath = request.CachePath;
  int result = 0;
  if (cachePath.empty()) {
    result = Refuse(run, NoCachePathMessage(), "check cache",
                    Problem("command line", u"", "an empty cache path"));
  } else if (int64_t size = env.FileSize(cachePath); size <= 0) {
    result = Refuse(run, CacheFileMessage(size), "check cache", CacheFileProblem(cachePath, size));
  } else if (ViewerCanStart(run)) {
    std::u16string slotRoot = FindSlotRoot(env, FolderPart(request.ExecutablePath));
    std::unique_ptr<ProcessLock> lock = TakeLaunchLock(run, slotRoot);
    result = ViewInSlot(run, slotRoot);
  } else {
    result = 1;
  }
  for (const ViewMessage& message : run.messages)
    effects.ShowMessage(message.Title, message.Text, message.Information);
  return result;
}

}  // namespace tcv
