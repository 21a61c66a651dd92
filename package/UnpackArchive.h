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
// links, are refused: not written, not counted, and a failure. A header or
// member data that cannot be read cleanly is a failure, never the end of
// the archive. The failure of the earliest member that failed goes to
// *failure when it is given.
//
// Nothing is ever written over: a member whose name exists in target
// already is left as it is and not counted, so unpacking again completes
// what is missing. Each member is written under a temporary name beside its
// place and renamed into place when complete. The member named
// programMember ("\" separators), when given, is made executable and put in
// place last, and only when every other member is in place and on the disk.
// The archive is deleted once it has been read.
int32_t UnpackArchive(Env& env, const std::u16string& archivePath, const std::u16string& target,
                      Status* failure = nullptr, const std::u16string& programMember = u"");

}  // namespace tcv
