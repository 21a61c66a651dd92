/*
 * Runs UnpackArchive on archives written to a temporary folder and checks three results together:
 * the returned count, the status and what lies on disk afterwards. The count covers members newly
 * written, while files that already exist and members without data are passed over without a
 * failure. A member that is refused or damaged sets the status but does not keep later members
 * from being unpacked. Where a program name is given as the last argument, that member appears
 * only once the others have succeeded. An archive that was read is gone afterwards, so a test that
 * unpacks twice has to write it again.
 */
#include "package/UnpackArchive.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <set>

#include "platform/platform.h"
#include "tests/package/ZipMaker.h"
#include "tests/support/SimulatedError.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::FailsWith;
using test::IsOk;
using test::MakeZip;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;
using test::ZipMember;

using test::SystemPath;

// Looks at direct children only, so a folder such as Data counts as one name whatever it holds.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

std::set<std::string> NamesIn(const TempFolder& folder) { return NamesIn(folder.Utf8()); }

// Without compression the data stands in the archive as it is, so a test can find it there and
// change a byte.
ZipMember Stored(const std::string& name, const std::string& data) {
  return ZipMember{name, data, false};
}

// Laid out as the viewer package is: files at the root and in a folder tree,
// folder entries of their own, one of them without files, and an empty file.
std::vector<ZipMember> PackageLike() {
  // Four of these eight entries have data: the program, tessra.xml, w.gpx and beep.wav. The counts
  // expected below rest on that.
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

const std::u16string kProgram = u"TessraGPS_multi.exe";

// Gives each test its own temporary folder, with the archive p.zip beside the target folder out.
class Unpack : public testing::Test {
 protected:
  // Uses the same path each time, so a later call puts a new archive in the place of the earlier
  // one.
  std::u16string Archive(const std::vector<ZipMember>& members) {
    WriteBytes(SystemPath(folder_.Path(u"p.zip")), MakeZip(members));
    return folder_.Path(u"p.zip");
  }
  // Without a name this is the target itself, ending in a separator.
  std::u16string Out(const std::u16string& name = u"") { return folder_.Path(u"out\\" + name); }
  std::string Bytes(const std::u16string& name) { return ReadBytes(SystemPath(Out(name))); }

  TempFolder folder_;
};

TEST_F(Unpack, WritesEveryMemberWithDataAndSkipsTheRest) {
  // Starts as an error, so an OK status afterwards shows that the call resets it.
  Status failure = SimulatedError(ErrorKind::kOther, "before", u"");
  EXPECT_EQ(UnpackArchive(SystemEnv(), Archive(PackageLike()), Out(), &failure), 4);
  EXPECT_TRUE(IsOk(failure));
  EXPECT_EQ(Bytes(u"TessraGPS_multi.exe"), std::string(70000, 'x') + "end");
  EXPECT_EQ(Bytes(u"tessra.xml"), "\xEF\xBB\xBF<conf>\r\n</conf>\r\n");
  EXPECT_EQ(Bytes(u"Data\\Waypoints\\w.gpx"), "<gpx/>");
  EXPECT_EQ(Bytes(u"Data\\beep.wav"), "RIFF");
  // Neither an empty file nor a folder without files comes into being.
  EXPECT_EQ(SystemEnv().FileSize(Out(u"empty.txt")), -1);
  EXPECT_EQ(SystemEnv().FileSize(Out(u"Data\\Tracks")), -1);
}

TEST_F(Unpack, TargetWithoutFinalSeparatorGivesTheSameResult) {
  std::u16string archive = Archive(PackageLike());
  // Plain joining would turn this into outData\Waypoints\w.gpx beside the target, so the unpacker
  // has to supply the separator.
  std::u16string target = folder_.Path(u"out");
  EXPECT_EQ(UnpackArchive(SystemEnv(), archive, target), 4);
  EXPECT_EQ(Bytes(u"Data\\Waypoints\\w.gpx"), "<gpx/>");
}

TEST_F(Unpack, AMemberFailingItsChecksumIsDeletedAndNotCounted) {
  std::string zip = MakeZip({Stored("good.txt", "good data"), Stored("bad.txt", "bad data"),
                             {"after.txt", "after"}});
  // The headers keep the CRC of the unchanged text, so the member now fails its check. The search
  // skips the name bad.txt, because that has no blank after "bad".
  zip[zip.find("bad data")] = 'B';
  WriteBytes(SystemPath(folder_.Path(u"p.zip")), zip);
  Status failure;
  // The members before and after the damaged one both count.
  EXPECT_EQ(UnpackArchive(SystemEnv(), folder_.Path(u"p.zip"), Out(), &failure), 2);
  EXPECT_TRUE(FailsWith(ErrorKind::kBadData, failure));
  // Finding the name at position 0 is a prefix test, so the path may go on after the member's
  // name.
  EXPECT_EQ(failure.path().rfind(Out(u"bad.txt"), 0), 0u) << "names the member";
  EXPECT_EQ(SystemEnv().FileSize(Out(u"bad.txt")), -1);
  // Nothing of it is left under another name either.
  EXPECT_EQ(NamesIn(folder_.Utf8(u"out")), (std::set<std::string>{"good.txt", "after.txt"}));
  EXPECT_EQ(Bytes(u"good.txt"), "good data");
  EXPECT_EQ(Bytes(u"after.txt"), "after");
}

TEST_F(Unpack, ACutArchiveIsAFailureNotAnEnd) {
  std::string zip = MakeZip({Stored("first.txt", "first"), Stored("second.txt", "second"),
                             {"TessraGPS_multi.exe", "program"}});
  // A local header has 30 bytes before the name, so this leaves 20 of them. The central directory
  // stood at the end and is cut off as well.
  zip.resize(zip.find("second.txt") - 10);  // inside the second local header
  WriteBytes(SystemPath(folder_.Path(u"p.zip")), zip);
  Status failure;
  // Only first.txt is complete. It stays, but the program is withheld because the archive did not
  // end properly.
  EXPECT_EQ(UnpackArchive(SystemEnv(), folder_.Path(u"p.zip"), Out(), &failure, kProgram), 1);
  EXPECT_TRUE(FailsWith(ErrorKind::kBadData, failure));
  EXPECT_FALSE(failure.text().empty()) << "the reader's own words";
  EXPECT_EQ(Bytes(u"first.txt"), "first");
  EXPECT_EQ(SystemEnv().FileSize(Out(kProgram)), -1);
}

// Names are read by the archive's own rule, whatever the locale: the
// program never sets one, so it runs in the C locale, as these tests do.
struct NameCase {
  // Printed when a case fails.
  const char* what;
  std::vector<ZipMember> members;
  std::u16string written;  // the odd member's name on disk; empty: a failure
};

class MemberNames : public testing::TestWithParam<NameCase> {
 protected:
  void SetUp() override {
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer leads to.
    saved_ = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
  }
  void TearDown() override { setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

TEST_P(MemberNames, AreReadByTheirFlagOrTheFailureSaysWhy) {
  const NameCase& c = GetParam();
  TempFolder folder;
  WriteBytes(SystemPath(folder.Path(u"p.zip")), MakeZip(c.members));
  std::u16string out = folder.Path(u"out\\");
  Status failure;
  int32_t count = UnpackArchive(SystemEnv(), folder.Path(u"p.zip"), out, &failure, kProgram);
  // A name that cannot be read must also hold back the program, even in the case where the program
  // comes earlier in the archive.
  if (c.written.empty()) {
    EXPECT_TRUE(FailsWith(ErrorKind::kBadData, failure)) << c.what;
    EXPECT_FALSE(failure.text().empty()) << c.what;
    EXPECT_EQ(SystemEnv().FileSize(out + kProgram), -1) << c.what << ": the slot is not whole";
    return;
  }
  EXPECT_TRUE(IsOk(failure)) << c.what << ": " << failure.ToString();
  // Each of these cases has three members with data, so the count has to be 3.
  EXPECT_EQ(count, static_cast<int32_t>(c.members.size())) << c.what;
  EXPECT_EQ(ReadBytes(SystemPath(out + c.written)), "odd") << c.what;
  EXPECT_EQ(ReadBytes(SystemPath(out + u"after.txt")), "after") << c.what;
  EXPECT_EQ(ReadBytes(SystemPath(out + kProgram)), "program") << c.what;
}

// The content "odd" is what the test looks for under the expected name. The flag is set apart from
// the bytes, so the two can contradict each other.
ZipMember Named(const std::string& name, bool utf8) {
  ZipMember member{name, "odd"};
  member.Utf8 = utf8;
  return member;
}

// The test compares the contents of this member and the next literally, so they have to change
// together.
const ZipMember kViewer{"TessraGPS_multi.exe", "program"};
const ZipMember kAfter{"after.txt", "after"};

// In code page 437 the bytes 80, 81 and E1 are Ç, ü and ß. FF never occurs in UTF-8, and D0 opens
// a two-byte sequence that the following dot cannot complete. The flagged names are tried before
// and after the viewer, since the order of members must not matter.
INSTANTIATE_TEST_SUITE_P(
    Encodings, MemberNames,
    testing::Values(
        NameCase{"UTF-8 flagged, before the viewer",
                 {Named("Справка.txt", true), kViewer, kAfter}, u"Справка.txt"},
        NameCase{"UTF-8 flagged, after the viewer",
                 {kViewer, Named("Справка.txt", true), kAfter}, u"Справка.txt"},
        NameCase{"UTF-8 flagged in a folder",
                 {kViewer, Named("Звуки/сигнал.wav", true), kAfter}, u"Звуки\\сигнал.wav"},
        NameCase{"code page 437 without the flag",
                 {kViewer, Named("\x80\x81\xE1.txt", false), kAfter}, u"Çüß.txt"},
        NameCase{"not UTF-8 despite the flag",
                 {kViewer, Named("\xFF\xFE.txt", true), kAfter}, u""},
        NameCase{"a cut UTF-8 sequence despite the flag",
                 {Named("\xD0.txt", true), kViewer, kAfter}, u""}));

struct NoArchiveCase {
  const char* what;
  std::u16string archive;  // below the temporary folder
  // An empty string still creates a file, of length 0, which is a case of its own.
  const char* bytes;       // written there unless null
  ErrorKind failure;
};

class NoArchive : public testing::TestWithParam<NoArchiveCase> {};

TEST_P(NoArchive, GivesZeroAndCreatesNothing) {
  TempFolder folder;
  const NoArchiveCase& c = GetParam();
  if (c.bytes) WriteBytes(SystemPath(folder.Path(c.archive)), c.bytes);
  // Made before the names are listed, so it is part of the state that must not change.
  std::filesystem::create_directory(folder.Utf8(u"a folder"));
  std::set<std::string> before = NamesIn(folder);
  Status failure;
  // The target does not exist yet, and the comparison of names below shows that a failing call
  // does not create it.
  EXPECT_EQ(UnpackArchive(SystemEnv(), folder.Path(c.archive), folder.Path(u"out\\"), &failure),
            0)
      << c.what;
  EXPECT_TRUE(FailsWith(c.failure, failure)) << c.what;
  // The file that is no zip is still there too: only an archive that could be read is removed.
  EXPECT_EQ(NamesIn(folder), before) << c.what;
}

// An empty file is reported like a missing one, while content that is no archive gives kBadData.
INSTANTIATE_TEST_SUITE_P(
    Archives, NoArchive,
    testing::Values(
        NoArchiveCase{"missing", u"missing.zip", nullptr, ErrorKind::kNotFound},
        NoArchiveCase{"a folder", u"a folder", nullptr, ErrorKind::kNotFound},
        NoArchiveCase{"empty file", u"empty.zip", "", ErrorKind::kNotFound},
        NoArchiveCase{"empty name", u"", nullptr, ErrorKind::kNotFound},
        NoArchiveCase{"not a zip", u"text.zip", "just some text, no archive", ErrorKind::kBadData}));

struct EscapeCase {
  const char* what;
  ZipMember member;
};

class Escape : public testing::TestWithParam<EscapeCase> {};

// The target lies two levels down so that a climbing name would land where the test looks:
// "../evil" would appear in deep, and "../../evil" in the temporary folder itself.
TEST_P(Escape, IsRefusedAsAFailureAndTheRestIsUnpacked) {
  TempFolder folder;
  const EscapeCase& c = GetParam();
  WriteBytes(SystemPath(folder.Path(u"p.zip")),
             MakeZip({c.member, {"inside/ok.txt", "ok"}}));
  Status failure;
  // Only inside/ok.txt counts. It comes after the refused member, so the unpacking did go on.
  EXPECT_EQ(UnpackArchive(SystemEnv(), folder.Path(u"p.zip"), folder.Path(u"deep\\out\\"), &failure),
            1)
      << c.what;
  EXPECT_FALSE(failure.ok()) << c.what << ": a package that cannot be whole says so";
  EXPECT_EQ(ReadBytes(SystemPath(folder.Path(u"deep\\out\\inside\\ok.txt"))), "ok");
  // Only the target's own tree exists.
  EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"deep"})) << c.what;
  std::set<std::string> deep;
  for (const auto& e : std::filesystem::directory_iterator(folder.Utf8(u"deep")))
    deep.insert(e.path().filename().string());
  EXPECT_EQ(deep, std::set<std::string>{"out"}) << c.what;
  // An absolute name would land outside the temporary folder, so it needs a check of its own.
  EXPECT_FALSE(test::Exists(u"/evil-from-test"));
}

