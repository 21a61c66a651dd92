#include "viewing/FailurePolicy.h"

namespace tcv {
namespace {

constexpr int kBelievedDeploymentFailures = 2;
constexpr int kBelievedFolderFailures = 3;

}  // namespace

FailureScope ScopeOf(LaunchStep step, const Status& failure) {
  if (step == LaunchStep::kViewer) return FailureScope::kViewer;
  switch (failure.kind()) {
    // The medium: every slot lies on it.
    case ErrorKind::kNoSpace:
    case ErrorKind::kReadOnly:
    case ErrorKind::kIo:
      return FailureScope::kDisk;
    // The same package goes into every slot.
    case ErrorKind::kBadData:
      return FailureScope::kPackage;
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

FailureScope SlotTries::ScopeOf(LaunchStep step, const Status& failure, bool wroteThePackage) {
  FailureScope scope = tcv::ScopeOf(step, failure);
  if (scope != FailureScope::kSlot) return scope;
  // One slot folder in the way is a slot's; one after another, the root's.
  if (step == LaunchStep::kSlotFolder)
    return ++failedFolders_ < kBelievedFolderFailures ? scope : FailureScope::kDisk;
  if (!wroteThePackage) return scope;
  return ++failedDeployments_ < kBelievedDeploymentFailures ? scope : FailureScope::kDisk;
}

}  // namespace tcv
