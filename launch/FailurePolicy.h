// What a failed step of a launch stands for, decided in one place: a launch
// asks ScopeOf and acts on the scope, never on an error kind directly, and
// shows the message that MessageFor names, never one of its own choice.
#pragma once

#include "platform/Status.h"
#include "launch/ViewMessages.h"

namespace tcv {

// Where in a launch a step failed.
enum class LaunchStep {
  kCommandLine,   // the cache path as given
  kCacheFile,     // the cache file: there, not a folder, with bytes, readable
  kFirstTile,     // reading the cache's first tile record
  kFirstTileAtStartUp,  // the start-up probe found no first tile record
  kPackage,       // reading the carried package
  kViewerCheck,   // whether this system can start the viewer (Wine)
  kHome,          // choosing where the slots, positions and log live
  kSlotRoot,      // making or locking the folder that holds the slots
  kSlotFolder,    // making a slot's own folder inside it
  kInSlot,        // anything in a slot folder: deploying, testing, claiming,
                  // reading and writing its configuration
  kConfiguration,  // a configuration that was read but cannot take the cache
  kCachePathForViewer,  // the cache's path in the form the viewer sees
  kSlotSearch,    // every slot was tried
  kViewer,        // starting the viewer, or the viewer ending before it holds
                  // its slot
};

enum class FailureScope {
  kSlot,           // this slot cannot be used; the next one may: the search goes on
  kDisk,           // the slot root or its disk: no slot would do
  kPackage,        // the carried package cannot be unpacked: no slot would do
  kViewer,         // the viewer cannot run here
  kCache,          // the cache the user named cannot be viewed
  kConfiguration,  // the slot's configuration is broken beyond patching
  kNote,           // the user is told, and the launch goes on
  kHome,           // another account could change the home: the launch
                   // moves to the user's own data folder, or, already
                   // there, stops with a message
};

// Holds that pass (another program inspecting a new file) are waited out by
// the operation itself (files/WaitOutHolds.h); a failure that reaches this
// policy is one that stayed.
FailureScope ScopeOf(LaunchStep step, const Status& failure);

// True when the launch goes on with the next slot.
inline bool TryNextSlot(FailureScope scope) { return scope == FailureScope::kSlot; }

// True when the launch starts over in the user's own data folder, where it
// can (it is not there already).
inline bool MoveHome(FailureScope scope) { return scope == FailureScope::kHome; }

// The message that the user is shown for a failure of step in scope:
// kNone when the search goes on without a word.
MessageKind MessageFor(LaunchStep step, FailureScope scope, const Status& failure);

// The scope and the message together.
struct Decision {
  FailureScope Scope;
  MessageKind Message;
};
Decision Decide(LaunchStep step, const Status& failure);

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
  // ScopeOf, and the message for that scope.
  Decision Decide(LaunchStep step, const Status& failure, bool wroteThePackage);

 private:
  int failedDeployments_ = 0;
  int failedFolders_ = 0;
};

}  // namespace tcv
