// Writes a memory block to a new file in one request: how the embedded
// package becomes an archive file on disk.
#pragma once

#include <cstdint>
#include <string>

namespace tcv {

// Creates or replaces the file at path, held without sharing while it is
// written, and writes length bytes from block. 1 when all bytes were
// written, 0 otherwise; creates no folders. A created file stays in place
// whatever the result.
int WriteBlockToFile(const void* block, const std::u16string& path, uint32_t length);

}  // namespace tcv
