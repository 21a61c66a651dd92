/*
 * Holds the record computed from a zip's bytes against the files that deploying the same bytes
 * puts on disk, then follows that record into text, into a slot and back out. MakeZip builds the
 * archives in memory, so the expected names and contents are known beforehand. An absent record
 * and a damaged one are told apart by the kind of the status, and a refused read must not leave
 * old results in its output.
 */
#include "package/PackageRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>

#include "package/Deployment.h"
#include "platform/platform.h"
#include "tests/package/ZipMaker.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

namespace fs = std::filesystem;
using test::FailsWith;
using test::IsOk;
using test::MakeZip;
using test::SystemPath;
using test::TempFolder;
using test::WriteBytes;
using test::ZipMember;

// A failure is reported but does not stop the test, so the caller may go on with an incomplete
// record.
PackageRecord RecordOf(const std::string& zip) {
  PackageRecord record;
  EXPECT_TRUE(IsOk(RecordOfPackage(reinterpret_cast<const unsigned char*>(zip.data()),
                                   zip.size(), &record)));
  return record;
}

// A set hides order and duplicates, so two members of one name look like one here.
std::set<std::u16string> Names(const PackageRecord& record) {
  std::set<std::u16string> names;
  for (const RecordedMember& member : record.Members) names.insert(member.Name);
  return names;
}

// Every file below folder, "\" separated.
std::set<std::u16string> FilesIn(const TempFolder& folder) {
  std::set<std::u16string> names;
  for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(folder.Utf8()))) {
    if (!entry.is_regular_file()) continue;
    // generic_string separates with "/" on each system, which leaves one kind of separator to
    // replace below.
    std::string name = fs::relative(entry.path(), fs::u8path(folder.Utf8())).generic_string();
    std::u16string wide = Utf8ToUtf16(name);
    for (char16_t& c : wide)
      if (c == u'/') c = u'\\';
    names.insert(wide);
  }
  return names;
}

// Laid out as the viewer package is, with what unpacking refuses or skips.
std::vector<ZipMember> Awkward() {
  // The last entry has no final slash, so only its MS-DOS attribute 0x10 marks it as a folder. The
  // second tessra.xml differs from the first in content and size.
  return {
      {"TessraGPS_multi.exe", std::string(70000, 'x') + "end"},
      {"tessra.xml", "\xEF\xBB\xBF<conf>\r\n</conf>\r\n", false},
      {"empty.txt", ""},
      {"Data/", ""},
      {"Data/Waypoints/w.gpx", "<gpx/>"},
      {"Data/Путевые точки.gpx", "<gpx>ru</gpx>"},  // not marked UTF-8
      {"Data/plain.txt", "permission bits only", true, 0644},
      {"../outside.txt", "climbs"},
      {"C:/drive.txt", "absolute"},
      test::LinkMember("link", "tessra.xml"),
      {"TessraCacheView.package", "would be the record"},
      {"tessra.xml", "a second member of one name"},
      {"Data/Folder by its attribute", "", false, 0, false, false, 0x10},
  };
}

TEST(PackageRecord, ListsExactlyWhatADeploymentWritesWithSizesAndCrcs) {
  std::string zip = MakeZip(Awkward());
  PackageRecord record = RecordOf(zip);
  TempFolder slot;
  bool wrote = false;
  ASSERT_TRUE(IsOk(DeployPackage(
      SystemEnv(), slot.Path(),
      {reinterpret_cast<const unsigned char*>(zip.data()), zip.size()}, u"TessraGPS_multi.exe",
      &wrote)));
  std::set<std::u16string> written = FilesIn(slot);
  written.erase(kPackageRecordName);  // the record's name is never a member's
  // A name not marked as UTF-8 is read in each system's own way: the record
  // cannot tell which file it would name, so it is left out, as are empty
  // files, links, folders and names that leave the folder; the build's
  // package check refuses a package with any of them.
  EXPECT_EQ(written, (std::set<std::u16string>{u"TessraGPS_multi.exe", u"tessra.xml",
                                                u"Data\\Waypoints\\w.gpx", u"Data\\plain.txt"}));
  // The literal list above fixes what is right, so record and deployment cannot pass by being
  // wrong in the same way.
  EXPECT_EQ(Names(record), written);
  // This also catches a second entry for tessra.xml, which the set of names would hide: the one
  // file on disk can match only one of the two contents.
  for (const RecordedMember& member : record.Members) {
    bool same = false;
    EXPECT_TRUE(IsOk(FileIsMember(SystemEnv(), slot.Path(member.Name), member, &same)));
    EXPECT_TRUE(same) << Utf16ToUtf8(member.Name);
  }
}

TEST(PackageRecord, ItsDigestChangesWithAnyMember) {
  std::vector<ZipMember> members = {{"a.txt", "one"}, {"b.txt", "two"}};
  std::string digest = RecordOf(MakeZip(members)).Digest;
  // MakeZip writes a fixed date and time, so equal members give equal bytes and the digest has to
  // repeat.
  EXPECT_EQ(RecordOf(MakeZip(members)).Digest, digest);
  // Still three bytes long, so the member's size cannot be what changes the digest.
  members[1].Data = "tww";
  EXPECT_NE(RecordOf(MakeZip(members)).Digest, digest);
  // Restored first, so that the added member is the only difference from the first archive.
  members[1].Data = "two";
  members.push_back({"c.txt", "three"});
  EXPECT_NE(RecordOf(MakeZip(members)).Digest, digest);
}

