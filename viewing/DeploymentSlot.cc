#include "viewing/DeploymentSlot.h"

#include <memory>

#include "files/Text.h"
#include "package/MakeDirectoryPath.h"
#include "package/UnpackArchive.h"
#include "package/ViewerPackage.h"
#include "package/WriteBlockToFile.h"

namespace tcv {
namespace {

// A running viewer holds its configuration without sharing, so an open that
// shares everything fails exactly for slots in use (or folders that cannot
// hold the file at all).
Status TestSlot(Env& env, const std::u16string& configPath) {
  std::unique_ptr<File> file;
  return env.OpenFile(configPath, kAccessRead | kAccessWrite, FileCreation::kOpenAlways,
                      kShareRead | kShareWrite | kShareDelete, &file);
}

}  // namespace

std::u16string FindSlotRoot(Env& env, const std::u16string& executableFolder) {
  std::u16string candidate = executableFolder + kSlotRootName;
  // A file of that name, of any size, moves the root to the next number.
  for (int i = 1; env.FileSize(candidate) >= 0 && i <= kHighestSlotNumber; ++i)
    candidate = executableFolder + kSlotRootName + NumberToText(i);
  return candidate + u"\\";
}

SlotSearch FindFreeSlot(Env& env, const std::u16string& slotRoot) {
  SlotSearch search;
  for (int j = 1; j <= kHighestSlotNumber; ++j) {
    std::u16string slot = slotRoot + NumberToText(j) + u"\\";
    // A folder in the viewer's place does not count as missing. A failed
    // deployment shows in the slot test that follows.
    if (env.FileSize(slot + kViewerName) == -1) {
      Status deployed = DeploySlot(env, slot);
      if (search.DeployFailure.ok()) search.DeployFailure = deployed;
    }
    Status tested = TestSlot(env, slot + kConfigName);
    if (tested.ok()) {
      search.Slot = slot;
      return search;
    }
    search.TestFailure = tested;
  }
  return search;
}

Status DeploySlot(Env& env, const std::u16string& slotFolder) {
  std::u16string archive = slotFolder + kPackageArchiveName;
  // Every step runs even after a failure: what can be unpacked is, and the
  // slot test decides whether the slot is used.
  Status first = MakeDirectoryPath(env, slotFolder);
  first = FirstFailure(first, WriteBlockToFile(env, ViewerPackageStart(), archive,
                                               ViewerPackageLength()));
  Status unpacked;
  UnpackArchive(env, archive, slotFolder, &unpacked);
  first = FirstFailure(first, unpacked);
  first = FirstFailure(first, env.DeleteFile(archive));
  return FirstFailure(first, env.MakeExecutable(slotFolder + kViewerName));
}

}  // namespace tcv
