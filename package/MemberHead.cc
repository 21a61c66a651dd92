#include "package/MemberHead.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "platform/platform.h"

namespace tcv {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kLongestComment = 0xFFFF;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kEncrypted = 1;

// The archive's bytes with every read checked against its end.
struct Bytes {
  const unsigned char* data;
  size_t size;

  bool Has(size_t at, size_t count) const { return at <= size && count <= size - at; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); }
  uint32_t U32(size_t at) const {
    return static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16;
  }
};

// A member as the central directory describes it.
struct Member {
  uint16_t Flags = 0;
  uint16_t Method = 0;
  size_t CompressedSize = 0;
  size_t LocalHeader = 0;
};

Status Damaged(const std::u16string& name, const std::string& text) {
  return Status::Error(ErrorKind::kIo, "read package member", name, 0, text);
}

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

// Stored names compare as bytes, either separator matching either: no
// name is converted, however many members come first.
bool SameName(const char* stored, size_t length, const std::string& wanted) {
  if (length != wanted.size()) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = stored[i] == '\\' ? '/' : stored[i];
    if (c != wanted[i]) return false;
  }
  return true;
}

bool FindMember(const Bytes& bytes, const std::string& wanted, Member* member) {
  size_t end = 0;
  if (!FindEnd(bytes, &end)) return false;
  size_t entries = bytes.U16(end + 10);
  size_t at = bytes.U32(end + 16);
  for (size_t i = 0; i < entries; ++i) {
    if (!bytes.Has(at, kCentralSize) || bytes.U32(at) != kCentralSignature) return false;
    size_t nameLength = bytes.U16(at + 28);
    size_t rest = nameLength + bytes.U16(at + 30) + bytes.U16(at + 32);
    if (!bytes.Has(at + kCentralSize, rest)) return false;
    if (SameName(reinterpret_cast<const char*>(bytes.data) + at + kCentralSize, nameLength,
                 wanted)) {
      member->Flags = bytes.U16(at + 8);
      member->Method = bytes.U16(at + 10);
      member->CompressedSize = bytes.U32(at + 20);
      member->LocalHeader = bytes.U32(at + 42);
      return true;
    }
    at += kCentralSize + rest;
  }
  return false;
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
  std::string wanted = Utf16ToUtf8(name);
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  Member member;
  if (!FindMember(bytes, wanted, &member))
    return Status::Error(ErrorKind::kNotFound, "read package member", name, 0,
                         "no such member in the package's directory");
  if (member.Flags & kEncrypted) return Damaged(name, "the member is encrypted");
  size_t local = member.LocalHeader;
  if (!bytes.Has(local, kLocalSize) || bytes.U32(local) != kLocalSignature)
    return Damaged(name, "no local header where the directory points");
  size_t data = local + kLocalSize + bytes.U16(local + 26) + bytes.U16(local + 28);
  if (!bytes.Has(data, member.CompressedSize)) return Damaged(name, "the data runs past the end");
  const unsigned char* start = archive + data;
  if (member.Method == kStored) {
    head->assign(reinterpret_cast<const char*>(start), std::min(count, member.CompressedSize));
    return Status::Ok();
  }
  if (member.Method != kDeflated) return Damaged(name, "neither stored nor deflated");
  if (!InflateHead(start, member.CompressedSize, count, head))
    return Damaged(name, "the deflated data is damaged");
  return Status::Ok();
}

}  // namespace tcv
