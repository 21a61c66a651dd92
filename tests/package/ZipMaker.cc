/*
 * Builds zip archives in memory, including odd ones that ordinary tools would not write. Each
 * member is packed once, and the result goes into its local header and data and into its central
 * directory entry, which is collected apart. The directory can only be appended after the last
 * member, because it stores where each local header begins. Names, flags and attributes are
 * written as given, without any check.
 */
#include "tests/package/ZipMaker.h"

#include <zlib.h>

namespace tcv::test {
namespace {

constexpr uint16_t kDosTime = 0;
// The year counts from 1980 in the upper seven bits, so 44 is 2024; month and day follow in four
// and five bits.
constexpr uint16_t kDosDate = (44 << 9) | (1 << 5) | 1;  // 2024-01-01
constexpr uint32_t kFolderMode = 040755;
constexpr uint32_t kFileMode = 0100644;

// Zip numbers have the low byte first: 0x1234 is written as 34 12.
void Put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<uint16_t>(value >> 16));
}

std::string RawDeflate(const std::string& data) {
  z_stream stream = {};
  // Negative window bits ask zlib for a bare deflate stream without its own header and checksum,
  // as a zip member needs it.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // With room for the worst case, a single deflate call with Z_FINISH completes the stream.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Goes by the name alone; a member that is a folder only by its attributes is packed like a file.
bool IsFolder(const ZipMember& member) {
  return !member.Name.empty() && member.Name.back() == '/';
}

struct Packed {
  uint16_t Method;
  uint32_t Crc;
  std::string Bytes;
  uint32_t External;
};

Packed Pack(const ZipMember& member) {
  bool folder = IsFolder(member);
  bool deflate = member.Deflate && !folder;
  uint32_t mode = member.UnixMode ? member.UnixMode : folder ? kFolderMode : kFileMode;
  Packed packed;
  packed.Method = deflate ? 8 : 0;
  // Taken over the data before compression, since a reader checks what it has unpacked.
  packed.Crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(member.Data.data()),
            static_cast<uInt>(member.Data.size())));
  packed.Bytes = deflate ? RawDeflate(member.Data) : member.Data;
  // The Unix mode sits in the upper half: a plain file gives 0x81A40000, a folder 0x41ED0010.
  // MS-DOS attributes, where given, replace both halves.
  packed.External = member.DosAttributes ? member.DosAttributes
                                         : (mode << 16) | (folder ? 0x10 : 0);
  return packed;
}

// The local header of a member with a data descriptor leaves CRC and sizes 0.
void PutCommonFields(std::string& out, const ZipMember& member, const Packed& packed,
                     bool local) {
  bool deferred = local && member.Descriptor;
  // Both kinds of header share these 26 bytes; with its signature in front, a local header has 30
  // before the name.
  Put16(out, 20);  // version needed
  // Bit 3 announces a data descriptor, bit 11 a name in UTF-8. Both headers carry the same flags.
  Put16(out, static_cast<uint16_t>((member.Descriptor ? 0x08 : 0) | (member.Utf8 ? 0x800 : 0)));
  Put16(out, packed.Method);
  Put16(out, kDosTime);
  Put16(out, kDosDate);
  Put32(out, deferred ? 0 : packed.Crc);
  Put32(out, deferred ? 0 : static_cast<uint32_t>(packed.Bytes.size()));
  Put32(out, deferred ? 0 : static_cast<uint32_t>(member.Data.size()));
  Put16(out, static_cast<uint16_t>(member.Name.size()));
  Put16(out, 0);  // extra field length
}

}  // namespace

std::string MakeZip(const std::vector<ZipMember>& members) {
  std::string archive, directory;
  for (const ZipMember& member : members) {
    Packed packed = Pack(member);
    // Taken before anything of this member is written, so it points at the signature.
    uint32_t offset = static_cast<uint32_t>(archive.size());
    Put32(archive, 0x04034b50);
    PutCommonFields(archive, member, packed, true);
    archive += member.Name;
    archive += packed.Bytes;
    // Follows the data directly and supplies the values that the local header left at 0.
    if (member.Descriptor) {
      Put32(archive, 0x08074b50);
      Put32(archive, packed.Crc);
      Put32(archive, static_cast<uint32_t>(packed.Bytes.size()));
      Put32(archive, static_cast<uint32_t>(member.Data.size()));
    }

    Put32(directory, 0x02014b50);
    // Made on Unix, so the mode counts, unless MS-DOS attributes are given.
    Put16(directory, static_cast<uint16_t>((member.DosAttributes ? 0 : 3 << 8) | 20));
    PutCommonFields(directory, member, packed, false);
    Put16(directory, 0);  // comment length
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, packed.External);
    Put32(directory, offset);
    directory += member.Name;
  }
  uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
  archive += directory;
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  // Entries on this disk and in total, the same in an archive of one part.
  Put16(archive, static_cast<uint16_t>(members.size()));
  Put16(archive, static_cast<uint16_t>(members.size()));
  Put32(archive, static_cast<uint32_t>(directory.size()));
  Put32(archive, directoryOffset);
  Put16(archive, 0);
  return archive;
}

// A link in a zip is a member whose mode says link (0120000) and whose data is the target path.
ZipMember LinkMember(const std::string& name, const std::string& target) {
  ZipMember member;
  member.Name = name;
  member.Data = target;
  member.Deflate = false;
  member.UnixMode = 0120777;
  return member;
}

}  // namespace tcv::test
