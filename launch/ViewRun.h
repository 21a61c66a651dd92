// Cache-view mode: from a cache path to a running viewer.
#pragma once

#include <string>

#include "cache/CacheProbe.h"
#include "files/FailureLog.h"
#include "platform/Env.h"
#include "launch/ViewEffects.h"
#include "launch/ViewMessages.h"

namespace tcv {

// What the entry hands to a cache view run.
struct ViewRequest {
  std::u16string CachePath;
  // The start-up probe of the cache: its first tile, or why it is unknown.
  ProbeResult FirstTile;
  std::u16string VersionText;
  // The program's own path: its home is beside it (launch/ProgramHome.h),
  // and the home's files are named after it.
  std::u16string ExecutablePath;
  // The user's own data folder, for them when the executable's folder cannot
  // be written (the platform's UserDataFolder); empty for none.
  std::u16string UserDataFolder;
};

// What a cache view run came to.
struct ViewOutcome {
  // The message that told the user why no viewer was started; kNone when
  // one was.
  MessageKind Refusal = MessageKind::kNone;
  // Before that, the user read that the first tile is unknown.
  bool Noted = false;

  bool ViewerStarted() const { return Refusal == MessageKind::kNone; }
};

// Chooses the program's home (beside the executable, or the user's data
// folder where that cannot be written; the log goes there too), validates
// the cache path, finds or deploys a free DeploymentSlot in the home, points the slot's tessra.xml at the cache and at a
// remembered position or the centre of its first tile, records the
// positions and starts the viewer. Every message is the failure policy's
// choice (FailurePolicy.h), and every message and every failed step leaves
// a line in the failure log.
ViewOutcome ViewRun(Env& env, ViewEffects& effects, FailureLog& log, const ViewRequest& request);

}  // namespace tcv
