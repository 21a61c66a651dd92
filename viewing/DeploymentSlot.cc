#include "viewing/DeploymentSlot.h"

#include <memory>

#include "files/Text.h"
#include "package/MakeDirectoryPath.h"
#include "package/UnpackArchive.h"
#include "package/ViewerPackage.h"
#include "package/WriteBlockToFile.h"
#include "viewing/SlotUpdate.h"
#include "viewing/ViewerRunner.h"

namespace tcv {
namespace {

// An interrupted first start of an earlier version could leave an empty
// configuration behind; it holds nothing of the user's and is made anew.
Status DropEmptyConfiguration(Env& env, const std::u16string& slotFolder) {
  if (env.FileSize(slotFolder + kConfigName) != 0) return Status::Ok();
  return env.RemoveFile(slotFolder + kConfigName);
}

// A run that died between unpacking and deleting left the archive behind
// in a slot that is whole; nothing else would ever remove it.
void RemoveLeftArchive(Env& env, const std::u16string& slotFolder) {
  std::u16string archive = slotFolder + kPackageArchiveName;
  if (env.FileSize(archive) >= 0) (void)env.RemoveFile(archive);  // tried again next time
}

Status NotWhole(const std::u16string& slotFolder) {
  return Status::Error(ErrorKind::kNotRegularFile, "deploy slot", slotFolder + kViewerName, 0,
                       "the viewer executable is not a file");
}

}  // namespace

std::u16string FindSlotRoot(Env& env, const std::u16string& executableFolder) {
  std::u16string candidate = executableFolder + kSlotRootName;
  // A file of that name, of any size, moves the root to the next number.
  for (int i = 1; env.FileSize(candidate) >= 0 && i <= kHighestSlotNumber; ++i)
    candidate = executableFolder + kSlotRootName + NumberToText(i);
  return candidate + u"\\";
}

bool SlotIsWhole(Env& env, const std::u16string& slotFolder) {
  return env.FileSize(slotFolder + kViewerName) >= 0 && env.FileSize(slotFolder + kConfigName) > 0;
}

Status TestSlot(Env& env, const std::u16string& slotFolder) {
  std::unique_ptr<File> file;
  Status status =
      env.OpenFile(slotFolder + kConfigName, kAccessRead | kAccessWrite,
                   FileCreation::kOpenExisting, kShareRead | kShareWrite | kShareDelete, &file);
  if (!status.ok()) return status;
  // A viewer that Wine runs holds its configuration where this open cannot
  // see it; that it works in the slot tells instead.
  ProgramRunner runner;
  if (SlotViewerRunner(env, slotFolder, &runner).ok() && env.FolderInUse(runner, slotFolder))
    return Status::Error(ErrorKind::kSharingViolation, "test slot", slotFolder, 0,
                         "a viewer that Wine runs works in this slot");
  return status;
}

SlotSearch FindFreeSlot(Env& env, const std::u16string& slotRoot) {
  SlotSearch search;
  for (int j = 1; j <= kHighestSlotNumber; ++j) {
    std::u16string slot = slotRoot + NumberToText(j) + u"\\";
    if (!SlotIsWhole(env, slot)) {
      Status deployed = DeploySlot(env, slot);
      if (!deployed.ok()) {
        if (search.DeployFailure.ok()) search.DeployFailure = deployed;
        // Only a slot blocked by something in the viewer's place is passed
        // over; a full disk, a denied folder or a file that stays held
        // would meet every further slot too, and each would be left half
        // made.
        if (deployed.kind() != ErrorKind::kNotRegularFile) return search;
        continue;
      }
    } else {
      RemoveLeftArchive(env, slot);
    }
    Status tested = TestSlot(env, slot);
    if (!tested.ok()) {
      search.TestFailure = tested;
      continue;
    }
    // A free slot that an earlier package was deployed into is brought up
    // to this one first; a failed update counts as a failed deployment.
    Status updated = UpdateSlot(env, slot);
    if (updated.ok()) {
      search.Slot = slot;
      return search;
    }
    if (search.DeployFailure.ok()) search.DeployFailure = updated;
    if (updated.kind() != ErrorKind::kNotRegularFile) return search;
  }
  return search;
}

Status DeploySlot(Env& env, const std::u16string& slotFolder) {
  std::u16string archive = slotFolder + kPackageArchiveName;
  Status status = MakeDirectoryPath(env, slotFolder);
  if (status.ok()) status = DropEmptyConfiguration(env, slotFolder);
  // The record first: whatever lands in the slot after it is the package's.
  if (status.ok()) status = RecordDeployment(env, slotFolder);
  if (status.ok()) {
    status = WriteBlockToFile(env, ViewerPackageStart(), archive, ViewerPackageLength());
    if (status.ok()) UnpackArchive(env, archive, slotFolder, &status, kViewerName);
    // Whatever happened, the archive goes; the cause that counts is above.
    (void)env.RemoveFile(archive);
  }
  if (status.ok() && !SlotIsWhole(env, slotFolder)) status = NotWhole(slotFolder);
  return status.Within("deploy slot");
}

}  // namespace tcv
