// Writes a memory block to a new file in one request: how the embedded
// package becomes an archive file on disk.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Env.h"

namespace tcv {

// Creates or replaces the file at path, held without sharing while it is
// written, and writes length bytes from block (as File::WriteProgramData,
// so that the package this program carries is copied in the kernel). Fails when the file cannot
// be created or not every byte was written; creates no folders. A created
// file stays in place whatever the result.
Status WriteBlockToFile(Env& env, const void* block, const std::u16string& path,
                        uint32_t length);

}  // namespace tcv
