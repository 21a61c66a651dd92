// The first bytes of one member of a ZIP archive held in memory, found
// through the central directory and unpacked no further than asked: enough
// to tell what kind of file a member is on every run, without unpacking the
// archive: cheaper than libarchive reading the package in memory
// (docs/performance.md, "The look at the package's viewer").
#pragma once

#include <cstddef>
#include <string>

#include "platform/Status.h"

namespace tcv {

// The first count bytes of the member named name ("\" or "/" separators)
// into *head; fewer when the member is shorter. Fails when the archive's
// directory cannot be read, the member is missing, encrypted or neither
// stored nor deflated, or its data is damaged.
Status ReadMemberHead(const unsigned char* archive, size_t size, const std::u16string& name,
                      size_t count, std::string* head);

}  // namespace tcv
