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
  std::u16string ExecutablePath;  // the slots and the position file lie beside it
  int BusyTimeoutMs = kDefaultBusyTimeoutMs;
};

// Validates the cache path, finds or deploys a free DeploymentSlot beside
// the executable, points the slot's tessra.xml at the cache and at a
// remembered position or the centre of its first tile, records the
// positions and starts the viewer. 0 when the viewer was started, 1 when a
// message told the user why not. Every message and every failed step leaves
// a line in the failure log.
int ViewRun(Env& env, ViewEffects& effects, FailureLog& log, const ViewRequest& request);

}  // namespace tcv