// Windows drops blanks and dots at the end of a name, so ".. " or "..." could come to mean
// something else there. "C:evil" has no separator at all, yet is relative to the current folder of
// drive C. The link has a harmless name and has to be refused for its kind.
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
  // The local header now says 0 for the CRC and both sizes, though 5000 bytes of data follow.
  deflated.Descriptor = true;
  // Its zeros are the real sizes, so it has to be skipped as empty and not taken for a member with
  // sizes still to come.
  ZipMember empty{"empty.txt", ""};
  empty.Descriptor = true;
  ZipMember corrupt = Stored("sub/bad.txt", "bad data");
  corrupt.Descriptor = true;
  std::string zip = MakeZip({deflated, empty, corrupt});
  zip[zip.find("bad data")] = 'B';
  WriteBytes(SystemPath(folder_.Path(u"p.zip")), zip);
  // Only a.txt counts. The CRC behind the data is still compared, so the changed member is
  // dropped.
  EXPECT_EQ(UnpackArchive(SystemEnv(), folder_.Path(u"p.zip"), Out()), 1);
  EXPECT_EQ(Bytes(u"a.txt"), std::string(5000, 'a'));
  EXPECT_EQ(SystemEnv().FileSize(Out(u"empty.txt")), -1);
  EXPECT_EQ(SystemEnv().FileSize(Out(u"sub\\bad.txt")), -1);
}

