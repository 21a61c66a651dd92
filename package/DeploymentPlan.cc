#include "package/DeploymentPlan.h"

#include <algorithm>
#include <map>
#include <set>

#include "files/PutInPlace.h"
#include "package/ViewerPackage.h"

namespace tcv {
namespace {

// Deeper than any package goes; a link that leads back up ends here.
constexpr int kDeepestLevel = 16;

struct Found {
  std::u16string Name;
  bool Folder = false;
  int64_t Size = 0;
  bool Unexplored = false;  // a folder below the deepest level read
  // A link (or reparse point): the user's, never followed, read, written
  // through or removed.
  bool Link = false;
};

// One planning: what the folder holds and the package and record, each by
// the key of its name, and what the plan takes so far.
struct Planning {
  Env& env;
  std::u16string folder;
  DeploymentPlan& plan;
  const PackageRecord* kept;
  const std::set<std::u16string>& programs;  // the package's program files, by key
  std::map<std::u16string, Found> found;
  std::map<std::u16string, const RecordedMember*> members;
  std::map<std::u16string, const RecordedMember*> recorded;
  std::set<std::u16string> removed;  // files and folders that go
  std::set<std::u16string> made;     // folders to make
  std::set<std::u16string> needed;   // folders that members lie in
  std::set<std::u16string> taken;    // names the record will hold
};

std::u16string Key(Planning& run, const std::u16string& name) {
  return run.env.FileNameKey(name);
}

const Found* FoundAt(Planning& run, const std::u16string& name) {
  auto at = run.found.find(Key(run, name));
  return at == run.found.end() ? nullptr : &at->second;
}

Status ReadLevel(Planning& run, const std::u16string& relative, int level) {
  std::vector<std::u16string> names;
  Status status = run.env.ListFolder(run.folder + relative, &names);
  // A folder not made yet holds nothing; one that is there but cannot be
  // listed may hold anything, and planning it as empty would leave its
  // files in place under this package's record.
  if (status.kind() == ErrorKind::kNotFound && relative.empty() &&
      run.env.FileSize(run.folder) == -1)
    return Status::Ok();
  if (!status.ok()) return status;
  for (const std::u16string& name : names) {
    std::u16string path = relative + name;
    if (run.env.IsLink(run.folder + path)) {
      run.found[Key(run, path)] = Found{path, false, -1, false, true};
      continue;
    }
    int64_t size = run.env.FileSize(run.folder + path);
    if (size == -1) continue;  // gone meanwhile
    Found entry{path, size == -2, size, size == -2 && level == kDeepestLevel};
    run.found[Key(run, path)] = entry;
    if (entry.Folder && !entry.Unexplored) {
      status = ReadLevel(run, path + u"\\", level + 1);
      if (!status.ok()) return status;
    }
  }
  return Status::Ok();
}

// The folders a name lies in, outermost first.
std::vector<std::u16string> FoldersOf(const std::u16string& name) {
  std::vector<std::u16string> folders;
  for (size_t at = name.find(u'\\'); at != std::u16string::npos; at = name.find(u'\\', at + 1))
    folders.push_back(name.substr(0, at));
  return folders;
}

// Whether the file is exactly member, as the package or the record has it.
Status Holds(Planning& run, const Found* file, const RecordedMember& member, bool* same) {
  *same = false;
  if (!file || file->Folder || file->Size != member.Size) return Status::Ok();
  return FileIsMember(run.env, run.folder + file->Name, member, same);
}

// A file that the record names as it is now: the program put it there and
// nobody changed it.
Status IsProgramsUnchanged(Planning& run, const Found* file, bool* programs) {
  *programs = false;
  if (!file || file->Folder) return Status::Ok();
  auto at = run.recorded.find(Key(run, file->Name));
  if (at == run.recorded.end()) return Status::Ok();
  return Holds(run, file, *at->second, programs);
}

Status InTheWay(const Planning& run, const std::u16string& name, const std::string& why) {
  return Status::Error(ErrorKind::kExists, "make room", run.folder + name, 0, why);
}

// Nothing is placed through a link or in its place: it may lead anywhere.
Status LinkInTheWay(const Planning& run, const std::u16string& name) {
  return InTheWay(run, name, "a link stands where the package has a member or its folder");
}

void Remove(Planning& run, const Found& file) {
  if (run.removed.insert(Key(run, file.Name)).second) run.plan.RemoveFiles.push_back(file.Name);
}

// Everything below folder, at any depth.
std::vector<const Found*> Below(Planning& run, const std::u16string& folder) {
  std::u16string prefix = Key(run, folder + u"\\");
  std::vector<const Found*> below;
  for (auto at = run.found.lower_bound(prefix);
       at != run.found.end() && at->first.compare(0, prefix.size(), prefix) == 0; ++at)
    below.push_back(&at->second);
  return below;
}

// Whether the folder is left empty once the planned removals are done.
bool Emptied(Planning& run, const Found& folder) {
  if (folder.Unexplored) return false;
  for (const Found* entry : Below(run, folder.Name))
    if (entry->Unexplored || (!entry->Folder && !run.removed.count(Key(run, entry->Name))))
      return false;
  return true;
}

// The folder and every folder below it go, deepest first, once emptied.
void RemoveFolder(Planning& run, const Found& folder) {
  if (!run.removed.insert(Key(run, folder.Name)).second) return;
  std::vector<const Found*> below = Below(run, folder.Name);
  // Deepest first: the map's order puts a folder before what it holds.
  for (auto entry = below.rbegin(); entry != below.rend(); ++entry)
    if ((*entry)->Folder && run.removed.insert(Key(run, (*entry)->Name)).second)
      run.plan.RemoveFolders.push_back((*entry)->Name);
  run.plan.RemoveFolders.push_back(folder.Name);
}

// A folder where the package needs a file goes when it holds only files of
// the program's, or nothing: an empty folder may be what a deployment cut
// short left behind, and loses nothing when it goes.
Status ClearFolder(Planning& run, const Found& folder) {
  std::vector<const Found*> below = Below(run, folder.Name);
  for (const Found* entry : below) {
    if (entry->Folder) continue;
    bool programs = false;
    Status status = IsProgramsUnchanged(run, entry, &programs);
    if (!status.ok()) return status;
    if (!programs)
      return InTheWay(run, folder.Name, "a folder holding the user's files stands where the "
                                         "package needs a file");
  }
  for (const Found* entry : below)
    if (!entry->Folder) Remove(run, *entry);
  if (!Emptied(run, folder))
    return InTheWay(run, folder.Name, "a folder that cannot be read to its end stands where "
                                      "the package needs a file");
  RemoveFolder(run, folder);
  return Status::Ok();
}

void Make(Planning& run, const std::u16string& folder) {
  if (run.made.insert(Key(run, folder)).second) run.plan.MakeFolders.push_back(folder);
}

// The folders that the member lies in: made where missing; a file of the
// program's in their place goes first.
Status PlanFolders(Planning& run, const std::u16string& name) {
  for (const std::u16string& folder : FoldersOf(name)) {
    run.needed.insert(Key(run, folder));
    const Found* there = FoundAt(run, folder);
    if (!there || run.removed.count(Key(run, folder))) {
      Make(run, folder);
      continue;
    }
    if (there->Link) return LinkInTheWay(run, folder);
    if (there->Folder) continue;
    bool programs = false;
    Status status = IsProgramsUnchanged(run, there, &programs);
    if (!status.ok()) return status;
    if (!programs)
      return InTheWay(run, folder, "a file of the user's stands where the package needs a folder");
    Remove(run, *there);
    Make(run, folder);
  }
  return Status::Ok();
}

void Take(Planning& run, const RecordedMember& member, const std::u16string& path) {
  run.taken.insert(Key(run, path));
  run.plan.Record.Members.push_back({path, member.Size, member.Crc});
}

void Write(Planning& run, const RecordedMember& member, const std::u16string& path,
           bool replace) {
  run.plan.Writes.push_back({member.Name, path, replace});
  Take(run, member, path);
}

// A name that holds the package's version already, or a file of the
// program's to replace, or nothing, or an empty file (a write cut short:
// nothing of anyone's is lost): then the member is written there, and
// *done is true. A file of the user's or a folder leaves *done false.
Status PlanPlace(Planning& run, const RecordedMember& member, const std::u16string& path,
                 bool* done) {
  *done = true;
  const Found* there = FoundAt(run, path);
  if (!there || run.removed.count(Key(run, path))) {
    Write(run, member, path, false);
    return Status::Ok();
  }
  *done = false;
  if (there->Folder) return Status::Ok();
  bool same = false;
  Status status = Holds(run, there, member, &same);
  if (status.ok() && !same) status = IsProgramsUnchanged(run, there, done);
  if (!status.ok()) return status;
  if (same) {
    Take(run, member, path);
    *done = true;
  } else if (*done || there->Size == 0) {
    *done = true;
    Write(run, member, path, true);
  }
  return Status::Ok();
}

// What becomes of a member's name where a file stands that is neither the
// package's version nor the program's unchanged one: the user (or the
// viewer) changed it, or the slot has no record to tell. As dpkg decides
// for its configuration files: kept when the package did not change the
// member, kept with the new version beside when both changed it. Program
// files are the package's alone and are replaced whatever the slot holds:
// a kept old viewer would run on every launch after the record vouched for
// the new one.
enum class Choice { kKeep, kKeepWithNewBeside, kReplace };

// [the member is a program file][the package changed the member]; a slot
// without a record cannot tell, and counts it as changed.
constexpr Choice kChoiceForChangedFile[2][2] = {
    /* configuration and data */ {Choice::kKeep, Choice::kKeepWithNewBeside},
    /* program files */ {Choice::kReplace, Choice::kReplace},
};

bool PackageChanged(Planning& run, const RecordedMember& member) {
  auto before = run.recorded.find(Key(run, member.Name));
  return before == run.recorded.end() || before->second->Size != member.Size ||
         before->second->Crc != member.Crc;
}

Status PlanMember(Planning& run, const RecordedMember& member) {
  Status status = PlanFolders(run, member.Name);
  if (!status.ok()) return status;
  const Found* there = FoundAt(run, member.Name);
  if (there && there->Link) return LinkInTheWay(run, member.Name);
  if (there && there->Folder) {
    status = ClearFolder(run, *there);
    if (!status.ok()) return status;
  }
  bool done = false;
  status = PlanPlace(run, member, member.Name, &done);
  if (!status.ok() || done) return status;
  bool program = run.programs.count(Key(run, member.Name)) != 0;
  switch (kChoiceForChangedFile[program][PackageChanged(run, member)]) {
    case Choice::kReplace:
      Write(run, member, member.Name, true);
      return Status::Ok();
    case Choice::kKeep:
      // The record keeps what the program once placed, so that a later
      // package that changes the member is told apart.
      Take(run, member, member.Name);
      return Status::Ok();
    case Choice::kKeepWithNewBeside:
      break;
  }
  std::u16string beside = member.Name + kNewVersionSuffix;
  if (run.members.count(Key(run, beside))) return Status::Ok();
  return PlanPlace(run, member, beside, &done);
}

// What the record names and the package no longer needs goes when nobody
// changed it, and the folders that this empties go with it.
Status PlanRemovals(Planning& run) {
  if (!run.kept) return Status::Ok();
  for (const RecordedMember& entry : run.kept->Members) {
    if (run.taken.count(Key(run, entry.Name))) continue;
    const Found* there = FoundAt(run, entry.Name);
    bool programs = false;
    Status status = IsProgramsUnchanged(run, there, &programs);
    if (!status.ok()) return status;
    if (programs) Remove(run, *there);
  }
  std::vector<std::u16string> emptied;
  for (const std::u16string& file : std::vector<std::u16string>(run.plan.RemoveFiles))
    for (const std::u16string& folder : FoldersOf(file)) emptied.push_back(folder);
  // Deepest first, so that a folder is looked at after those inside it.
  std::sort(emptied.begin(), emptied.end(), [](const std::u16string& a, const std::u16string& b) {
    return std::count(a.begin(), a.end(), u'\\') > std::count(b.begin(), b.end(), u'\\');
  });
  for (const std::u16string& folder : emptied) {
    const Found* there = FoundAt(run, folder);
    std::u16string key = Key(run, folder);
    if (there && there->Folder && !run.removed.count(key) && !run.needed.count(key) &&
        Emptied(run, *there))
      RemoveFolder(run, *there);
  }
  return Status::Ok();
}

// What a deployment cut short leaves, the package written beside as an
// archive and members' partial files, is the program's own and goes.
void PlanLeftovers(Planning& run, const PackageRecord& package) {
  std::vector<std::u16string> names = {kPackageArchiveName};
  for (const RecordedMember& member : package.Members) {
    names.push_back(member.Name + kPartSuffix);
    names.push_back(member.Name + kNewVersionSuffix + kPartSuffix);
  }
  for (const std::u16string& name : names) {
    const Found* there = FoundAt(run, name);
    if (there && !there->Folder && !there->Link) Remove(run, *there);
  }
}

}  // namespace

Status PlanDeployment(Env& env, const std::u16string& folder, const PackageRecord& package,
                      const std::set<std::u16string>& programFiles, const PackageRecord* kept,
                      DeploymentPlan* plan) {
  *plan = DeploymentPlan();
  plan->Record.Digest = package.Digest;
  std::set<std::u16string> programs;
  for (const std::u16string& name : programFiles) programs.insert(env.FileNameKey(name));
  Planning run{env, folder, *plan, kept, programs};
  for (const RecordedMember& member : package.Members) run.members[Key(run, member.Name)] = &member;
  if (kept)
    for (const RecordedMember& entry : kept->Members) run.recorded[Key(run, entry.Name)] = &entry;
  Status status = ReadLevel(run, u"", 1);
  if (status.ok()) PlanLeftovers(run, package);
  for (size_t i = 0; status.ok() && i < package.Members.size(); ++i)
    status = PlanMember(run, package.Members[i]);
  if (status.ok()) status = PlanRemovals(run);
  if (!status.ok()) *plan = DeploymentPlan();
  return status.Within("plan deployment");
}

}  // namespace tcv
