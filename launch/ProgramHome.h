// Where a launch keeps its slots, its position memory and its failure log:
// beside the executable where that folder is this user's own and can be
// written (the portable layout), else, and always for an installed
// program, in the user's own data folder.
// Decided at the start of a launch; a launch that meets something of
// another account in the portable home moves to the user's folder once.
#pragma once

#include <string>

#include "platform/Env.h"

namespace tcv {

struct ProgramHome {
  // The folder that holds the slot root, the position file and the log,
  // ending in a separator; empty when no place will do.
  std::u16string Folder;
  std::u16string SlotRoot;      // FindSlotRoot in Folder
  std::u16string LogPath;       // both named after the executable
  std::u16string PositionPath;
  // A position file left beside the executable when the home is the
  // user's: read for what it remembers, never written. Only one in a
  // folder of this user's own is read.
  std::u16string EarlierPositionPath;
  // The home is beside the executable; the launch may still move.
  bool Portable = false;
  // Why the home is not beside the executable, when it is not.
  Status Moved;
  // Why no place will do, when none will: neither folder can be written,
  // or another account could change the user's own.
  Status Refused;
};

// The portable home beside the executable when that folder, and its slot
// root when there is one, are this user's own (slots/Ownership.h) and take
// new files, and no installer marked the program as installed (a file
// "<program name>.installed" beside it); else the user's data folder (made
// private when missing). Without a user data folder a portable program
// stays beside itself and an installed one has no home. A folder that
// cannot be written for want of rights or on a read-only medium moves the
// home; other failures (a full disk) keep it: the launch meets them there
// and says so as it always has. Nothing is written beside the executable.
ProgramHome ChooseProgramHome(Env& env, const std::u16string& executablePath,
                              const std::u16string& userDataFolder);

// The home in the user's data folder, for a launch that must leave the
// portable one (why, for the log). Its own folder is made private when
// missing and must pass the same rule.
ProgramHome UserProgramHome(Env& env, const std::u16string& executablePath,
                            const std::u16string& userDataFolder, const Status& why);

}  // namespace tcv
