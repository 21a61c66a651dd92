/*
 * Turns a package's directory into a list of members with a digest, writes that list as lines of
 * text closed by an MD5 check, and reads it back. RecordOfPackage filters and converts the
 * directory entries, PackageRecordText formats them, and WritePackageRecord stores the result.
 * Reading goes through IntactLines first, which verifies the frame and the check, and only then
 * ParseIntactLines looks at member lines. Writer and parser must change together, since a text
 * that differs in form is treated as damaged.
 */
#include "package/PackageRecord.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "files/WaitOutHolds.h"
#include "files/WholeFile.h"
#include "package/MemberName.h"
#include "package/PackageDirectory.h"
#include "platform/ascii.h"
#include "platform/platform.h"

namespace tcv {
namespace {

// Compared as a whole line, so changing it makes each record already written read as kBadData.
constexpr char kFirstLine[] = "TessraCacheView package record 1";
// The file type within a Unix mode, in octal: 0100644 gives 0100000, a regular file, while a
// link's 0120777 gives 0120000 and is left out.
constexpr uint32_t kTypeBits = 0170000;
constexpr uint32_t kRegularFile = 0100000;
constexpr size_t kDigestLength = 32;
constexpr size_t kBlockSize = 1 << 16;

// Capital digits are refused; Hex8 writes lower case, so a CRC it wrote passes.
bool IsHex(const std::string& text, size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Windows names ignore case: the record's name is taken in any case.
bool IsRecordName(const std::u16string& name) {
  return EqualIgnoringAsciiCase<char16_t>(name, kPackageRecordName);
}

// What unpacking writes, and one line of the record can name: no empty
// file, no folder. The build's package check refuses a package with a file
// left out here (tools/check_package.py).
bool IsRecordable(const DirectoryEntry& entry, const std::u16string& name) {
  if (entry.Size == 0 || entry.Name.empty() || entry.Name.back() == '/' || entry.DosFolder)
    return false;
  // Writers that give only the permission bits mean a plain file.
  uint32_t type = entry.UnixMode & kTypeBits;
  if (type != 0 && type != kRegularFile) return false;
  if (!entry.NameIsUtf8) return false;
  // A line break in the name would split its member line in two when the record is read back.
  if (entry.Name.find_first_of("\r\n") != std::string::npos) return false;
  return StaysInsideTarget(name) && !IsRecordName(name);
}

std::string Hex8(uint32_t value) {
  // Eight digits and the terminating null; zeros pad on the left, so 0xbeef becomes "0000beef",
  // the fixed width that ParseMemberLine demands.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

// "size crc name", the name in the archive's "/" form.
bool ParseMemberLine(const std::string& line, RecordedMember* member) {
  size_t first = line.find(' ');
  // At most 18 digits, which always fit int64_t, so the stoll below cannot throw for overflow.
  if (first == std::string::npos || first == 0 || first > 18) return false;
  size_t second = line.find(' ', first + 1);
  // Only the first two spaces separate fields, so a name may hold spaces itself; an empty name is
  // refused.
  if (second == std::string::npos || second + 1 >= line.size()) return false;
  std::string size = line.substr(0, first), crc = line.substr(first + 1, second - first - 1);
  // Digits only: stoll by itself would also take a sign or leading blanks, and stoul a "0x"
  // prefix.
  if (!std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      !IsHex(crc, 8))
    return false;
  member->Size = std::stoll(size);
  member->Crc = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
  member->Name = Utf8ToUtf16(line.substr(second + 1));
  std::replace(member->Name.begin(), member->Name.end(), u'/', u'\\');
  // The same limits as IsRecordable sets for size and place. The name is tested after its
  // separators became "\", the form in which it is joined to a folder.
  return member->Size > 0 && StaysInsideTarget(member->Name);
}

// The lines of a text whose last line is ended too.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    // Relies on the text ending in a line break, as IntactLines makes sure. Without one, end would
    // be npos, end + 1 would wrap to 0 and the loop would start over for ever.
    size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

Status Crc32OfFile(File& file, uint32_t* crc) {
  std::vector<unsigned char> block(kBlockSize);
  // zlib's starting value; each block then continues from the value before it, so the file is
  // never held in memory whole.
  uLong value = crc32(0L, Z_NULL, 0);
  for (;;) {
    size_t got = 0;
    Status status = file.Read(block.data(), block.size(), &got);
    if (!status.ok()) return status;
    if (got == 0) break;
    value = crc32(value, block.data(), static_cast<uInt>(got));
  }
  *crc = static_cast<uint32_t>(value);
  return Status::Ok();
}

// The digest of the archive's directory; empty, and no failure, when the
// archive has none.
Status DirectoryDigest(const unsigned char* archive, size_t size, std::string* digest) {
  digest->clear();
  std::string directory = PackageDirectoryBytes(archive, size);
  if (directory.empty()) return Status::Ok();
  return Md5Hex(directory.data(), directory.size(), digest);
}

}  // namespace

// A linear search by exact spelling, letter case and "\" separators included. The pointer leads
// into Members and holds only until that vector changes.
const RecordedMember* PackageRecord::Find(const std::u16string& name) const {
  for (const RecordedMember& member : Members)
    if (member.Name == name) return &member;
  return nullptr;
}

Status RecordOfPackage(const unsigned char* archive, size_t size, PackageRecord* record) {
  *record = PackageRecord();
  std::vector<DirectoryEntry> entries;
  Status status = ReadPackageDirectory(archive, size, &entries);
  if (!status.ok()) return status;
  status = DirectoryDigest(archive, size, &record->Digest);
  if (!status.ok()) return status;
  // Names already recorded. IsRecordable is asked before the insert, so an entry that is left out,
  // such as an empty file, does not take the name from a later entry with data.
  std::set<std::u16string> names;
  for (const DirectoryEntry& entry : entries) {
    RecordedMember member;
    member.Name = Utf8ToUtf16(entry.Name);
    std::replace(member.Name.begin(), member.Name.end(), u'/', u'\\');
    member.Size = entry.Size;
    member.Crc = entry.Crc;
    // Unpacking writes the first of two members of one name.
    if (IsRecordable(entry, member.Name) && names.insert(member.Name).second)
      record->Members.push_back(std::move(member));
  }
  return Status::Ok();
}

std::string PackageDigest(const unsigned char* archive, size_t size) {
  std::string digest;
  if (!DirectoryDigest(archive, size, &digest).ok()) digest.clear();
  return digest;
}

Status PackageRecordText(const PackageRecord& record, std::string* text) {
  *text = std::string(kFirstLine) + "\n";
  *text += "package " + record.Digest + "\n";
  for (const RecordedMember& member : record.Members) {
    std::string name = Utf16ToUtf8(member.Name);
    std::replace(name.begin(), name.end(), '\\', '/');
    *text += std::to_string(member.Size) + " " + Hex8(member.Crc) + " " + name + "\n";
  }
  // The closing check: a record cut short anywhere, or changed, does not
  // match it.
  std::string check;
  // Covers every byte up to and including the line break before the "end" line, the same range
  // that IntactLines hashes.
  Status status = Md5Hex(text->data(), text->size(), &check);
  if (!status.ok()) {
    text->clear();
    return status;
  }
  *text += "end " + check + "\n";
  return Status::Ok();
}

namespace {

// The record's lines when its first line, closing check and digest line
// hold; empty otherwise. Fails only when the check cannot be computed.
Status IntactLines(const std::string& text, std::vector<std::string>* lines) {
  lines->clear();
  if (text.empty() || text.back() != '\n') return Status::Ok();
  std::vector<std::string> all = Lines(text);
  // Heading, digest and closing check: a record without members has exactly these three lines.
  if (all.size() < 3 || all.front() != kFirstLine) return Status::Ok();
  const std::string& last = all.back();
  if (last.compare(0, 4, "end ") != 0) return Status::Ok();
  std::string check;
  // Leaves out the last line and its line break. With a 32-digit check that line is 36 characters,
  // so of a 200-byte text the first 163 bytes are hashed.
  Status status = Md5Hex(text.data(), text.size() - last.size() - 1, &check);
  if (!status.ok()) return status;
  if (last.substr(4) != check) return Status::Ok();
  if (all[1].compare(0, 8, "package ") != 0 || !IsHex(all[1].substr(8), kDigestLength))
    return Status::Ok();
  *lines = std::move(all);
  return Status::Ok();
}

// The record that intact lines give; false when a member line does not parse.
bool ParseIntactLines(const std::vector<std::string>& lines, PackageRecord* record) {
  // Filled apart from *record, so a bad member line leaves the caller's record untouched.
  PackageRecord parsed;
  parsed.Digest = lines[1].substr(8);
  // Starts after the heading and digest and stops before the closing check: of five lines, those
  // at 2 and 3 are members.
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    RecordedMember member;
    if (!ParseMemberLine(lines[i], &member)) return false;
    parsed.Members.push_back(std::move(member));
  }
  *record = std::move(parsed);
  return true;
}

// The name is appended directly, so slotFolder must end with its separator.
Status ReadRecordText(Env& env, const std::u16string& slotFolder, std::string* text) {
  return ReadWholeFile(env, slotFolder + kPackageRecordName, text);
}

Status Damaged(const std::u16string& slotFolder) {
  return Status::Error(ErrorKind::kBadData, "read package record", slotFolder + kPackageRecordName,
                       0, "the record is damaged or cut short");
}

// The intact lines of the record kept in slotFolder.
Status ReadIntactLines(Env& env, const std::u16string& slotFolder,
                       std::vector<std::string>* lines) {
  lines->clear();
  std::string text;
  Status status = ReadRecordText(env, slotFolder, &text);
  if (status.ok()) status = IntactLines(text, lines);
  if (!status.ok()) return status;
  // IntactLines reports a broken text as Ok with no lines; here that becomes kBadData, while a
  // failed read keeps its own kind.
  return lines->empty() ? Damaged(slotFolder) : Status::Ok();
}

}  // namespace

bool ParsePackageRecord(const std::string& text, PackageRecord* record) {
  *record = PackageRecord();
  std::vector<std::string> lines;
  return IntactLines(text, &lines).ok() && !lines.empty() && ParseIntactLines(lines, record);
}

// Member lines are covered by the check but not parsed here.
Status ReadPackageDigest(Env& env, const std::u16string& slotFolder, std::string* digest) {
  digest->clear();
  std::vector<std::string> lines;
  Status status = ReadIntactLines(env, slotFolder, &lines);
  if (!status.ok()) return status;
  *digest = lines[1].substr(8);
  return Status::Ok();
}

Status ReadPackageRecord(Env& env, const std::u16string& slotFolder, PackageRecord* record) {
  *record = PackageRecord();
  std::vector<std::string> lines;
  Status status = ReadIntactLines(env, slotFolder, &lines);
  if (!status.ok()) return status;
  if (!ParseIntactLines(lines, record)) return Damaged(slotFolder);
  return Status::Ok();
}

Status WritePackageRecord(Env& env, const std::u16string& slotFolder,
                          const PackageRecord& record) {
  // The text is complete before the file is touched, so a failed check leaves the old record as it
  // was.
  std::string text;
  Status status = PackageRecordText(record, &text);
  if (!status.ok()) return status;
  return ReplaceFileContent(env, slotFolder + kPackageRecordName, text);
}

Status FileIsMember(Env& env, const std::u16string& path, const RecordedMember& member,
                    bool* same) {
  *same = false;
  // A missing file gives -1 and a folder -2, which no recorded size, always above 0, can equal. A
  // different size also settles the answer without reading the file.
  if (env.FileSize(path) != member.Size) return Status::Ok();
  std::unique_ptr<File> file;
  Status status = WaitOutHolds(env, [&] {
    // Sharing only reads refuses writers while the CRC is being computed.
    return env.OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead, &file);
  });
  uint32_t crc = 0;
  if (status.ok()) status = Crc32OfFile(*file, &crc);
  if (!status.ok()) return status.Within("compare with package");
  *same = crc == member.Crc;
  return Status::Ok();
}

}  // namespace tcv
