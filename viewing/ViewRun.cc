#include "viewing/ViewRun.h"

#include "cache/TileCache.h"
#include "files/Text.h"
#include "files/TextFile.h"
#include "platform/platform.h"
#include "viewing/DeploymentSlot.h"
#include "viewing/ViewMessages.h"
#include "viewing/ViewPositionFile.h"
#include "viewing/ViewerConfig.h"

namespace tcv {
namespace {

// One run's collaborators, so that the steps below stay short.
struct Run {
  Env& env;
  ViewEffects& effects;
  FailureLog& log;
  const ViewRequest& request;
};

Status Problem(const std::string& what, const std::u16string& path, const std::string& text) {
  return Status::Error(ErrorKind::kOther, what, path, 0, text);
}

int Refuse(Run& run, const ViewMessage& message, const std::string& step, const Status& cause) {
  run.log.Record(step, cause);
  run.effects.ShowMessage(message.Title, message.Text, message.Information);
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
    ViewMessage notice = FirstTileUnknownMessage(cachePath);
    run.log.Record("first tile", Problem("read first tile", cachePath,
                                         "unknown at start-up; opening at tile 0, 0"));
    run.effects.ShowMessage(notice.Title, notice.Text, notice.Information);
  }
  position = FirstTileCentre(tile);
  return true;
}

// The search's failures that explain no free slot, or a slot deployed
// only in part.
Status SlotCause(const SlotSearch& search) {
  return search.DeployFailure.ok() ? search.TestFailure : search.DeployFailure;
}

}  // namespace

int ViewRun(Env& env, ViewEffects& effects, FailureLog& log, const ViewRequest& request) {
  Run run{env, effects, log, request};
  const std::u16string& cachePath = request.CachePath;
  if (cachePath.empty())
    return Refuse(run, NoCachePathMessage(), "check cache", Problem("command line", u"", "an empty cache path"));
  int64_t size = env.FileSize(cachePath);
  if (size <= 0)
    return Refuse(run, CacheFileMessage(size), "check cache", CacheFileProblem(cachePath, size));

  ViewPositionFile positions = ViewPositionFileFor(request.ExecutablePath, request.VersionText);
  SlotSearch search = FindFreeSlot(env, FindSlotRoot(env, FolderPart(request.ExecutablePath)));
  if (search.Slot.empty()) return Refuse(run, NoFreeSlotMessage(), "find slot", SlotCause(search));
  // The slot passed its test; a deployment that failed in part is still
  // worth knowing about.
  if (!search.DeployFailure.ok()) log.Record("deploy slot", search.DeployFailure);
  const std::u16string& slot = search.Slot;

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

  ViewPosition newPosition;
  // The viewer's current cache already: its configuration stays as it is.
  if (active.Path != cachePath) {
    if (!ActivateCache(config, cachePath, count))
      return Refuse(run, BrokenConfigMessage(), "configuration",
                    Problem("activate cache", configPath, "the cache list is broken"));
    Status recalled;
    newPosition = RecallPosition(env, positions, cachePath, &recalled);
    if (!recalled.ok()) log.Record("recall position", recalled);
    if (!newPosition.Usable() && !FirstTilePosition(run, newPosition)) return 1;
    WriteConfigPosition(config, newPosition);
    Status written = WriteTextFile(env, config, configPath);
    if (!written.ok()) log.Record("write configuration", written);
  }

  Status remembered = RememberPositions(env, positions, active.Path, active.Index, oldPosition,
                                        cachePath, newPosition);
  if (!remembered.ok()) log.Record("remember positions", remembered);
  Status started = effects.StartViewer(slot + kViewerName, slot);
  if (!started.ok()) log.Record("start viewer", started);
  return 0;
}

}  // namespace tcv
