// What a slot was deployed from: each member of the viewer package with its
// size and CRC-32 as the package carries them, and the package's own digest.
// A slot keeps it in a small UTF-8 text file, so that a later version of the
// program can tell the files it may replace from the ones the user changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Env.h"

namespace tcv {

// No member can take this name: the package's record leaves a member of
// that name out, in any letter case, so no deployment ever places one.
inline constexpr char16_t kPackageRecordName[] = u"TessraCacheView.package";

struct RecordedMember {
  std::u16string Name;  // "\" separators, relative to the slot
  int64_t Size = 0;
  uint32_t Crc = 0;

  bool operator==(const RecordedMember& other) const {
    return Name == other.Name && Size == other.Size && Crc == other.Crc;
  }
};

struct PackageRecord {
  std::string Digest;  // 32 hexadecimal digits
  std::vector<RecordedMember> Members;

  // The member of that name, or null.
  const RecordedMember* Find(const std::u16string& name) const;
};

// The record of a package held in memory: the members that unpacking
// writes (files with data under a name that stays in the slot), in
// archive order. The digest is that of the archive's directory, which names every
// member with its size and CRC-32: reading it costs a few kilobytes, not
// the package. Fails when the directory cannot be read or hashed.
Status RecordOfPackage(const unsigned char* archive, size_t size, PackageRecord* record);

// The digest that RecordOfPackage gives the package, without the members;
// empty when the directory cannot be read or hashed.
std::string PackageDigest(const unsigned char* archive, size_t size);

// The record as the text a slot keeps, and back. Writing fails when the
// closing check cannot be computed. A text that does not parse completely,
// its closing check included, gives false: a record cut short or damaged is
// no record.
Status PackageRecordText(const PackageRecord& record, std::string* text);
bool ParsePackageRecord(const std::string& text, PackageRecord* record);

// The record kept in slotFolder. Fails with kNotFound when there is none
// and kBadData when it does not parse.
Status ReadPackageRecord(Env& env, const std::u16string& slotFolder, PackageRecord* record);

// Only the digest of the record kept in slotFolder, its closing check
// passed: what a launch compares when the slot is most likely up to date.
// Fails as ReadPackageRecord does.
Status ReadPackageDigest(Env& env, const std::u16string& slotFolder, std::string* digest);

// Puts the record in place in slotFolder, replacing one there in one step.
Status WritePackageRecord(Env& env, const std::u16string& slotFolder, const PackageRecord& record);

// Whether the file at path holds exactly the member's bytes: same size and
// same CRC-32. False for a missing file or a folder; fails when the file
// cannot be read.
Status FileIsMember(Env& env, const std::u16string& path, const RecordedMember& member,
                    bool* same);

}  // namespace tcv
