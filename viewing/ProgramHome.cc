#include "viewing/ProgramHome.h"

#include "files/FailureLog.h"
#include "files/Text.h"
#include "package/MakeDirectoryPath.h"
#include "viewing/DeploymentSlot.h"
#include "viewing/ViewPositionFile.h"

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
  std::u16string namesake = folder + FileNamePart(executablePath);
  home.Folder = folder;
  home.SlotRoot = FindSlotRoot(env, folder);
  home.LogPath = FailureLog::PathFor(namesake);
  home.PositionPath = ViewPositionFileFor(namesake, u"").Path;
  return home;
}

// Whether new files can be made where the slots would be: in the slot root
// when it exists, else in the folder that would hold it.
Status TestHome(Env& env, const ProgramHome& home) {
  return env.TestCanCreateIn(env.FileSize(home.SlotRoot) == -2 ? home.SlotRoot : home.Folder);
}

}  // namespace

ProgramHome ChooseProgramHome(Env& env, const std::u16string& executablePath,
                              const std::u16string& userDataFolder) {
  ProgramHome beside = HomeIn(env, FolderPart(executablePath), executablePath);
  Status portable = TestHome(env, beside);
  if (!CannotWrite(portable) || userDataFolder.empty()) return beside;

  Status user = MakeDirectoryPath(env, userDataFolder);
  ProgramHome home = HomeIn(env, userDataFolder, executablePath);
  if (user.ok()) user = TestHome(env, home);
  if (CannotWrite(user)) {
    ProgramHome nowhere;
    nowhere.Refused = Status::Error(user.kind(), "choose home", userDataFolder, 0,
                                    portable.ToString() + "; " + user.ToString());
    return nowhere;
  }
  if (env.FileSize(beside.PositionPath) >= 0) home.EarlierPositionPath = beside.PositionPath;
  return home;
}

}  // namespace tcv
