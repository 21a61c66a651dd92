#include "launch/FailurePolicy.h"

namespace tcv {
namespace {

constexpr int kBelievedDeploymentFailures = 2;
constexpr int kBelievedFolderFailures = 3;

// The scope of a failure in the slot root or a slot, by what went wrong.
FailureScope ScopeInSlots(LaunchStep step, const Status& failure) {
  switch (failure.kind()) {
    // The medium: every slot lies on it.
    case ErrorKind::kNoSpace:
    case ErrorKind::kReadOnly:
    case ErrorKind::kIo:
      return FailureScope::kDisk;
    // The same package goes into every slot.
    case ErrorKind::kBadData:
      return FailureScope::kPackage;
    // What another account could have changed is never used, nor a reason
    // to refuse: the user's own folder serves instead.
    case ErrorKind::kUntrusted:
      return FailureScope::kHome;
    // Something in the way, or a folder of another account: in the root
    // that concerns every slot; in a slot, only this one.
    case ErrorKind::kAccessDenied:
      return step == LaunchStep::kInSlot ? FailureScope::kSlot : FailureScope::kDisk;
    // A slot folder that cannot be made for want of its parent: the slot
    // root, which every slot lies in.
    case ErrorKind::kNotFound:
      return step == LaunchStep::kInSlot ? FailureScope::kSlot : FailureScope::kDisk;
    case ErrorKind::kExists:
    case ErrorKind::kNotRegularFile:
    case ErrorKind::kSharingViolation:
      return step == LaunchStep::kSlotRoot ? FailureScope::kDisk : FailureScope::kSlot;
    // A cause nobody foresaw stops the launch with a message rather than
    // writing the package into slot after slot.
    case ErrorKind::kNone:
    case ErrorKind::kOther:
      break;
  }
  return FailureScope::kDisk;
}

// What is wrong with the cache, in the user's words.
MessageKind CacheMessage(LaunchStep step, const Status& failure) {
  if (step == LaunchStep::kCommandLine) return MessageKind::kNoCachePath;
  if (step == LaunchStep::kCacheFile) {
    switch (failure.kind()) {
      case ErrorKind::kNotFound: return MessageKind::kMissingCache;
      case ErrorKind::kNotRegularFile: return MessageKind::kCacheIsFolder;
      // A file without a byte is no database.
      case ErrorKind::kBadData: return MessageKind::kEmptyCache;
      default: break;
    }
  }
  // Anything else keeps the user from the cache for a reason that the
  // message names in the system's or the database's own words.
  return MessageKind::kCacheUnreadable;
}

}  // namespace

FailureScope ScopeOf(LaunchStep step, const Status& failure) {
  switch (step) {
    case LaunchStep::kCommandLine:
    case LaunchStep::kCacheFile:
    case LaunchStep::kFirstTile:
      return FailureScope::kCache;
    // Probably a cache too large to read in time: the viewer opens all the
    // same, and the user learns how to find the first tile.
    case LaunchStep::kFirstTileAtStartUp:
      return FailureScope::kNote;
    case LaunchStep::kPackage:
      return FailureScope::kPackage;
    case LaunchStep::kViewerCheck:
    case LaunchStep::kCachePathForViewer:
    case LaunchStep::kViewer:
      return FailureScope::kViewer;
    case LaunchStep::kConfiguration:
      return FailureScope::kConfiguration;
    // Every slot was held or passed over for its own reasons: the root is
    // full of them.
    case LaunchStep::kSlotSearch:
      return FailureScope::kDisk;
    // Neither the program's folder nor the user's data folder takes files,
    // or another account could change the user's.
    case LaunchStep::kHome:
      return failure.kind() == ErrorKind::kUntrusted ? FailureScope::kHome : FailureScope::kDisk;
    case LaunchStep::kSlotRoot:
    case LaunchStep::kSlotFolder:
    case LaunchStep::kInSlot:
      break;
  }
  return ScopeInSlots(step, failure);
}

MessageKind MessageFor(LaunchStep step, FailureScope scope, const Status& failure) {
  switch (scope) {
    case FailureScope::kSlot: return MessageKind::kNone;
    case FailureScope::kDisk:
      return step == LaunchStep::kHome ? MessageKind::kNoWritableHome : MessageKind::kNoFreeSlot;
    case FailureScope::kPackage: return MessageKind::kNoFreeSlot;
    case FailureScope::kViewer:
      if (step == LaunchStep::kViewerCheck) return MessageKind::kWineMissing;
      if (step == LaunchStep::kCachePathForViewer) return MessageKind::kCachePathUnseen;
      return MessageKind::kViewerFailed;
    case FailureScope::kCache: return CacheMessage(step, failure);
    case FailureScope::kConfiguration: return MessageKind::kBrokenConfig;
    case FailureScope::kNote: return MessageKind::kFirstTileUnknown;
    case FailureScope::kHome: return MessageKind::kUntrustedHome;
  }
  return MessageKind::kNoFreeSlot;
}

Decision Decide(LaunchStep step, const Status& failure) {
  FailureScope scope = ScopeOf(step, failure);
  return {scope, MessageFor(step, scope, failure)};
}

FailureScope SlotTries::ScopeOf(LaunchStep step, const Status& failure, bool wroteThePackage) {
  FailureScope scope = tcv::ScopeOf(step, failure);
  if (scope != FailureScope::kSlot) return scope;
  // One slot folder in the way is a slot's; one after another, the root's.
  if (step == LaunchStep::kSlotFolder)
    return ++failedFolders_ < kBelievedFolderFailures ? scope : FailureScope::kDisk;
  if (!wroteThePackage) return scope;
  return ++failedDeployments_ < kBelievedDeploymentFailures ? scope : FailureScope::kDisk;
}

Decision SlotTries::Decide(LaunchStep step, const Status& failure, bool wroteThePackage) {
  FailureScope scope = ScopeOf(step, failure, wroteThePackage);
  return {scope, MessageFor(step, scope, failure)};
}

}  // namespace tcv
