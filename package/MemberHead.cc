#include "package/MemberHead.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "package/PackageDirectory.h"
#include "platform/platform.h"

namespace tcv {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kLocalSize = 30;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kEncrypted = 1;


Status Damaged(const std::u16string& name, const std::string& text) {
  return Status::Error(ErrorKind::kBadData, "read package member", name, 0, text);
}

// Stored names compare as bytes, either separator matching either: no
// name is converted, however many members come first.
bool SameName(const std::string& stored, const std::string& wanted) {
  if (stored.size() != wanted.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i] == '\\' ? '/' : stored[i];
    if (c != wanted[i]) return false;
  }
  return true;
}

// Read on every launch: the entries are looked at one by one, never kept.
// A directory that cannot be read fails with its own cause, not as a
// missing member.
Status FindMember(const Bytes& bytes, const std::u16string& name, DirectoryEntry* member) {
  std::string wanted = Utf16ToUtf8(name);
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  bool found = false;
  Status read = VisitPackageDirectory(bytes.data, bytes.size, [&](DirectoryEntry& entry) {
    if (!SameName(entry.Name, wanted)) return true;
    *member = std::move(entry);
    found = true;
    return false;
  });
  if (!read.ok()) return Damaged(name, read.text());
  if (!found)
    return Status::Error(ErrorKind::kNotFound, "read package member", name, 0,
                         "no such member in the package's directory");
  return Status::Ok();
}

// Where the member's data begins: after its local header, name and extra
// field, which may differ from the directory's.
Status FindData(const Bytes& bytes, const std::u16string& name, const DirectoryEntry& member,
                size_t* data) {
  size_t local = member.LocalHeader;
  uint32_t signature = 0;
  uint16_t nameLength = 0, extraLength = 0;
  if (!bytes.U32(local, &signature) || signature != kLocalSignature ||
      !bytes.U16(local + 26, &nameLength) || !bytes.U16(local + 28, &extraLength))
    return Damaged(name, "no local header where the directory points");
  *data = local + kLocalSize + nameLength + extraLength;
  if (!bytes.Has(*data, member.CompressedSize)) return Damaged(name, "the data runs past the end");
  return Status::Ok();
}

// Inflates no further than count bytes of output.
bool InflateHead(const unsigned char* data, size_t size, size_t count, std::string* head) {
  z_stream stream = {};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  head->assign(count, '\0');
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(std::min<size_t>(size, UINT32_MAX));
  stream.next_out = reinterpret_cast<unsigned char*>(head->data());
  stream.avail_out = static_cast<uInt>(count);
  int result = Z_OK;
  while (stream.avail_out > 0 && result == Z_OK) result = inflate(&stream, Z_SYNC_FLUSH);
  head->resize(count - stream.avail_out);
  inflateEnd(&stream);
  return result == Z_OK || result == Z_STREAM_END;
}

}  // namespace

Status ReadMemberHead(const unsigned char* archive, size_t size, const std::u16string& name,
                      size_t count, std::string* head) {
  head->clear();
  Bytes bytes{archive, size};
  DirectoryEntry member;
  Status status = FindMember(bytes, name, &member);
  if (!status.ok()) return status;
  if (member.Flags & kEncrypted) return Damaged(name, "the member is encrypted");
  size_t data = 0;
  status = FindData(bytes, name, member, &data);
  if (!status.ok()) return status;
  const unsigned char* start = archive + data;
  if (member.Method == kStored) {
    head->assign(reinterpret_cast<const char*>(start), std::min<size_t>(count, member.CompressedSize));
    return Status::Ok();
  }
  if (member.Method != kDeflated) return Damaged(name, "neither stored nor deflated");
  if (!InflateHead(start, member.CompressedSize, count, head))
    return Damaged(name, "the deflated data is damaged");
  return Status::Ok();
}

}  // namespace tcv
