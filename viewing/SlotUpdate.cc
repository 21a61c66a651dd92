#include "viewing/SlotUpdate.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "files/Text.h"
#include "files/WaitOutHolds.h"
#include "package/ArchiveReader.h"
#include "package/MakeDirectoryPath.h"
#include "package/PackageRecord.h"
#include "package/ViewerPackage.h"
#include "package/WriteBlockToFile.h"
#include "viewing/DeploymentSlot.h"

namespace tcv {
namespace {

// Unpacking's own suffix, so that a partial file left by an update that was
// cut short is taken up by the next one.
constexpr char16_t kPartSuffix[] = u".~part";

// What becomes of one member of the new package.
enum class Step {
  kNothing,  // the slot has it as the package does, or keeps its own
  kWrite,    // missing
  kReplace,  // as the old package had it
  kBeside,   // changed in the slot: the new version goes beside it
};

struct Plan {
  std::map<std::u16string, Step> steps;  // members with something to write
  std::vector<std::u16string> removals;  // members only the old package had
};

struct Update {
  Env& env;
  std::u16string slot;
  const PackageRecord& old;
  const PackageRecord& fresh;
};

Status IsMember(Update& run, const std::u16string& name, const RecordedMember& member,
                bool* same) {
  return FileIsMember(run.env, run.slot + name, member, same);
}

Status StepFor(Update& run, const RecordedMember& member, Step* step) {
  *step = Step::kNothing;
  if (run.env.FileSize(run.slot + member.Name) == -1) {
    *step = Step::kWrite;
    return Status::Ok();
  }
  // Already the new version: unchanged, or replaced by an update cut short.
  bool same = false;
  Status status = IsMember(run, member.Name, member, &same);
  if (!status.ok() || same) return status;
  const RecordedMember* before = run.old.Find(member.Name);
  if (before) {
    status = IsMember(run, member.Name, *before, &same);
    if (!status.ok()) return status;
    if (same) {
      *step = Step::kReplace;
      return Status::Ok();
    }
    if (before->Size == member.Size && before->Crc == member.Crc) return status;
  }
  // The slot's version is the user's. Its new version goes beside it, unless
  // that name is a member's own or holds the new version already.
  std::u16string beside = member.Name + kNewVersionSuffix;
  if (run.old.Find(beside) || run.fresh.Find(beside)) return status;
  status = IsMember(run, beside, member, &same);
  if (status.ok() && !same) *step = Step::kBeside;
  return status;
}

Status MakePlan(Update& run, Plan* plan) {
  for (const RecordedMember& member : run.fresh.Members) {
    Step step;
    Status status = StepFor(run, member, &step);
    if (!status.ok()) return status;
    if (step != Step::kNothing) plan->steps[member.Name] = step;
  }
  for (const RecordedMember& member : run.old.Members) {
    if (run.fresh.Find(member.Name)) continue;
    bool same = false;
    Status status = IsMember(run, member.Name, member, &same);
    if (!status.ok()) return status;
    // Changed, it is the user's now; gone, there is nothing to do.
    if (same) plan->removals.push_back(member.Name);
  }
  return Status::Ok();
}

// A member's partial file, where it goes, and whether a file there is
// the package's own to replace (an unchanged member, an earlier "<name>.new").
struct Written {
  std::u16string part;
  std::u16string path;
  bool replace = false;
};

// Puts a complete file in place: a new name is taken, a file of the
// package's replaced in one step. A file that appeared meanwhile where none
// was is nobody's to write over: it wins. A passing hold by another program
// is waited out.
Status PutInPlace(Update& run, const Written& file) {
  Status status;
  if (!file.replace || run.env.FileSize(file.path) == -1) {
    status = WaitOutHolds(run.env, [&] { return run.env.RenameFile(file.part, file.path); });
    if (status.kind() == ErrorKind::kExists && run.env.FileSize(file.path) >= 0) {
      (void)run.env.RemoveFile(file.part);
      return Status::Ok();
    }
  } else {
    status = WaitOutHolds(run.env, [&] { return run.env.ReplaceFileWith(file.part, file.path); });
  }
  if (!status.ok()) (void)run.env.RemoveFile(file.part);  // the cause is above
  return status;
}

// Unpacks the planned members from the archive, each under its partial name
// and then in place; the viewer's partial file is kept back in *viewer.
Status WriteMembers(Update& run, const Plan& plan, const std::u16string& archive,
                    Written* viewer) {
  Status status;
  std::unique_ptr<ArchiveReader> reader = ArchiveReader::Open(run.env, archive, &status);
  if (!reader) return status;
  std::set<std::u16string> written;
  bool found = false;
  while ((status = reader->NextEntry(&found)).ok() && found) {
    std::u16string name = reader->EntryName();
    ReplaceAll(name, u"/", u"\\");
    auto planned = plan.steps.find(name);
    if (planned == plan.steps.end() || !written.insert(name).second) continue;
    Written file{u"", run.slot + name, planned->second != Step::kWrite};
    if (planned->second == Step::kBeside) file.path += kNewVersionSuffix;
    file.part = file.path + kPartSuffix;
    (void)MakeDirectoryPath(run.env, FolderPart(file.path));  // shows in the extraction
    status = reader->ExtractEntry(run.env, file.part);
    if (!status.ok()) return status;
    if (name == kViewerName) {
      *viewer = file;
      continue;
    }
    status = PutInPlace(run, file);
    if (!status.ok()) return status;
  }
  if (!status.ok()) return status;
  if (written.size() != plan.steps.size())
    return Status::Error(ErrorKind::kBadData, "read archive", archive, 0,
                         "a member that the directory lists could not be read");
  return Status::Ok();
}

Status RemoveMembers(Update& run, const Plan& plan) {
  for (const std::u16string& name : plan.removals) {
    Status status = WaitOutHolds(run.env, [&] { return run.env.RemoveFile(run.slot + name); });
    if (!status.ok() && status.kind() != ErrorKind::kNotFound) return status;
  }
  return Status::Ok();
}

// The removals (a member may become a folder), the members, the viewer,
// then the record that says the slot is this package's: until the record is
// in place a run after a kill compares again and finds what is left to do.
// Each of them is on the disk before the next goes in: a member cut by a
// power loss would pass for the user's own version.
Status CarryOut(Update& run, const Plan& plan, PackageBytes package) {
  Written viewer;
  Status status = RemoveMembers(run, plan);
  if (status.ok() && !plan.steps.empty()) {
    std::u16string archive = run.slot + kPackageArchiveName;
    status = WriteBlockToFile(run.env, package.Data, archive, static_cast<uint32_t>(package.Size));
    if (status.ok()) status = WriteMembers(run, plan, archive, &viewer);
    (void)run.env.RemoveFile(archive);  // the cause that counts is above
  }
  if (status.ok()) status = run.env.FlushFileSystem(run.slot);
  if (status.ok() && !viewer.part.empty()) {
    status = run.env.MakeExecutable(viewer.part);
    if (status.ok()) {
      status = PutInPlace(run, viewer);  // which removes it when it fails
      viewer.part.clear();
    }
    if (status.ok()) status = run.env.FlushFileSystem(run.slot);
  }
  if (status.ok()) status = WritePackageRecord(run.env, run.slot, run.fresh);
  if (!viewer.part.empty()) (void)run.env.RemoveFile(viewer.part);
  return status;
}

}  // namespace

PackageBytes EmbeddedPackage() { return {ViewerPackageStart(), ViewerPackageLength()}; }

Status RecordDeployment(Env& env, const std::u16string& slotFolder, PackageBytes package) {
  PackageRecord kept;
  Status status = ReadPackageRecord(env, slotFolder, &kept);
  if (status.ok()) return status;
  if (status.kind() != ErrorKind::kNotFound && status.kind() != ErrorKind::kBadData)
    return status.Within("record package");
  PackageRecord record;
  // A package whose directory cannot be read fails its unpacking anyway.
  if (!RecordOfPackage(package.Data, package.Size, &record).ok()) return Status::Ok();
  return WritePackageRecord(env, slotFolder, record).Within("record package");
}

Status UpdateSlot(Env& env, const std::u16string& slotFolder, PackageBytes package) {
  // Without a record the slot's files cannot be told from the user's.
  // Nearly always it names this package: the digests tell, the members stay
  // unread.
  std::string kept;
  if (!ReadPackageDigest(env, slotFolder, &kept).ok()) return Status::Ok();
  if (kept == PackageDigest(package.Data, package.Size)) return Status::Ok();
  PackageRecord old, fresh;
  if (!ReadPackageRecord(env, slotFolder, &old).ok()) return Status::Ok();
  if (!RecordOfPackage(package.Data, package.Size, &fresh).ok()) return Status::Ok();
  if (old.Digest == fresh.Digest) return Status::Ok();
  Update run{env, slotFolder, old, fresh};
  Plan plan;
  Status status = MakePlan(run, &plan);
  if (status.ok()) status = CarryOut(run, plan, package);
  return status.Within("update slot");
}

}  // namespace tcv
