#include "viewing/DeploymentSlot.h"

#include <memory>

#include "files/Text.h"
#include "package/Deployment.h"
#include "package/MakeDirectoryPath.h"
#include "package/ViewerPackage.h"
#include "viewing/Ownership.h"
#include "viewing/SlotClaim.h"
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

bool IsThere(Env& env, const std::u16string& path) {
  return env.FileSize(path) != -1 || env.IsLink(path);
}

// A slot's folder, and the viewer it would start, are this user's own: a
// slot that another account could have changed is never written or run.
Status TestSlotIsOwn(Env& env, const std::u16string& slotFolder) {
  if (!IsThere(env, slotFolder)) return Status::Ok();
  Status folder = TestOwnership(env, slotFolder);
  if (!folder.ok() || !IsThere(env, slotFolder + kViewerName)) return folder;
  return TestOwnership(env, slotFolder + kViewerName);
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

Status TestSlot(Env& env, const std::u16string& slotFolder) {
  std::unique_ptr<File> file;
  Status status =
      env.OpenFile(slotFolder + kConfigName, kAccessRead | kAccessWrite,
                   FileCreation::kOpenExisting, kShareRead | kShareWrite | kShareDelete, &file);
  if (!status.ok()) return status;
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
  std::unique_ptr<ProgramRunner> runner;
  if (SlotViewerRunner(env, slotFolder, &runner).ok() && runner->FolderInUse(slotFolder))
    return Status::Error(ErrorKind::kSharingViolation, "test slot", slotFolder, 0,
                         "a viewer that Wine runs works in this slot");
  // A viewer still starting up holds nothing yet; its claim tells.
  if (SlotIsClaimed(env, slotFolder))
    return Status::Error(ErrorKind::kSharingViolation, "test slot", slotFolder, 0,
                         "claimed by a viewer that is starting");
  return status;
}

Status TestViewerFile(Env& env, const std::u16string& slotFolder) {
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

SlotProblem ReadySlot(Env& env, const std::u16string& slotFolder) {
  SlotProblem problem;
  problem.Cause = TestSlotIsOwn(env, slotFolder);
  if (!problem.Cause.ok()) {
    problem.Step = LaunchStep::kSlotFolder;
    return problem;
  }
  if (SlotIsWhole(env, slotFolder)) {
    RemoveLeftArchive(env, slotFolder);
    return problem;
  }
  bool existed = env.FileSize(slotFolder) == -2;
  problem.Cause = MakeDirectoryPath(env, slotFolder);
  if (!problem.Cause.ok()) {
    problem.Step = LaunchStep::kSlotFolder;
    problem.Cause = problem.Cause.Within("make slot folder");
    return problem;
  }
  problem.Wrote = !existed;
  problem.Cause = DropEmptyConfiguration(env, slotFolder);
  bool wrote = false;
  if (problem.Cause.ok())
    problem.Cause = DeployPackage(env, slotFolder, EmbeddedPackage(), kViewerName, &wrote);
  problem.Wrote = problem.Wrote || wrote;
  if (problem.Cause.ok() && !SlotIsWhole(env, slotFolder)) problem.Cause = NotWhole(slotFolder);
  problem.Cause = problem.Cause.Within("deploy slot");
  return problem;
}

}  // namespace tcv
