#include "package/PackageDirectory.h"

#include <algorithm>
#include <functional>

namespace tcv {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLongestComment = 0xFFFF;
constexpr uint16_t kUtf8Name = 1 << 11;
constexpr unsigned kMadeOnUnix = 3;


// The end record is the last thing in the archive but its comment.
bool FindEnd(const Bytes& bytes, size_t* end) {
  if (bytes.size < kEndSize) return false;
  size_t lowest = bytes.size - kEndSize - std::min(bytes.size - kEndSize, kLongestComment);
  for (size_t at = bytes.size - kEndSize + 1; at-- > lowest;) {
    if (bytes.U32(at) == kEndSignature) {
      *end = at;
      return true;
    }
  }
  return false;
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

Status Unreadable(const std::string& text) {
  return Status::Error(ErrorKind::kBadData, "read package directory", u"", 0, text);
}

}  // namespace

Status VisitPackageDirectory(const unsigned char* archive, size_t size,
                             const std::function<bool(DirectoryEntry&)>& visit) {
  Bytes bytes{archive, size};
  size_t end = 0;
  if (!FindEnd(bytes, &end)) return Unreadable("no end record");
  size_t count = bytes.U16(end + 10);
  size_t at = bytes.U32(end + 16);
  for (size_t i = 0; i < count; ++i) {
    if (!bytes.Has(at, kCentralSize) || bytes.U32(at) != kCentralSignature)
      return Unreadable("a directory entry is damaged");
    size_t nameLength = bytes.U16(at + 28);
    size_t rest = nameLength + bytes.U16(at + 30) + bytes.U16(at + 32);
    if (!bytes.Has(at + kCentralSize, rest)) return Unreadable("a directory entry runs past the end");
    DirectoryEntry entry;
    entry.Name.assign(reinterpret_cast<const char*>(archive) + at + kCentralSize, nameLength);
    entry.Flags = bytes.U16(at + 8);
    entry.NameIsUtf8 = (entry.Flags & kUtf8Name) != 0 || IsAscii(entry.Name);
    entry.Method = bytes.U16(at + 10);
    entry.Crc = bytes.U32(at + 16);
    entry.CompressedSize = bytes.U32(at + 20);
    entry.Size = bytes.U32(at + 24);
    entry.LocalHeader = bytes.U32(at + 42);
    if (bytes.data[at + 5] == kMadeOnUnix) entry.UnixMode = bytes.U32(at + 38) >> 16;
    if (!visit(entry)) return Status::Ok();
    at += kCentralSize + rest;
  }
  return Status::Ok();
}

Status ReadPackageDirectory(const unsigned char* archive, size_t size,
                            std::vector<DirectoryEntry>* entries) {
  entries->clear();
  Status status = VisitPackageDirectory(archive, size, [&](DirectoryEntry& entry) {
    entries->push_back(std::move(entry));
    return true;
  });
  if (!status.ok()) entries->clear();
  return status;
}

std::string PackageDirectoryBytes(const unsigned char* archive, size_t size) {
  Bytes bytes{archive, size};
  size_t end = 0;
  if (!FindEnd(bytes, &end)) return {};
  size_t start = bytes.U32(end + 16);
  if (start > end) return {};
  return std::string(reinterpret_cast<const char*>(archive) + start, size - start);
}

}  // namespace tcv
