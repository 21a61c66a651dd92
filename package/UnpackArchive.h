// Unpacks a ZIP archive file into a folder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Env.h"

namespace tcv {

// Writes every member with data into target (a full path, with or without a
// final "\"), creating the members' sub-folders, and returns how many were
// written. Folder entries and empty files create nothing. A missing, empty
// or unreadable archive gives 0 and creates nothing. Members whose names
// would land outside target (absolute names, drive letters, ".."), and
// links, are refused and not counted. The first failure to open the archive
// or to write a member goes to *failure when it is given.
int32_t UnpackArchive(Env& env, const std::u16string& archivePath, const std::u16string& target,
                      Status* failure = nullptr);

}  // namespace tcv
