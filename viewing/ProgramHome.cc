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

// Whether new files can be made where the slots would be: in the slot root
// when it exists, else in the folder that would hold it.
Status TestHome(Env& env, const std::u16string& folder) {
  std::u16string root = FindSlotRoot(env, folder);
  return env.TestCanCreateIn(env.FileSize(root) == -2 ? root : folder);
}

ProgramHome HomeIn(Env& env, const std::u16string& folder, const std::u16string& executablePath) {
  ProgramHome home;
  // The files are named after the executable wherever they are.
  std::u16string namesake = folder + FileNamePart(executablePath);
  home.Folder = folder;
  home.SlotRoot = FindSlotRoot(env, folder);
  home.LogPath = FailureLog::PathFor(namesake);
  home.PositionPath = ViewPositionFileFor(namesake, u"").Path;
  return home;
}

}  // namespace

ProgramHome ChooseProgramHome(Env& env, const std::u16string& executablePath,
                              const std::u16string& userDataFolder) {
  std::u16string beside = FolderPart(executablePath);
  Status portable = TestHome(env, beside);
  if (!CannotWrite(portable) || userDataFolder.empty()) return HomeIn(env, beside, executablePath);

  Status user = MakeDirectoryPath(env, userDataFolder);
  if (user.ok()) user = TestHome(env, userDataFolder);
  if (CannotWrite(user)) {
    ProgramHome nowhere;
    nowhere.Refused = Status::Error(user.kind(), "choose home", userDataFolder, 0,
                                    portable.ToString() + "; " + user.ToString());
    return nowhere;
  }
  ProgramHome home = HomeIn(env, userDataFolder, executablePath);
  std::u16string earlier = HomeIn(env, beside, executablePath).PositionPath;
  if (env.FileSize(earlier) >= 0) home.EarlierPositionPath = earlier;
  return home;
}

}  // namespace tcv
