#include "package/Deployment.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "files/PutInPlace.h"
#include "files/Text.h"
#include "files/WaitOutHolds.h"
#include "package/ArchiveReader.h"
#include "package/DeploymentPlan.h"
#include "package/MakeDirectoryPath.h"
#include "package/PackageRecord.h"
#include "package/ProgramFiles.h"
#include "package/ViewerPackage.h"
#include "package/WriteBlockToFile.h"

namespace tcv {
namespace {

// One carrying out of a plan: the partial files not yet in place, and the
// record of what is.
struct Deploying {
  Env& env;
  std::u16string folder;  // ends in "\"
  const DeploymentPlan& plan;
  bool* wrote;
  PackageRecord record;
  std::vector<std::u16string> parts;
};

std::u16string PartOf(const Deploying& run, const PlannedWrite& write) {
  return run.folder + write.Path + kPartSuffix;
}

Status IgnoreMissing(const Status& status) {
  return status.kind() == ErrorKind::kNotFound ? Status::Ok() : status;
}

Status RemoveOld(Deploying& run) {
  for (const std::u16string& name : run.plan.RemoveFiles) {
    *run.wrote = true;
    Status status = IgnoreMissing(
        WaitOutHolds(run.env, [&] { return run.env.RemoveFile(run.folder + name); }));
    if (!status.ok()) return status;
  }
  for (const std::u16string& name : run.plan.RemoveFolders) {
    Status status = IgnoreMissing(run.env.RemoveEmptyFolder(run.folder + name));
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

Status MakeFolders(Deploying& run) {
  for (const std::u16string& name : run.plan.MakeFolders) {
    *run.wrote = true;
    Status status = MakeDirectoryPath(run.env, run.folder + name);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

// Each planned member's bytes under its partial name, each promised to the
// next flush of the file system.
Status ExtractParts(Deploying& run, const std::u16string& archive) {
  std::map<std::u16string, const PlannedWrite*> wanted;
  for (const PlannedWrite& write : run.plan.Writes) wanted[write.Member] = &write;
  Status status;
  std::unique_ptr<ArchiveReader> reader = ArchiveReader::Open(run.env, archive, &status);
  if (!reader) return status;
  bool found = false;
  while (!wanted.empty() && (status = reader->NextEntry(&found)).ok() && found) {
    std::u16string name = reader->EntryName();
    ReplaceAll(name, u"/", u"\\");
    auto at = wanted.find(name);
    if (at == wanted.end()) continue;
    run.parts.push_back(PartOf(run, *at->second));
    status = reader->ExtractEntry(run.env, run.parts.back());
    if (!status.ok()) return status;
    wanted.erase(at);  // the first of two members of one name, as recorded
  }
  if (!status.ok()) return status;
  if (!wanted.empty())
    return Status::Error(ErrorKind::kBadData, "read archive", archive, 0,
                         "a member that the directory lists could not be read");
  return Status::Ok();
}

// The package is written beside as an archive, unpacked and deleted: the
// kernel copies it from the program's file, and libarchive reads it as a
// file. Gone before the flush, the archive is dropped from memory instead
// of being written to the disk (docs/performance.md, "The archive goes before the flush").
Status WriteParts(Deploying& run, PackageBytes package) {
  if (run.plan.Writes.empty()) return Status::Ok();
  std::u16string archive = run.folder + kPackageArchiveName;
  *run.wrote = true;
  Status status = WriteBlockToFile(run.env, package.Data, archive,
                                   static_cast<uint32_t>(package.Size));
  if (status.ok()) status = ExtractParts(run, archive);
  (void)run.env.RemoveFile(archive);  // the cause that counts is above
  return status;
}

void Forget(Deploying& run, const std::u16string& part) {
  for (auto at = run.parts.begin(); at != run.parts.end(); ++at)
    if (*at == part) {
      run.parts.erase(at);
      return;
    }
}

// One partial file into its place. A file that took a new name meanwhile
// stays, and the record names it only when it is the package's.
Status Place(Deploying& run, const PlannedWrite& write) {
  std::u16string part = PartOf(run, write);
  bool placed = false;
  Status status = PutInPlace(run.env, part, run.folder + write.Path,
                             write.Replace ? Placing::kReplace : Placing::kNewName,
                             Durability::kVisible, &placed);
  Forget(run, part);
  if (!status.ok() || placed) return status;
  for (auto entry = run.record.Members.begin(); entry != run.record.Members.end(); ++entry) {
    if (entry->Name != write.Path) continue;
    bool same = false;
    status = FileIsMember(run.env, run.folder + write.Path, *entry, &same);
    if (status.ok() && !same) run.record.Members.erase(entry);
    return status;
  }
  return status;
}

// Every member in its place, the program last and runnable: a folder whose
// program is there holds every member as far as a launch can see.
Status PlaceAll(Deploying& run, const std::u16string& program) {
  const PlannedWrite* last = nullptr;
  for (const PlannedWrite& write : run.plan.Writes) {
    if (write.Path == program) {
      last = &write;
      continue;
    }
    Status status = Place(run, write);
    if (!status.ok()) return status;
  }
  if (!last) return Status::Ok();
  Status status = run.env.MakeExecutable(PartOf(run, *last));
  return status.ok() ? Place(run, *last) : status;
}

// New content reaches the disk before any name for it: a name kept by a
// power loss without its data would hold a cut file that passes for the
// user's. The names reach it before the record that vouches for them.
Status CarryOut(Deploying& run, PackageBytes package, const std::u16string& program) {
  Status status = RemoveOld(run);
  if (status.ok()) status = MakeFolders(run);
  if (status.ok()) status = WriteParts(run, package);
  if (status.ok() && !run.plan.Writes.empty()) status = run.env.FlushFileSystem(run.folder);
  if (status.ok()) status = PlaceAll(run, program);
  if (status.ok()) status = run.env.FlushFileSystem(run.folder);
  if (status.ok()) {
    *run.wrote = true;
    status = WritePackageRecord(run.env, run.folder, run.record);
  }
  for (const std::u16string& part : run.parts) (void)run.env.RemoveFile(part);
  return status;
}

bool SameRecord(const PackageRecord& a, const PackageRecord& b) {
  return a.Digest == b.Digest && a.Members == b.Members;
}

}  // namespace

Status DeployPackage(Env& env, const std::u16string& folder, PackageBytes package,
                     const std::u16string& program, bool* wrote) {
  *wrote = false;
  PackageRecord fresh, kept;
  Status status = RecordOfPackage(package.Data, package.Size, &fresh);
  if (!status.ok()) return status.Within("deploy package");
  std::u16string target = folder;
  if (target.empty() || target.back() != u'\\') target += u'\\';
  // A record cut short or damaged is none; one that cannot be read at all
  // is a failure of its own.
  status = ReadPackageRecord(env, target, &kept);
  bool trusted = status.ok();
  if (!trusted && status.kind() != ErrorKind::kNotFound && status.kind() != ErrorKind::kBadData)
    return status.Within("deploy package");
  std::set<std::u16string> programs;
  status = FindProgramFiles(package.Data, package.Size, fresh, &programs);
  if (!status.ok()) return status.Within("deploy package");
  DeploymentPlan plan;
  status = PlanDeployment(env, target, fresh, programs, trusted ? &kept : nullptr, &plan);
  if (!status.ok()) return status;
  if (plan.ChangesNothing() && trusted && SameRecord(kept, plan.Record)) return Status::Ok();
  Deploying run{env, target, plan, wrote, plan.Record, {}};
  return CarryOut(run, package, program).Within("deploy package");
}

}  // namespace tcv
