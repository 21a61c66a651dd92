// The members of a ZIP archive held in memory, as its central directory
// lists them: names, sizes and CRC-32s without unpacking anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Status.h"

namespace tcv {

struct DirectoryEntry {
  std::string Name;  // the bytes as stored, "/" separators
  bool NameIsUtf8 = false;  // marked UTF-8, or plain ASCII
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint32_t Crc = 0;
  uint32_t CompressedSize = 0;
  uint32_t Size = 0;
  uint32_t LocalHeader = 0;
  uint32_t UnixMode = 0;  // 0 when the archive was not made on a Unix
};

// Every entry of the directory in its order. Fails when the end record or a
// directory entry cannot be read.
Status ReadPackageDirectory(const unsigned char* archive, size_t size,
                            std::vector<DirectoryEntry>* entries);

// The bytes of the directory and the end record: what every member is, in
// a few kilobytes. Empty when there is none.
std::string PackageDirectoryBytes(const unsigned char* archive, size_t size);

}  // namespace tcv
