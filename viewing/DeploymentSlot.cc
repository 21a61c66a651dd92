#include "viewing/DeploymentSlot.h"

#include "files/Text.h"
#include "package/MakeDirectoryPath.h"
#include "package/UnpackArchive.h"
#include "package/ViewerPackage.h"
#include "package/WriteBlockToFile.h"
#include "platform/platform.h"

namespace tcv {
namespace {

// A running viewer holds its configuration without sharing, so an open that
// shares everything fails exactly for slots in use (or folders that cannot
// hold the file at all).
bool SlotIsFree(const std::u16string& configPath) {
  auto file = OpenFile(configPath, kAccessRead | kAccessWrite, FileCreation::kOpenAlways,
                       kShareRead | kShareWrite | kShareDelete);
  return file != nullptr;
}

}  // namespace

std::u16string FindSlotRoot(const std::u16string& executableFolder) {
  std::u16string candidate = executableFolder + kSlotRootName;
  // A file of that name, of any size, moves the root to the next number.
  for (int i = 1; FileSize(candidate) >= 0 && i <= kHighestSlotNumber; ++i)
    candidate = executableFolder + kSlotRootName + NumberToText(i);
  return candidate + u"\\";
}

std::u16string FindFreeSlot(const std::u16string& slotRoot) {
  for (int j = 1; j <= kHighestSlotNumber; ++j) {
    std::u16string slot = slotRoot + NumberToText(j) + u"\\";
    // A folder in the viewer's place does not count as missing.
    if (FileSize(slot + kViewerName) == -1) DeploySlot(slot);
    if (SlotIsFree(slot + kConfigName)) return slot;
  }
  return {};
}

void DeploySlot(const std::u16string& slotFolder) {
  std::u16string archive = slotFolder + kPackageArchiveName;
  MakeDirectoryPath(slotFolder);
  WriteBlockToFile(ViewerPackageStart(), archive, ViewerPackageLength());
  UnpackArchive(archive, slotFolder);
  DeleteFileAt(archive);
  MakeExecutable(slotFolder + kViewerName);
}

}  // namespace tcv
