// The members of a ZIP archive held in memory, as its central directory
// lists them: names, sizes and CRC-32s without unpacking anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Status.h"

namespace tcv {

// An archive's bytes in memory, every read checked against their end;
// numbers are little-endian, as ZIP stores them. A number that would run
// past the end gives false and leaves *value as it was.
struct Bytes {
  const unsigned char* data;
  size_t size;

  bool Has(size_t at, size_t count) const { return at <= size && count <= size - at; }
  bool U16(size_t at, uint16_t* value) const {
    if (!Has(at, 2)) return false;
    *value = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
    return true;
  }
  bool U32(size_t at, uint32_t* value) const {
    if (!Has(at, 4)) return false;
    *value = static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
             static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    return true;
  }
};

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
  // Made on MS-DOS with the folder attribute: unpacking makes a folder of
  // it, whatever its name.
  bool DosFolder = false;
};

// Hands each entry of the directory to visit in its order, until visit
// returns false. Fails when the end record or an entry before that point
// cannot be read.
Status VisitPackageDirectory(const unsigned char* archive, size_t size,
                             const std::function<bool(DirectoryEntry&)>& visit);

// Every entry of the directory in its order. Fails when the end record or a
// directory entry cannot be read.
Status ReadPackageDirectory(const unsigned char* archive, size_t size,
                            std::vector<DirectoryEntry>* entries);

// The bytes of the directory and the end record: what every member is, in
// a few kilobytes. Empty when there is none.
std::string PackageDirectoryBytes(const unsigned char* archive, size_t size);

}  // namespace tcv
