// Where a launch keeps its slots, its position memory and its failure log:
// beside the executable where that folder can be written (the portable
// layout), else in the user's own data folder. Decided once, at the start
// of a launch, and the same for every step of it.
#pragma once

#include <string>

#include "platform/Env.h"

namespace tcv {

struct ProgramHome {
  // The folder that holds the slot root, the position file and the log,
  // ending in a separator; empty when neither place can be written.
  std::u16string Folder;
  std::u16string SlotRoot;      // FindSlotRoot in Folder
  std::u16string LogPath;       // both named after the executable
  std::u16string PositionPath;
  // A position file left beside the executable when the home is the
  // user's: read for what it remembers, never written.
  std::u16string EarlierPositionPath;
  // Why neither the executable's folder nor the user's data folder can be
  // written, when they cannot.
  Status Refused;
};

// The portable home beside the executable unless its slot root (or, while
// there is none, the executable's folder) refuses new files for want of
// rights or because the medium is read-only; then the user's data folder
// (made when missing), unless userDataFolder is empty. Other failures
// (a full disk) keep the portable home: the launch meets them there and
// says so as it always has. Nothing is written beside the executable.
ProgramHome ChooseProgramHome(Env& env, const std::u16string& executablePath,
                              const std::u16string& userDataFolder);

}  // namespace tcv
