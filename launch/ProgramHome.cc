#include "launch/ProgramHome.h"

#include "files/Text.h"
#include "package/MakeDirectoryPath.h"
#include "platform/ascii.h"
#include "slots/DeploymentSlot.h"
#include "slots/Ownership.h"

namespace tcv {
namespace {

// What only another place can mend: the right to write, or a medium that
// takes writes at all.
bool CannotWrite(const Status& status) {
  return status.kind() == ErrorKind::kAccessDenied || status.kind() == ErrorKind::kReadOnly;
}

// The home in folder, its files named after the executable wherever they
// are; nothing is tested or made.
ProgramHome HomeIn(Env& env, const std::u16string& folder, const std::u16string& executablePath) {
  ProgramHome home;
  std::u16string stem = folder + NameWithoutExtension(executablePath);
  home.Folder = folder;
  home.SlotRoot = FindSlotRoot(env, folder);
  home.LogPath = stem + u".log";
  home.PositionPath = stem + u"_ViewCache.ini";
  return home;
}

bool HasSlotRoot(Env& env, const ProgramHome& home) {
  return env.FileSize(home.SlotRoot) == -2 || env.IsLink(home.SlotRoot);
}

// Whether the home's folder, which holds the position file and the log,
// and its slot root when there is one, are this user's own.
Status TestHomeIsOwn(Env& env, const ProgramHome& home) {
  Status folder = TestOwnership(env, home.Folder);
  if (!folder.ok() || !HasSlotRoot(env, home)) return folder;
  return TestOwnership(env, home.SlotRoot);
}

// Whether new files can be made where the slots would be: in the slot root
// when it exists, else in the folder that would hold it.
Status TestHomeTakesFiles(Env& env, const ProgramHome& home) {
  return env.TestCanCreateIn(env.FileSize(home.SlotRoot) == -2 ? home.SlotRoot : home.Folder);
}

Status MakeUserDataFolder(Env& env, const std::u16string& folder) {
  if (env.FileSize(folder) == -2 || env.IsLink(folder)) return Status::Ok();
  std::u16string name = folder;
  while (!name.empty() && IsSeparator(name.back())) name.pop_back();
  Status parents = MakeDirectoryPath(env, FolderPart(name));
  if (!parents.ok()) return parents;
  Status made = env.CreatePrivateFolder(folder);
  // Another launch made it meanwhile: judged below like any other.
  return made.kind() == ErrorKind::kExists ? Status::Ok() : made;
}

// The installers place a file named after the program with the extension
// ".installed" beside it (TessraCacheView.installed); a copy without one is
// portable. The folder of an installed program is for programs, not data.
Status InstalledHere(Env& env, const std::u16string& executablePath) {
  std::u16string marker =
      FolderPart(executablePath) + NameWithoutExtension(executablePath) + u".installed";
  if (env.FileSize(marker) < 0) return Status::Ok();
  return Status::Error(ErrorKind::kAccessDenied, "choose home", marker, 0,
                       "an installed program keeps its data in the user's data folder");
}

ProgramHome Nowhere(ErrorKind kind, const std::u16string& folder, const std::string& why) {
  ProgramHome nowhere;
  nowhere.Refused = Status::Error(kind, "choose home", folder, 0, why);
  return nowhere;
}

}  // namespace

ProgramHome UserProgramHome(Env& env, const std::u16string& executablePath,
                            const std::u16string& userDataFolder, const Status& why) {
  if (userDataFolder.empty())
    return Nowhere(why.kind(), FolderPart(executablePath), why.ToString() + "; no user data folder");
  Status user = MakeUserDataFolder(env, userDataFolder);
  ProgramHome home = HomeIn(env, userDataFolder, executablePath);
  if (user.ok()) user = TestHomeIsOwn(env, home);
  if (user.ok()) user = TestHomeTakesFiles(env, home);
  if (user.kind() == ErrorKind::kUntrusted || CannotWrite(user))
    return Nowhere(user.kind(), userDataFolder, why.ToString() + "; " + user.ToString());
  home.Moved = why;
  return home;
}

ProgramHome ChooseProgramHome(Env& env, const std::u16string& executablePath,
                              const std::u16string& userDataFolder) {
  ProgramHome beside = HomeIn(env, FolderPart(executablePath), executablePath);
  beside.Portable = true;
  Status own = TestHomeIsOwn(env, beside);
  // Nothing of a folder that another account could change is read: its
  // position file may be a forgery.
  if (!own.ok()) return UserProgramHome(env, executablePath, userDataFolder, own);
  Status installed = InstalledHere(env, executablePath);
  Status portable = installed.ok() ? TestHomeTakesFiles(env, beside) : installed;
  if (installed.ok() && (!CannotWrite(portable) || userDataFolder.empty())) return beside;
  ProgramHome home = UserProgramHome(env, executablePath, userDataFolder, portable);
  if (home.Refused.ok() && env.FileSize(beside.PositionPath) >= 0)
    home.EarlierPositionPath = beside.PositionPath;
  return home;
}

}  // namespace tcv