// What a deployment holds may be the user's by now: unpacking again only
// puts back what is missing.
TEST_F(Unpack, OverAnExistingDeploymentCompletesWhatIsMissingAndWritesOverNothing) {
  std::u16string archive = Archive(PackageLike());
  ASSERT_EQ(UnpackArchive(SystemEnv(), archive, Out()), 4);
  // Another length and other bytes than the member's, so a full or a partial overwrite would show.
  WriteBytes(SystemPath(Out(u"tessra.xml")), "changed by the viewer, and longer than before");
  WriteBytes(SystemPath(Out(u"Data\\mine.txt")), "the user's own");
  std::filesystem::remove(SystemPath(Out(u"Data\\beep.wav")));
  // The first run removed the archive, so it is written again.
  archive = Archive(PackageLike());
  Status failure;
  // Only beep.wav was absent. The three other members with data are there and are not counted.
  EXPECT_EQ(UnpackArchive(SystemEnv(), archive, Out(), &failure), 1);
  EXPECT_TRUE(IsOk(failure));
  EXPECT_EQ(Bytes(u"Data\\beep.wav"), "RIFF");
  EXPECT_EQ(Bytes(u"tessra.xml"), "changed by the viewer, and longer than before");
  EXPECT_EQ(Bytes(u"Data\\mine.txt"), "the user's own");
  EXPECT_EQ(NamesIn(folder_.Utf8(u"out")),
            (std::set<std::string>{"TessraGPS_multi.exe", "tessra.xml", "Data"}));
}

