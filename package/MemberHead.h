// The first bytes of one member of a ZIP archive held in memory, read by the
// same archive reader that unpacks, and unpacked no further than asked:
// enough to tell what kind of file a member is, before anything is written.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Status.h"

namespace tcv {

// The first count bytes of the member named name ("\" or "/" separators)
// into *head; fewer when the member is shorter. Fails when the archive
// cannot be read up to that member, the member is missing, or its first
// bytes cannot be unpacked.
Status ReadMemberHead(const unsigned char* archive, size_t size, const std::u16string& name,
                      size_t count, std::string* head);

}  // namespace tcv
