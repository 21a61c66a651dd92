// The record the program is built around: made by the entry at start,
// zeroed, and filled as the run goes on.
#pragma once

#include <cstdint>
#include <string>

namespace tcv {

struct ProgramState {
  std::u16string CachePath;
  int ProbeFailed = 0;
  int32_t TileLevel = 0;
  int32_t TileLayer = 0;
  int64_t TileColumn = 0;
  int64_t TileRow = 0;
  std::u16string ErrorText;
  std::u16string VersionText;
};

// "версия " followed by the project's version number.
std::u16string MakeVersionText();

}  // namespace tcv
