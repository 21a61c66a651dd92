/*
 * Checks reading the first bytes of one member from a ZIP archive held in memory. The tests build
 * archives with MakeZip, spoil some of them, and pass them through HeadOf to ReadMemberHead. A
 * success must give exactly the bytes the member begins with; a failure with a stated cause must
 * also name the member and leave the output empty. The last test reads the package embedded in the
 * program instead of a made one.
 */
#include "package/MemberHead.h"

#include <gtest/gtest.h>

#include "package/ViewerPackage.h"
#include "platform/platform.h"
#include "tests/package/ZipMaker.h"
#include "tests/support/StatusAssert.h"

namespace tcv {
namespace {

using test::MakeZip;
using test::ZipMember;

// Over 70000 bytes long, so the heads asked of it, 4096 bytes at the longest, end well inside the
// member.
const std::string kProgram = "MZ\x90\x00\x03" + std::string(70000, 'x');

// Passes the length along with the data, so zero bytes inside an archive do not end it.
Status HeadOf(const std::string& zip, const std::u16string& name, size_t count,
              std::string* head) {
  return ReadMemberHead(reinterpret_cast<const unsigned char*>(zip.data()), zip.size(), name,
                        count, head);
}

struct HeadCase {
  const char* what;
  std::vector<ZipMember> members;
  std::u16string name;
  // An upper limit, not a demand: a member of one byte asked for two gives one byte and still
  // succeeds.
  size_t count;
  std::string head;
};

class MemberHeadCases : public testing::TestWithParam<HeadCase> {};

TEST_P(MemberHeadCases, GivesTheFirstBytesAsUnpacked) {
  const HeadCase& c = GetParam();
  // Not empty beforehand, so the case of the empty member passes only if the old text is cleared.
  std::string head = "left over";
  EXPECT_TRUE(test::IsOk(HeadOf(MakeZip(c.members), c.name, c.count, &head))) << c.what;
  EXPECT_EQ(head, c.head) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Members, MemberHeadCases,
    testing::Values(
        HeadCase{"deflated, behind others",
                 {{"tessra.xml", "<x/>"}, {"Data/", ""}, {"viewer.exe", kProgram}},
                 u"viewer.exe", 2, "MZ"},
        HeadCase{"stored", {{"viewer.exe", kProgram, false}}, u"viewer.exe", 3,
                 std::string("MZ\x90", 3)},
        HeadCase{"with a data descriptor", {{"viewer.exe", kProgram, true, 0, true}},
                 u"viewer.exe", 2, "MZ"},
        HeadCase{"in a folder, named with either separator",
                 {{"bin/viewer.exe", kProgram}}, u"bin\\viewer.exe", 2, "MZ"},
        HeadCase{"shorter than asked", {{"viewer.exe", "M"}}, u"viewer.exe", 2, "M"},
        HeadCase{"empty", {{"viewer.exe", "", false}}, u"viewer.exe", 2, ""},
        HeadCase{"a page, behind a UTF-8 name in the C locale",
                 {{"Справка.txt", "help", true, 0, false, true}, {"viewer.exe", kProgram}},
                 u"viewer.exe", 4096, kProgram.substr(0, 4096)}));

// A directory that cannot be read is a damaged package, not a package
// without its viewer: the log must say which.
TEST(MemberHead, AMissingMemberOrNoArchiveFailsWithItsCause) {
  std::string zip = MakeZip({{"other.exe", kProgram}});
  std::string noEntry = zip;
  // Spoils the first byte of the entry's signature. The end record stays intact, so reading gets
  // as far as the entry and fails there with a cause of its own.
  noEntry[zip.find("PK\x01\x02")] = 'Q';
  struct Case {
    const char* what;
    std::string archive;
    ErrorKind kind;
    const char* text;
  };
  const Case cases[] = {
      {"member missing", zip, ErrorKind::kNotFound, "no such member in the package's directory"},
      {"no archive", kProgram, ErrorKind::kBadData, "no end record"},
      {"nothing", "", ErrorKind::kBadData, "no end record"},
      {"directory entry damaged", noEntry, ErrorKind::kBadData, "a directory entry is damaged"},
  };
  for (const Case& c : cases) {
    std::string head = "left over";
    Status status = HeadOf(c.archive, u"viewer.exe", 2, &head);
    EXPECT_TRUE(test::FailsWith(c.kind, status)) << c.what;
    EXPECT_EQ(c.text, status.text()) << c.what;
    // The path is the member asked for, even where there is no archive to look in.
    EXPECT_EQ(u"viewer.exe", status.path()) << c.what;
    EXPECT_EQ(head, "") << c.what;
  }
}

TEST(MemberHead, DamagedDataOrADirectoryPointingAwayIsAFailure) {
  std::string head;
  std::string zip = MakeZip({{"viewer.exe", kProgram}});
  // The deflated data begins after the 30-byte local header and the name.
  std::string broken = zip;
  // The name has 10 characters, so bytes 40 to 47 are overwritten. The first 0xff sets both block
  // type bits of the deflate stream, a type the format reserves, so unpacking fails at once.
  for (size_t i = 30 + 10; i < 30 + 10 + 8; ++i) broken[i] = '\xff';
  EXPECT_FALSE(HeadOf(broken, u"viewer.exe", 2, &head).ok());
  // Every size and offset is checked against the end: an archive cut short
  // behind its directory leaves the local header out of reach.
  std::string cut = zip.substr(zip.size() - 200);
  EXPECT_FALSE(HeadOf(cut, u"viewer.exe", 2, &head).ok());
}

TEST(MemberHead, TheEmbeddedViewerBeginsAsAProgramOfItsKind) {
  std::string head;
  // Four bytes cover either kind of program: the Windows mark takes two, the ELF mark four.
  ASSERT_TRUE(test::IsOk(ReadMemberHead(ViewerPackageStart(), ViewerPackageLength(),
                                        u"TessraGPS_multi.exe", 4, &head)));
  ASSERT_EQ(head.size(), 4u);
  // The stand-in is built for the program's own system; a real viewer is a
  // Windows program.
  EXPECT_TRUE(head.compare(0, 2, "MZ") == 0 || head == "\x7f" "ELF") << head;
}

}  // namespace
}  // namespace tcv
