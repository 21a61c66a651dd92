#include "slots/DeploymentSlot.h"

#include <memory>

#include "files/Text.h"
#include "package/Deployment.h"
#include "package/MakeDirectoryPath.h"
#include "package/PackageRecord.h"
#include "package/ViewerPackage.h"
#include "slots/Ownership.h"
#include "slots/SlotClaim.h"

namespace tcv {
namespace {

Status NotWhole(const std::u16string& slotFolder) {
  return Status::Error(ErrorKind::kNotRegularFile, "check slot", slotFolder + kViewerName, 0,
                       "the viewer executable is not a file");
}

bool IsThere(Env& env, const std::u16string& path) {
  return env.FileSize(path) != -1 || env.IsLink(path);
}

}  // namespace

Status MakeSlotRoot(Env& env, const std::u16string& slotRoot) {
  if (!IsThere(env, slotRoot)) {
    Status made = env.CreatePrivateFolder(slotRoot);
    // Made meanwhile, by another launch or by someone else: judged below.
    if (!made.ok() && made.kind() != ErrorKind::kExists) return made;
  }
  return TestOwnership(env, slotRoot);
}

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

Status TestSlot(Env& env, const std::u16string& slotFolder, ProgramRunner& runner) {
  std::unique_ptr<File> file;
  Status status =
      env.OpenFile(slotFolder + kConfigName, kAccessRead | kAccessWrite,
                   FileCreation::kOpenExisting, kShareRead | kShareWrite | kShareDelete, &file);
  // A slot not deployed yet, or one whose configuration is gone, is held by
  // no viewer through it; the signs below still tell.
  if (!status.ok() && status.kind() != ErrorKind::kNotFound) return status;
  // A viewer keeps its program's file from being written from its start on,
  // before it opens anything: even one whose launch died before claiming
  // the slot for it is seen.
  Status viewer = TestViewerFile(env, slotFolder);
  if (viewer.kind() == ErrorKind::kSharingViolation)
    return Status::Error(ErrorKind::kSharingViolation, "test slot", slotFolder, 0,
                         "a viewer runs from this slot");
  if (!viewer.ok()) return viewer.Within("test slot");
  // A viewer that Wine runs holds its configuration where this open cannot
  // see it; that it works in the slot tells instead.
  if (runner.FolderInUse(slotFolder))
    return Status::Error(ErrorKind::kSharingViolation, "test slot", slotFolder, 0,
                         "a viewer that Wine runs works in this slot");
  // A viewer still starting up holds nothing yet; its claim tells.
  if (SlotIsClaimed(env, slotFolder))
    return Status::Error(ErrorKind::kSharingViolation, "test slot", slotFolder, 0,
                         "claimed by a viewer that is starting");
  return Status::Ok();
}

Status TestViewerFile(Env& env, const std::u16string& slotFolder) {
  // A slot not deployed yet has no viewer to ask.
  if (env.FileSize(slotFolder + kViewerName) == -1 && !env.IsLink(slotFolder + kViewerName))
    return Status::Ok();
  std::unique_ptr<File> file;
  Status opened = env.OpenFile(slotFolder + kViewerName, kAccessWrite,
                               FileCreation::kOpenExisting,
                               kShareRead | kShareWrite | kShareDelete, &file);
  return opened.kind() == ErrorKind::kNotFound ? Status::Ok() : opened;
}

bool ViewerHoldsConfiguration(Env& env, const std::u16string& slotFolder) {
  std::unique_ptr<File> file;
  return env.OpenFile(slotFolder + kConfigName, kAccessRead | kAccessWrite,
                      FileCreation::kOpenExisting, kShareRead | kShareWrite | kShareDelete, &file)
             .kind() == ErrorKind::kSharingViolation;
}

std::u16string SlotFolder(const std::u16string& slotRoot, int number) {
  return slotRoot + NumberToText(number) + u"\\";
}

PackageBytes EmbeddedPackage() { return {ViewerPackageStart(), ViewerPackageLength()}; }

Status TestSlotIsOwn(Env& env, const std::u16string& slotFolder) {
  if (!IsThere(env, slotFolder)) return Status::Ok();
  Status folder = TestOwnership(env, slotFolder);
  if (!folder.ok() || !IsThere(env, slotFolder + kViewerName)) return folder;
  return TestOwnership(env, slotFolder + kViewerName);
}

SlotProblem DeploySlot(Env& env, const std::u16string& slotFolder, PackageBytes package) {
  SlotProblem problem;
  bool existed = env.FileSize(slotFolder) == -2;
  problem.Cause = MakeDirectoryPath(env, slotFolder);
  if (!problem.Cause.ok()) {
    problem.AtFolder = true;
    problem.Cause = problem.Cause.Within("make slot folder");
    return problem;
  }
  problem.Wrote = !existed;
  // Nearly always the slot is whole and its record names this package: the
  // digests tell, the members stay unread.
  std::string kept;
  if (SlotIsWhole(env, slotFolder) && ReadPackageDigest(env, slotFolder, &kept).ok() &&
      kept == PackageDigest(package.Data, package.Size))
    return problem;
  bool wrote = false;
  problem.Cause = DeployPackage(env, slotFolder, package, kViewerName, &wrote);
  problem.Wrote = problem.Wrote || wrote;
  if (problem.Cause.ok() && !SlotIsWhole(env, slotFolder)) problem.Cause = NotWhole(slotFolder);
  return problem;
}

}  // namespace tcv