// As a deployment has it: the archive in the target, gone once read.
TEST_F(Unpack, TheArchiveMayLieInTheTargetItselfAndIsGoneOnceRead) {
  // The archive goes into the target before any unpacking could create that folder.
  std::filesystem::create_directory(folder_.Utf8(u"out"));
  WriteBytes(SystemPath(Out(u"p.zip")), MakeZip(PackageLike()));
  EXPECT_EQ(UnpackArchive(SystemEnv(), Out(u"p.zip"), Out(), nullptr, kProgram), 4);
  // p.zip is not among the names, though it lay here when the call began.
  EXPECT_EQ(NamesIn(folder_.Utf8(u"out")),
            (std::set<std::string>{"TessraGPS_multi.exe", "tessra.xml", "Data"}));
}

TEST_F(Unpack, AMemberHeldByAnotherProgramKeepsItsContent) {
  std::u16string archive = Archive(PackageLike());
  std::filesystem::create_directory(folder_.Utf8(u"out"));
  WriteBytes(SystemPath(Out(u"tessra.xml")), "held");
  std::unique_ptr<File> held;
  // Open without sharing, the file can be neither replaced nor read by the unpacker, which must
  // get by without either.
  ASSERT_TRUE(IsOk(SystemEnv().OpenFile(Out(u"tessra.xml"), kAccessRead,
                                        FileCreation::kOpenExisting, kShareNone, &held)));
  Status failure;
  // The program, w.gpx and beep.wav are written, and the held member is left out of the count.
  EXPECT_EQ(UnpackArchive(SystemEnv(), archive, Out(), &failure), 3);
  EXPECT_TRUE(IsOk(failure)) << "an existing member is no failure";
  // Released before the content is read, since the open handle shares the file with nobody.
  held.reset();
  EXPECT_EQ(Bytes(u"tessra.xml"), "held");
}

