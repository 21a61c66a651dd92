// Creates a folder path level by level.
#pragma once

#include <string>

namespace tcv {

// Creates every level of path that does not exist yet; the path may end in a
// separator. Levels that cannot be created are passed over. Always 0.
int MakeDirectoryPath(const std::u16string& path);

}  // namespace tcv
