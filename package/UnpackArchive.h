// Unpacks a ZIP archive file into a folder.
#pragma once

#include <cstdint>
#include <string>

namespace tcv {

// Writes every member with data into target (a full path, with or without a
// final "\"), creating the members' sub-folders, and returns how many were
// written. Folder entries and empty files create nothing. A missing, empty
// or unreadable archive gives 0 and creates nothing. Members whose names
// would land outside target (absolute names, drive letters, ".."), and
// links, are refused and not counted.
int32_t UnpackArchive(const std::u16string& archivePath, const std::u16string& target);

}  // namespace tcv
