// Creates a folder path level by level.
#pragma once

#include <string>

#include "platform/Env.h"

namespace tcv {

// Creates every level of path that does not exist yet, below the deepest
// one that does; the path may end in a separator. Ok when the whole path is
// a folder afterwards, else the failure of the first level that could not be
// made.
Status MakeDirectoryPath(Env& env, const std::u16string& path);

}  // namespace tcv