TEST_F(Unpack, TheProgramArrivesRunnableWithTheRest) {
  Status failure;
  EXPECT_EQ(UnpackArchive(SystemEnv(), Archive(PackageLike()), Out(), &failure, kProgram), 4);
  EXPECT_TRUE(IsOk(failure));
  EXPECT_EQ(Bytes(kProgram), std::string(70000, 'x') + "end");
#ifndef _WIN32
  namespace fs = std::filesystem;
  // MakeZip's mode for a plain file, 0100644, has no execute bit, so the bit has to come from
  // unpacking the member as the program.
  EXPECT_NE(fs::status(SystemPath(Out(kProgram))).permissions() & fs::perms::owner_exec,
            fs::perms::none);
#endif
}

// The program's presence tells that the deployment is whole: while any
// other member is missing it stays away, and a later run completes both.
TEST_F(Unpack, TheProgramStaysAwayWhileAnotherMemberFails) {
  std::vector<ZipMember> members = PackageLike();
  // Placed last, long after the program, so the program cannot simply be put in place when its
  // turn comes.
  members.push_back(Stored("Data/bad.txt", "bad data"));
  std::string zip = MakeZip(members);
  zip[zip.find("bad data")] = 'B';
  WriteBytes(SystemPath(folder_.Path(u"p.zip")), zip);
  Status failure;
  // The count is tessra.xml, w.gpx and beep.wav; the program is intact in the archive but is
  // neither kept nor counted.
  EXPECT_EQ(UnpackArchive(SystemEnv(), folder_.Path(u"p.zip"), Out(), &failure, kProgram), 3);
  EXPECT_TRUE(FailsWith(ErrorKind::kBadData, failure));
  EXPECT_EQ(SystemEnv().FileSize(Out(kProgram)), -1);
  EXPECT_EQ(NamesIn(folder_.Utf8(u"out")), (std::set<std::string>{"tessra.xml", "Data"}));
  EXPECT_EQ(NamesIn(folder_.Utf8(u"out/Data")), (std::set<std::string>{"Waypoints", "beep.wav"}));

  // This archive has no bad member and the three others already exist, so the program alone is
  // written. The status still held the first run's error and has to be reset.
  EXPECT_EQ(UnpackArchive(SystemEnv(), Archive(PackageLike()), Out(), &failure, kProgram), 1);
  EXPECT_TRUE(IsOk(failure));
  EXPECT_EQ(Bytes(kProgram), std::string(70000, 'x') + "end");
}

}  // namespace
}  // namespace tcv
