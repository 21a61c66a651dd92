// The record the program is built around: made by the entry at start,
// zeroed, and filled as the run goes on.
#pragma once

#include <string>

namespace tcv {

struct ProgramState {
  std::u16string CachePath;
  int ProbeFailed = 0;
  std::u16string VersionText;
};

// "версия " followed by the project's version number.
std::u16string MakeVersionText();

}  // namespace tcv
