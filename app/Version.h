// The program's version as the user reads it.
#pragma once

#include <string>

namespace tcv {

// "версия " followed by the project's version number.
std::u16string MakeVersionText();

}  // namespace tcv
