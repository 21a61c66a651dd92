// What a failed step of a launch stands for, decided in one place: a launch
// asks ScopeOf and acts on the scope, never on an error kind directly.
#pragma once

#include "platform/Status.h"

namespace tcv {

// Where in a launch a step failed.
enum class LaunchStep {
  kSlotRoot,    // making or locking the folder that holds the slots
  kSlotFolder,  // making a slot's own folder inside it
  kInSlot,      // anything in a slot folder: deploying, testing, claiming,
                // reading and writing its configuration
  kViewer,      // starting the viewer, or the viewer ending before it holds
                // its slot
};

enum class FailureScope {
  kSlot,      // this slot cannot be used; the next one may: the search goes on
  kDisk,      // the slot root or its disk: no slot would do
  kPackage,   // the carried package cannot be unpacked: no slot would do
  kViewer,    // the viewer cannot run here
};

// Holds that pass (another program inspecting a new file) are waited out by
// the operation itself (files/WaitOutHolds.h); a failure that reaches this
// policy is one that stayed.
FailureScope ScopeOf(LaunchStep step, const Status& failure);

// True when the launch goes on with the next slot.
inline bool TryNextSlot(FailureScope scope) { return scope == FailureScope::kSlot; }

// The scopes of one launch's failures one after another. A failure for the
// slot's own reasons in a slot that this launch made or wrote in (deployed,
// updated), at whatever step it came (the slot test included), is believed
// once; when a second one fails so, the cause is not the slots' (a scanner
// that holds or refuses the viewer, a folder where nothing can be written),
// and the search ends instead of filling the disk with new slots. Slot
// folders that cannot be made are believed twice: a third is the root's.
class SlotTries {
 public:
  FailureScope ScopeOf(LaunchStep step, const Status& failure, bool wroteThePackage);

 private:
  int failedDeployments_ = 0;
  int failedFolders_ = 0;
};

}  // namespace tcv
