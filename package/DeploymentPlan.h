// What a deployment of the viewer package into a folder will do, decided
// from the package, the folder's record and what the folder holds, before
// anything is written. An empty folder and one deployed from another
// package are planned alike.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "package/PackageRecord.h"
#include "platform/Env.h"

namespace tcv {

// The new version of a file that is the user's now goes beside it.
inline constexpr char16_t kNewVersionSuffix[] = u".new";

// One file to write: the bytes of the package's member at Path (the
// member's own name, or it with kNewVersionSuffix).
struct PlannedWrite {
  std::u16string Member;
  std::u16string Path;
  bool Replace = false;  // a file of the program's is there and goes
};

// Paths are relative to the folder, "\" between levels.
struct DeploymentPlan {
  std::vector<std::u16string> RemoveFiles;    // the program's, unchanged
  std::vector<std::u16string> RemoveFolders;  // emptied by those, deepest first
  std::vector<std::u16string> MakeFolders;    // parents first
  std::vector<PlannedWrite> Writes;           // in the package's order
  // What the folder holds of the program's once the plan is carried out:
  // the package's members and new versions beside, as placed or found
  // identical to the package.
  PackageRecord Record;

  bool ChangesNothing() const {
    return RemoveFiles.empty() && RemoveFolders.empty() && MakeFolders.empty() && Writes.empty();
  }
};

// Plans the deployment of package into folder. kept is the folder's record
// when it has one that can be trusted, else null. A file is the program's
// when the record names it as it is now, or it is identical to what the
// package has there; an empty file at a member's name holds nothing and is
// written over. Any other file at a member's name was changed by the user
// (or the viewer), and one table decides (see kChoiceForChangedFile in the
// source and docs/upgrades.md): a program file (programFiles, record
// names) is the package's and is replaced; configuration and data stay, and
// the new version is written beside as "<name>.new" when the package changed
// the member (unless a file of the user's has that name too, or a member
// does). The program's files that the package no longer has go, and so do
// the folders that this leaves empty. Where the package needs a folder and
// a file of the user's stands, or the reverse, the plan fails with kExists
// before anything is written; a file or folder of the program's in such a
// place goes first. Names compare by the system's rule (Env::FileNameKey).
Status PlanDeployment(Env& env, const std::u16string& folder, const PackageRecord& package,
                      const std::set<std::u16string>& programFiles, const PackageRecord* kept,
                      DeploymentPlan* plan);

}  // namespace tcv
