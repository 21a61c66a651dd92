#include "viewing/ViewRun.h"

#include "app/ProgramState.h"
#include "cache/CacheProbe.h"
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

int Refuse(ViewEffects& effects, const ViewMessage& message) {
  effects.ShowMessage(message.Title, message.Text, message.Information);
  return 1;
}

ViewPosition FirstTileCentre(const ProgramState& state) {
  ViewPosition position;
  position.Level = state.TileLevel;
  position.Mode = state.TileLayer;
  position.X = TileCentre(state.TileColumn);
  position.Y = TileCentre(state.TileRow);
  return position;
}

// The centre of the cache's first tile, read now unless the start-up probe
// already failed; false after the failure message.
bool FirstTilePosition(ViewEffects& effects, ProgramState& state, ViewPosition& position) {
  state.ErrorText.clear();
  if (state.ProbeFailed == 0) {
    if (!CacheProbe(true)) {
      Refuse(effects, CacheUnreadableMessage(state.CachePath, state.ErrorText));
      return false;
    }
  } else {
    // Probably a cache too large to read in time: the viewer opens on tile
    // (0, 0) and the user is told how to find the first tile.
    ViewMessage notice = FirstTileUnknownMessage(state.CachePath);
    effects.ShowMessage(notice.Title, notice.Text, notice.Information);
    state.TileLevel = 0;
    state.TileLayer = 0;
    state.TileColumn = 0;
    state.TileRow = 0;
  }
  position = FirstTileCentre(state);
  return true;
}

}  // namespace

int ViewRun() { return ViewRun(SystemEffects(), ExecutablePath()); }

int ViewRun(ViewEffects& effects, const std::u16string& executablePath) {
  ProgramState& state = State();
  const std::u16string cachePath = state.CachePath;
  if (cachePath.empty()) return Refuse(effects, NoCachePathMessage());
  int64_t size = FileSize(cachePath);
  if (size <= 0) return Refuse(effects, CacheFileMessage(size));

  ViewPositionFile positions = ViewPositionFileFor(executablePath, state.VersionText);
  std::u16string slot = FindFreeSlot(FindSlotRoot(FolderPart(executablePath)));
  if (slot.empty()) return Refuse(effects, NoFreeSlotMessage());

  std::u16string configPath = slot + kConfigName;
  std::u16string config = ReadTextFile(configPath);
  ActiveEntry active = ReadActiveEntry(config);
  CacheCount count = ReadCacheCount(config);
  if (count.Value <= 0) return Refuse(effects, BrokenConfigMessage());
  ViewPosition oldPosition;
  if (count.Value >= active.Index) oldPosition = ReadConfigPosition(config);

  ViewPosition newPosition;
  // The viewer's current cache already: its configuration stays as it is.
  if (active.Path != cachePath) {
    if (!ActivateCache(config, cachePath, count)) return Refuse(effects, BrokenConfigMessage());
    newPosition = RecallPosition(positions, cachePath);
    if (!newPosition.Usable() && !FirstTilePosition(effects, state, newPosition)) return 1;
    WriteConfigPosition(config, newPosition);
    WriteTextFile(config, configPath);
  }

  RememberPositions(positions, active.Path, active.Index, oldPosition, cachePath, newPosition);
  effects.StartViewer(slot + kViewerName, slot);
  return 0;
}

}  // namespace tcv