TEST(PackageRecord, ReadsBackItsOwnTextAndNothingCutOrChanged) {
  PackageRecord record = RecordOf(MakeZip(Awkward()));
  std::string text;
  ASSERT_TRUE(IsOk(PackageRecordText(record, &text)));
  PackageRecord back;
  ASSERT_TRUE(ParsePackageRecord(text, &back));
  EXPECT_EQ(back.Digest, record.Digest);
  EXPECT_EQ(back.Members, record.Members);
  // Starts with the empty text and stops one byte short of the whole, the only length that may be
  // read.
  for (size_t cut = 0; cut < text.size(); ++cut)
    EXPECT_FALSE(ParsePackageRecord(text.substr(0, cut), &back)) << "cut at " << cut;
  for (size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    // Flipping one bit always gives another byte, often a plausible one: '0' (0x30) becomes '4'
    // (0x34), still a digit, so checking the form alone would not notice.
    changed[at] = static_cast<char>(changed[at] ^ 0x04);
    EXPECT_FALSE(ParsePackageRecord(changed, &back)) << "changed at " << at;
    EXPECT_TRUE(back.Members.empty());
  }
}

// The digest alone, which a launch compares, reads as the whole record does.
TEST(PackageRecord, IsKeptInTheSlotAndADamagedOneIsNoRecord) {
  TempFolder slot;
  std::string zip = MakeZip(Awkward());
  PackageRecord record = RecordOf(zip), back;
  std::string digest;
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound, ReadPackageRecord(SystemEnv(), slot.Path(), &back)));
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound, ReadPackageDigest(SystemEnv(), slot.Path(), &digest)));
  ASSERT_TRUE(IsOk(WritePackageRecord(SystemEnv(), slot.Path(), record)));
  ASSERT_TRUE(IsOk(ReadPackageRecord(SystemEnv(), slot.Path(), &back)));
  EXPECT_EQ(back.Members, record.Members);
  ASSERT_TRUE(IsOk(ReadPackageDigest(SystemEnv(), slot.Path(), &digest)));
  EXPECT_EQ(digest, PackageDigest(reinterpret_cast<const unsigned char*>(zip.data()), zip.size()));
  EXPECT_EQ(digest, record.Digest);
  std::string text = test::ReadBytes(SystemPath(slot.Path(kPackageRecordName)));
  // Half the text leaves a file that exists but cannot be read as a record, hence kBadData and not
  // kNotFound.
  WriteBytes(SystemPath(slot.Path(kPackageRecordName)), text.substr(0, text.size() / 2));
  EXPECT_TRUE(FailsWith(ErrorKind::kBadData, ReadPackageRecord(SystemEnv(), slot.Path(), &back)));
  EXPECT_TRUE(FailsWith(ErrorKind::kBadData, ReadPackageDigest(SystemEnv(), slot.Path(), &digest)));
  // The earlier successful read had filled digest, so the failing one must have cleared it.
  EXPECT_TRUE(digest.empty());
}

TEST(PackageRecord, AFileIsTheMemberOnlyWithItsExactBytes) {
  TempFolder folder;
  // The checksum comes from a record of the same five bytes, so no CRC has to be written out here.
  RecordedMember member{u"m.txt", 5, RecordOf(MakeZip({{"m.txt", "hello"}})).Members[0].Crc};
  struct Case {
    const char* what;
    const char* bytes;  // null: no file
  };
  // "hellp" has the member's size and "hello!" starts with its bytes, so neither size nor
  // beginning is enough. A missing file is an answer of false, not an error.
  for (const Case& c : {Case{"the same bytes", "hello"}, Case{"same size, other bytes", "hellp"},
                        Case{"longer", "hello!"}, Case{"missing", nullptr}}) {
    if (c.bytes) WriteBytes(SystemPath(folder.Path(u"m.txt")), c.bytes);
    else std::filesystem::remove(SystemPath(folder.Path(u"m.txt")));
    // Starts true, so the cases that expect false prove that the call sets it.
    bool same = true;
    EXPECT_TRUE(IsOk(FileIsMember(SystemEnv(), folder.Path(u"m.txt"), member, &same))) << c.what;
    EXPECT_EQ(same, c.bytes && std::string(c.bytes) == "hello") << c.what;
  }
  // The loop's last case removed m.txt, which frees the name for a folder; keep "missing" last.
  fs::create_directory(SystemPath(folder.Path(u"m.txt")));
  bool same = true;
  EXPECT_TRUE(IsOk(FileIsMember(SystemEnv(), folder.Path(u"m.txt"), member, &same)));
  EXPECT_FALSE(same);
}

}  // namespace
}  // namespace tcv
