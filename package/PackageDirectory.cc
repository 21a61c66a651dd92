/*
 * Reads a ZIP archive's central directory straight from memory, without unpacking members. The end
 * record is searched for from the back of the archive; it gives the directory's offset and entry
 * count, and the entries are then walked one after another, each handed to a visitor that can stop
 * the walk. The full listing is this walk with a visitor that collects, while the raw directory
 * bytes need only the end record. Nothing is shared between calls, and damage comes back as
 * kBadData or, for the raw bytes, as an empty string.
 */
#include "package/PackageDirectory.h"

#include <algorithm>
#include <functional>

namespace tcv {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
// The comment's length is a 16-bit field, which bounds how far back the end record can lie.
constexpr size_t kLongestComment = 0xFFFF;
constexpr uint16_t kUtf8Name = 1 << 11;
constexpr unsigned kMadeOnUnix = 3;
constexpr unsigned kMadeOnDos = 0;
constexpr uint32_t kDosFolderAttribute = 0x10;

bool IsSignature(const Bytes& bytes, size_t at, uint32_t signature) {
  uint32_t value = 0;
  return bytes.U32(at, &value) && value == signature;
}

// The end record is the last thing in the archive but its comment.
bool FindEnd(const Bytes& bytes, size_t* end) {
  if (bytes.size < kEndSize) return false;
  // The inner min keeps the subtraction from wrapping in a short archive: with 100 bytes, 78 -
  // min(78, 65535) gives 0.
  size_t lowest = bytes.size - kEndSize - std::min(bytes.size - kEndSize, kLongestComment);
  // The comparison comes before the decrement, so the scan tries size - 22 first and lowest last,
  // and a lowest of 0 still ends it. The match nearest the archive's end wins.
  for (size_t at = bytes.size - kEndSize + 1; at-- > lowest;) {
    if (IsSignature(bytes, at, kEndSignature)) {
      *end = at;
      return true;
    }
  }
  return false;
}

// Where the directory begins and how many entries it lists, from the end
// record at end.
bool ReadEnd(const Bytes& bytes, size_t end, size_t* start, size_t* count) {
  uint16_t entries = 0;
  uint32_t offset = 0;
  if (!bytes.U16(end + 10, &entries) || !bytes.U32(end + 16, &offset)) return false;
  *count = entries;
  *start = offset;
  return true;
}

// The fixed part of the directory entry at at, and how many bytes of name,
// extra field and comment follow it.
bool ReadEntry(const Bytes& bytes, size_t at, DirectoryEntry* entry, size_t* nameLength,
               size_t* rest) {
  uint16_t name = 0, extra = 0, comment = 0;
  uint32_t external = 0;
  if (!IsSignature(bytes, at, kCentralSignature) || !bytes.Has(at + 5, 1) ||
      !bytes.U16(at + 8, &entry->Flags) || !bytes.U16(at + 10, &entry->Method) ||
      !bytes.U32(at + 16, &entry->Crc) || !bytes.U32(at + 20, &entry->CompressedSize) ||
      !bytes.U32(at + 24, &entry->Size) || !bytes.U16(at + 28, &name) ||
      !bytes.U16(at + 30, &extra) || !bytes.U16(at + 32, &comment) ||
      !bytes.U32(at + 38, &external) || !bytes.U32(at + 42, &entry->LocalHeader))
    return false;
  // The upper half holds the Unix mode: 0x81ED0000 gives 0x81ED, a regular file with permissions
  // 0755.
  if (bytes.data[at + 5] == kMadeOnUnix) entry->UnixMode = external >> 16;
  if (bytes.data[at + 5] == kMadeOnDos) entry->DosFolder = (external & kDosFolderAttribute) != 0;
  *nameLength = name;
  *rest = size_t{name} + extra + comment;
  return true;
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
  size_t end = 0, at = 0, count = 0;
  if (!FindEnd(bytes, &end)) return Unreadable("no end record");
  if (!ReadEnd(bytes, end, &at, &count)) return Unreadable("the end record is cut short");
  // The directory's bytes are what the package's digest is taken over.
  if (at > end) return Unreadable("the directory begins past the end record");
  for (size_t i = 0; i < count; ++i) {
    DirectoryEntry entry;
    size_t nameLength = 0, rest = 0;
    if (!bytes.Has(at, kCentralSize) || !ReadEntry(bytes, at, &entry, &nameLength, &rest))
      return Unreadable("a directory entry is damaged");
    // Must precede the copy of the name, which reads these bytes unchecked.
    if (!bytes.Has(at + kCentralSize, rest)) return Unreadable("a directory entry runs past the end");
    entry.Name.assign(reinterpret_cast<const char*>(archive) + at + kCentralSize, nameLength);
    // ASCII bytes mean the same in UTF-8, so such a name counts even without the flag.
    entry.NameIsUtf8 = (entry.Flags & kUtf8Name) != 0 || IsAscii(entry.Name);
    // Stopping early is a success, and later entries stay unchecked. The visitor may move the
    // entry away, since the step below uses only rest.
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
  // Entries collected before the damage are dropped, so a failure never leaves a partial list.
  if (!status.ok()) entries->clear();
  return status;
}

std::string PackageDirectoryBytes(const unsigned char* archive, size_t size) {
  Bytes bytes{archive, size};
  size_t end = 0, start = 0, count = 0;
  if (!FindEnd(bytes, &end) || !ReadEnd(bytes, end, &start, &count) || start > end) return {};
  // Runs to the archive's end, so the end record and its comment are included; the entries
  // themselves are not checked here.
  return std::string(reinterpret_cast<const char*>(archive) + start, size - start);
}

}  // namespace tcv
