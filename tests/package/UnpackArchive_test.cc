#include "package/UnpackArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/platform.h"
#include "tests/package/ZipMaker.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::MakeZip;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;
using test::ZipMember;

using test::SystemPath;

std::set<std::string> NamesIn(const TempFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Utf8()))
    names.insert(entry.path().filename().string());
  return names;
}

ZipMember Stored(const std::string& name, const std::string& data) {
  return ZipMember{name, data, false};
}

// Laid out as the viewer package is: files at the root and in a folder tree,
// folder entries of their own, one of them without files, and an empty file.
std::vector<ZipMember> PackageLike() {
  return {
      {"TessraGPS_multi.exe", std::string(70000, 'x') + "end"},
      Stored("tessra.xml", "\xEF\xBB\xBF<conf>\r\n</conf>\r\n"),
      {"empty.txt", ""},
      {"Data/", ""},
      {"Data/Waypoints/", ""},
      {"Data/Waypoints/w.gpx", "<gpx/>"},
      {"Data/Tracks/", ""},
      Stored("Data/beep.wav", "RIFF"),
  };
}

class Unpack : public testing::Test {
 protected:
  std::u16string Archive(const std::vector<ZipMember>& members) {
    WriteBytes(SystemPath(folder_.Path(u"p.zip")), MakeZip(members));
    return folder_.Path(u"p.zip");
  }
  std::u16string Out(const std::u16string& name = u"") { return folder_.Path(u"out\\" + name); }
  std::string Bytes(const std::u16string& name) { return ReadBytes(SystemPath(Out(name))); }

  TempFolder folder_;
};

TEST_F(Unpack, WritesEveryMemberWithDataAndSkipsTheRest) {
  EXPECT_EQ(UnpackArchive(Archive(PackageLike()), Out()), 4);
  EXPECT_EQ(Bytes(u"TessraGPS_multi.exe"), std::string(70000, 'x') + "end");
  EXPECT_EQ(Bytes(u"tessra.xml"), "\xEF\xBB\xBF<conf>\r\n</conf>\r\n");
  EXPECT_EQ(Bytes(u"Data\\Waypoints\\w.gpx"), "<gpx/>");
  EXPECT_EQ(Bytes(u"Data\\beep.wav"), "RIFF");
  // Neither an empty file nor a folder without files comes into being.
  EXPECT_EQ(FileSize(Out(u"empty.txt")), -1);
  EXPECT_EQ(FileSize(Out(u"Data\\Tracks")), -1);
}

TEST_F(Unpack, TargetWithoutFinalSeparatorGivesTheSameResult) {
  std::u16string archive = Archive(PackageLike());
  std::u16string target = folder_.Path(u"out");
  EXPECT_EQ(UnpackArchive(archive, target), 4);
  EXPECT_EQ(Bytes(u"Data\\Waypoints\\w.gpx"), "<gpx/>");
}

TEST_F(Unpack, AMemberFailingItsChecksumIsDeletedAndNotCounted) {
  std::string zip = MakeZip({Stored("good.txt", "good data"), Stored("bad.txt", "bad data"),
                             {"after.txt", "after"}});
  zip[zip.find("bad data")] = 'B';
  WriteBytes(SystemPath(folder_.Path(u"p.zip")), zip);
  EXPECT_EQ(UnpackArchive(folder_.Path(u"p.zip"), Out()), 2);
  EXPECT_EQ(FileSize(Out(u"bad.txt")), -1);
  EXPECT_EQ(Bytes(u"good.txt"), "good data");
  EXPECT_EQ(Bytes(u"after.txt"), "after");
}

TEST_F(Unpack, ACutArchiveEndsTheListingAfterTheMembersWritten) {
  std::string zip = MakeZip({Stored("first.txt", "first"), Stored("second.txt", "second")});
  zip.resize(zip.find("second.txt") - 10);  // inside the second local header
  WriteBytes(SystemPath(folder_.Path(u"p.zip")), zip);
  EXPECT_EQ(UnpackArchive(folder_.Path(u"p.zip"), Out()), 1);
  EXPECT_EQ(Bytes(u"first.txt"), "first");
}

struct NoArchiveCase {
  const char* what;
  std::u16string archive;  // below the temporary folder
  const char* bytes;       // written there unless null
};

class NoArchive : public testing::TestWithParam<NoArchiveCase> {};

TEST_P(NoArchive, GivesZeroAndCreatesNothing) {
  TempFolder folder;
  const NoArchiveCase& c = GetParam();
  if (c.bytes) WriteBytes(SystemPath(folder.Path(c.archive)), c.bytes);
  std::filesystem::create_directory(folder.Utf8(u"a folder"));
  std::set<std::string> before = NamesIn(folder);
  EXPECT_EQ(UnpackArchive(folder.Path(c.archive), folder.Path(u"out\\")), 0) << c.what;
  EXPECT_EQ(NamesIn(folder), before) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Archives, NoArchive,
    testing::Values(NoArchiveCase{"missing", u"missing.zip", nullptr},
                    NoArchiveCase{"a folder", u"a folder", nullptr},
                    NoArchiveCase{"empty file", u"empty.zip", ""},
                    NoArchiveCase{"empty name", u"", nullptr},
                    NoArchiveCase{"not a zip", u"text.zip", "just some text, no archive"}));

