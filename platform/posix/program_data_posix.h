// Copying this program's own read-only data from its file, in the kernel.
// No Windows twin: Windows writes the data from memory (no figure asked for
// more there).
#pragma once

#include <cstddef>

namespace tcv {

// Copies as much of the count bytes at data as it can to the file position
// of toFd straight from the executable's file, and tells how many: none when
// data is not part of the executable's read-only image or the file system
// cannot copy between the two files. The caller writes the rest.
size_t CopyProgramData(int toFd, const void* data, size_t count);

}  // namespace tcv
