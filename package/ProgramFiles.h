// Which members of the viewer package are programs: executables and
// libraries, told by their first bytes (a PE or an ELF image). A program
// file is the package's alone: an upgrade replaces it whatever the slot
// holds, while configuration and data keep the user's version.
#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "package/PackageRecord.h"

namespace tcv {

// The names ("\" separators, as the record has them) of the record's
// members that are programs. Fails when a member's first bytes cannot be
// read from the archive.
Status FindProgramFiles(const unsigned char* archive, size_t size, const PackageRecord& record,
                        std::set<std::u16string>* programs);

}  // namespace tcv