struct EscapeCase {
  const char* what;
  ZipMember member;
};

class Escape : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, IsRefusedAndTheRestIsUnpacked) {
  TempFolder folder;
  const EscapeCase& c = GetParam();
  WriteBytes(SystemPath(folder.Path(u"p.zip")),
             MakeZip({c.member, {"inside/ok.txt", "ok"}}));
  EXPECT_EQ(UnpackArchive(folder.Path(u"p.zip"), folder.Path(u"deep\\out\\")), 1) << c.what;
  EXPECT_EQ(ReadBytes(SystemPath(folder.Path(u"deep\\out\\inside\\ok.txt"))), "ok");
  // Only the archive and the target's own tree exist.
  EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"p.zip", "deep"})) << c.what;
  std::set<std::string> deep;
  for (const auto& e : std::filesystem::directory_iterator(folder.Utf8(u"deep")))
    deep.insert(e.path().filename().string());
  EXPECT_EQ(deep, std::set<std::string>{"out"}) << c.what;
  EXPECT_FALSE(test::Exists(u"/evil-from-test"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, Escape,
    testing::Values(EscapeCase{"parent", {"../evil", "x"}},
                    EscapeCase{"parent of parent", {"../../evil", "x"}},
                    EscapeCase{"climbing in the middle", {"a/../../evil", "x"}},
                    EscapeCase{"backslash parent", {"..\\..\\evil", "x"}},
                    EscapeCase{"parent with trailing blank", {".. /.. /evil", "x"}},
                    EscapeCase{"three dots", {".../evil", "x"}},
                    EscapeCase{"absolute", {"/evil-from-test", "x"}},
                    EscapeCase{"absolute backslash", {"\\evil-from-test", "x"}},
                    EscapeCase{"drive letter", {"C:/evil", "x"}},
                    EscapeCase{"drive relative", {"C:evil", "x"}},
                    EscapeCase{"symbolic link", test::LinkMember("link", "../..")}));

TEST_F(Unpack, MembersWithDataDescriptorsAreUnpacked) {
  // Streaming writers put sizes and CRC behind the data; only the central
  // directory tells the sizes in advance.
  ZipMember deflated{"a.txt", std::string(5000, 'a')};
  deflated.Descriptor = true;
  ZipMember empty{"empty.txt", ""};
  empty.Descriptor = true;
  ZipMember corrupt = Stored("sub/bad.txt", "bad data");
  corrupt.Descriptor = true;
  std::string zip = MakeZip({deflated, empty, corrupt});
  zip[zip.find("bad data")] = 'B';
  WriteBytes(SystemPath(folder_.Path(u"p.zip")), zip);
  EXPECT_EQ(UnpackArchive(folder_.Path(u"p.zip"), Out()), 1);
  EXPECT_EQ(Bytes(u"a.txt"), std::string(5000, 'a'));
  EXPECT_EQ(FileSize(Out(u"empty.txt")), -1);
  EXPECT_EQ(FileSize(Out(u"sub\\bad.txt")), -1);
}

TEST_F(Unpack, OverAnExistingDeploymentReplacesMembersAndKeepsOtherFiles) {
  std::u16string archive = Archive(PackageLike());
  UnpackArchive(archive, Out());
  WriteBytes(SystemPath(Out(u"tessra.xml")), "changed by the viewer, and longer than before");
  WriteBytes(SystemPath(Out(u"Data\\mine.txt")), "the user's own");
  EXPECT_EQ(UnpackArchive(archive, Out()), 4);
  EXPECT_EQ(Bytes(u"tessra.xml"), "\xEF\xBB\xBF<conf>\r\n</conf>\r\n");
  EXPECT_EQ(Bytes(u"Data\\mine.txt"), "the user's own");
}

TEST_F(Unpack, TheArchiveMayLieInTheTargetItself) {
  std::string zip = MakeZip(PackageLike());
  std::filesystem::create_directory(folder_.Utf8(u"out"));
  WriteBytes(SystemPath(Out(u"p.zip")), zip);
  EXPECT_EQ(UnpackArchive(Out(u"p.zip"), Out()), 4);
  EXPECT_EQ(Bytes(u"p.zip"), zip);
}

TEST_F(Unpack, AMemberHeldByAnotherProgramKeepsItsContent) {
  std::u16string archive = Archive(PackageLike());
  std::filesystem::create_directory(folder_.Utf8(u"out"));
  WriteBytes(SystemPath(Out(u"tessra.xml")), "held");
  auto held = OpenFile(Out(u"tessra.xml"), kAccessRead, FileCreation::kOpenExisting, kShareNone);
  ASSERT_TRUE(held);
  EXPECT_EQ(UnpackArchive(archive, Out()), 3);
  held.reset();
  EXPECT_EQ(Bytes(u"tessra.xml"), "held");
}

}  // namespace
}  // namespace tcv
