// Another program (an antivirus, an indexer, a backup) commonly holds a
// freshly written file for a moment. Operations on the program's own files
// wait such a hold out instead of failing at once.
#pragma once

#include "platform/Env.h"

namespace tcv {

// Pauses between attempts, about one second in all.
inline constexpr int kHoldPausesMs[] = {50, 100, 150, 200, 250, 300};

inline bool MayBeTransientHold(const Status& status) {
  return status.kind() == ErrorKind::kSharingViolation ||
         status.kind() == ErrorKind::kAccessDenied;
}

// Runs attempt() until it succeeds, fails for another reason, or the pauses
// (on env's clock) are used up; the last result.
template <typename Attempt>
Status WaitOutHolds(Env& env, Attempt attempt) {
  Status status = attempt();
  for (int pause : kHoldPausesMs) {
    if (!MayBeTransientHold(status)) break;
    env.SleepMs(pause);
    status = attempt();
  }
  return status;
}

}  // namespace tcv
