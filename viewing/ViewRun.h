// Cache-view mode: from a cache path to a running viewer.
#pragma once

#include <string>

#include "cache/CacheProbe.h"
#include "files/FailureLog.h"
#include "platform/Env.h"
#include "viewing/ViewEffects.h"

namespace tcv {

// What the entry hands to a cache view run.
struct ViewRequest {
  std::u16string CachePath;
  bool ProbeFailed = false;  // the start-up probe found no first tile record
  std::u16string VersionText;
  std::u16string ExecutablePath;  // the slots, the position file and the log lie beside it
  // The user's own data folder, for them when the executable's folder cannot
  // be written (the platform's UserDataFolder); empty for none.
  std::u16string UserDataFolder;
  int BusyTimeoutMs = kDefaultBusyTimeoutMs;
};

// Chooses the program's home (beside the executable, or the user's data
// folder where that cannot be written; the log goes there too), validates
// the cache path, finds or deploys a free DeploymentSlot in the home, points the slot's tessra.xml at the cache and at a
// remembered position or the centre of its first tile, records the
// positions and starts the viewer. 0 when the viewer was started, 1 when a
// message told the user why not. Every message and every failed step leaves
// a line in the failure log.
int ViewRun(Env& env, ViewEffects& effects, FailureLog& log, const ViewRequest& request);

}  // namespace tcv
