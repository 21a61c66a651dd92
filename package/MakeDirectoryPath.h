// Creates a folder path level by level.
#pragma once

#include <string>

#include "platform/Env.h"

namespace tcv {

// Creates every level of path that does not exist yet; the path may end in a
// separator. Levels that cannot be created are passed over, since most of
// them exist already; ok when the whole path is a folder afterwards, else
// the failure of its last level.
Status MakeDirectoryPath(Env& env, const std::u16string& path);

}  // namespace tcv
