// Where a launch keeps its slots, positions and log: beside the program
// where that can be written, else in the user's data folder.
#include "launch/ProgramHome.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/Text.h"
#include "tests/launch/ViewRunFixture.h"

namespace tcv {
namespace {

// Which folders refuse new files, and how.
struct HomeCase {
  const char* what;
  ErrorKind beside;            // kNone: the program's folder takes files
  bool slotRootExists;         // "!Tessra" is there already
  ErrorKind slotRoot;          // the slot root's own refusal, when it exists
  ErrorKind user;              // the user's data folder
  bool userFolderKnown;
  const char* expected;        // "beside", "user" or "nowhere"
};

constexpr ErrorKind kOk = ErrorKind::kNone;
constexpr ErrorKind kDenied = ErrorKind::kAccessDenied;
constexpr ErrorKind kReadOnly = ErrorKind::kReadOnly;
constexpr ErrorKind kFull = ErrorKind::kNoSpace;

class ChooseProgramHomeTest : public testing::TestWithParam<HomeCase> {
 protected:
  TempFolder program_, user_;
  test::FaultInjectionEnv env_{SystemEnv()};
};

TEST_P(ChooseProgramHomeTest, TakesTheFirstPlaceThatCanBeWritten) {
  const HomeCase& c = GetParam();
  std::u16string executable = program_.Path(u"TessraCacheView.exe");
  std::u16string userFolder = user_.Path(u"data\\TessraCacheView\\");
  if (c.slotRootExists) std::filesystem::create_directory(program_.Utf8(u"!Tessra"));
  if (c.beside != ErrorKind::kNone) env_.ProtectFolder(program_.Path(), c.beside);
  if (c.slotRoot != ErrorKind::kNone) env_.ProtectFolder(program_.Path(u"!Tessra"), c.slotRoot);
  if (c.user != ErrorKind::kNone) env_.ProtectFolder(user_.Path(), c.user);

  ProgramHome home = ChooseProgramHome(env_, executable, c.userFolderKnown ? userFolder : u"");

  std::string where = home.Folder == program_.Path() ? "beside"
                      : home.Folder == userFolder    ? "user"
                      : home.Folder.empty()          ? "nowhere"
                                                     : "elsewhere";
  EXPECT_EQ(where, c.expected) << c.what;
  EXPECT_EQ(home.Refused.ok(), where != "nowhere") << c.what;
  if (where == "nowhere") return;
  EXPECT_EQ(home.SlotRoot, home.Folder + u"!Tessra\\");
  EXPECT_EQ(home.LogPath, home.Folder + u"TessraCacheView.log");
  EXPECT_EQ(home.PositionPath, home.Folder + u"TessraCacheView_ViewCache.ini");
  // Choosing leaves nothing beside the program; the user's folder is made
  // only when it is taken.
  EXPECT_EQ(SystemEnv().FileSize(program_.Path(u"!Tessra")) == -2, c.slotRootExists) << c.what;
  if (c.user == kOk) {
    EXPECT_EQ(SystemEnv().FileSize(userFolder) == -2, where == "user") << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, ChooseProgramHomeTest,
    testing::Values(
        HomeCase{"a folder that takes files", kOk, false, kOk, kOk, true, "beside"},
        HomeCase{"a slot root that takes files", kOk, true, kOk, kOk, true, "beside"},
        HomeCase{"a folder of another account", kDenied, false, kOk, kOk, true, "user"},
        HomeCase{"a read-only medium", kReadOnly, true, kOk, kOk, true, "user"},
        HomeCase{"a slot root of another account", kOk, true, kDenied, kOk, true, "user"},
        HomeCase{"a full disk keeps its own message", kFull, false, kOk, kOk, true, "beside"},
        HomeCase{"no user folder known", kDenied, false, kOk, kOk, false, "beside"},
        HomeCase{"neither can be written", kDenied, false, kOk, kReadOnly, true, "nowhere"},
        HomeCase{"a full user folder is still the user's", kReadOnly, false, kOk, kFull, true,
                 "user"}),
    [](const testing::TestParamInfo<HomeCase>& param) { return std::to_string(param.index); });

// What another account could change beside the program moves the home to
// the user's folder, and nothing beside the program is read.
struct OwnerCase {
  const char* what;
  const char16_t* where;  // "" for the program's folder, or a name in it
  FolderSecurity security;
  const char* expected;   // "beside" or "user"
};

FolderSecurity Security(FolderOwner owner, bool othersMayChange, bool link = false,
                        bool noOwners = false) {
  FolderSecurity security;
  security.IsFolder = !link;
  security.IsLink = link;
  security.Owner = owner;
  security.OthersMayChange = othersMayChange;
  security.NoOwners = noOwners;
  return security;
}

class OwnerHomeTest : public testing::TestWithParam<OwnerCase> {
 protected:
  TempFolder program_, user_;
  test::FaultInjectionEnv env_{SystemEnv()};
};

TEST_P(OwnerHomeTest, AHomeOtherAccountsCouldChangeIsLeft) {
  const OwnerCase& c = GetParam();
  std::u16string executable = program_.Path(u"TessraCacheView.exe");
  std::u16string userFolder = user_.Path(u"data\\TessraCacheView\\");
  std::filesystem::create_directory(program_.Utf8(u"!Tessra"));
  WriteBytes(SystemPath(program_.Path(u"TessraCacheView_ViewCache.ini")), "x = 1,1,1,1\r\n");
  env_.SetSecurity(program_.Path(c.where), c.security);

  ProgramHome home = ChooseProgramHome(env_, executable, userFolder);

  std::string where = home.Folder == program_.Path() ? "beside"
                      : home.Folder == userFolder    ? "user"
                                                     : "elsewhere";
  ASSERT_EQ(where, c.expected) << c.what;
  EXPECT_TRUE(home.Refused.ok()) << c.what;
  if (where == "beside") {
    EXPECT_TRUE(home.Moved.ok()) << c.what;
    return;
  }
  // Why goes to the log; a position file there may be a forgery.
  EXPECT_EQ(home.Moved.kind(), ErrorKind::kUntrusted) << c.what;
  EXPECT_TRUE(home.EarlierPositionPath.empty()) << c.what;
  // The user's folder is made for this user alone.
  FolderSecurity made;
  ASSERT_TRUE(SystemEnv().ReadFolderSecurity(userFolder, &made).ok());
  EXPECT_EQ(made.Owner, FolderOwner::kThisUser);
  EXPECT_FALSE(made.OthersMayChange);
}

constexpr FolderOwner kMine = FolderOwner::kThisUser;
constexpr FolderOwner kOther = FolderOwner::kOtherAccount;

INSTANTIATE_TEST_SUITE_P(
    Owners, OwnerHomeTest,
    testing::Values(
        OwnerCase{"this user's folder and slot root", u"", Security(kMine, false), "beside"},
        OwnerCase{"the system's folder", u"", Security(FolderOwner::kSystem, false), "beside"},
        OwnerCase{"a FAT stick", u"", Security(kOther, true, false, true), "beside"},
        OwnerCase{"a folder everyone writes", u"", Security(kMine, true), "user"},
        OwnerCase{"a folder of another account", u"", Security(kOther, false), "user"},
        OwnerCase{"a slot root everyone writes", u"!Tessra", Security(kMine, true), "user"},
        OwnerCase{"a slot root of another account", u"!Tessra", Security(kOther, false),
                  "user"},
        OwnerCase{"a slot root that is a link", u"!Tessra", Security(kMine, false, true),
                  "user"}),
    [](const testing::TestParamInfo<OwnerCase>& param) { return std::to_string(param.index); });

TEST(OwnerHome, AUserFolderOtherAccountsCouldChangeIsRefused) {
  TempFolder program, user;
  test::FaultInjectionEnv env{SystemEnv()};
  std::u16string userFolder = user.Path(u"TessraCacheView\\");
  env.SetSecurity(program.Path(), Security(kOther, true));
  env.SetSecurity(userFolder, Security(kMine, true));
  ProgramHome home = ChooseProgramHome(env, program.Path(u"TessraCacheView.exe"), userFolder);
  EXPECT_TRUE(home.Folder.empty());
  EXPECT_EQ(home.Refused.kind(), ErrorKind::kUntrusted) << home.Refused.ToString();
}

// An installer's marker beside the program sends its data to the user's
// folder whatever the program's folder allows; a copy without the marker
// named after it stays portable.
struct InstalledCase {
  const char* what;
  const char16_t* executable;  // the program's file name
  const char16_t* marker;      // what is beside it; nullptr: nothing
  bool markerIsFolder;
  ErrorKind beside;            // kNone: the program's folder takes files
  FolderOwner owner;           // who has the program's folder
  bool userFolderKnown;
  const char* expected;        // "beside", "user" or "nowhere"
  bool earlierRead;            // the position file beside is recalled
};

class InstalledHomeTest : public testing::TestWithParam<InstalledCase> {
 protected:
  TempFolder program_, user_;
  test::FaultInjectionEnv env_{SystemEnv()};
};

TEST_P(InstalledHomeTest, AnInstalledProgramKeepsItsDataInTheUsersFolder) {
  const InstalledCase& c = GetParam();
  std::u16string executable = program_.Path(c.executable);
  std::u16string userFolder = user_.Path(u"data\\TessraCacheView\\");
  std::u16string positions = program_.Path(NameWithoutExtension(c.executable) + u"_ViewCache.ini");
  WriteBytes(SystemPath(executable), "MZ");
  WriteBytes(SystemPath(positions), "x = 1,1,1,1\r\n");
  if (c.marker && c.markerIsFolder) std::filesystem::create_directory(program_.Utf8(c.marker));
  if (c.marker && !c.markerIsFolder) WriteBytes(SystemPath(program_.Path(c.marker)), "");
  if (c.owner != kMine) env_.SetSecurity(program_.Path(), Security(c.owner, false));
  if (c.beside != ErrorKind::kNone) env_.ProtectFolder(program_.Path(), c.beside);

  ProgramHome home = ChooseProgramHome(env_, executable, c.userFolderKnown ? userFolder : u"");

  std::string where = home.Folder == program_.Path() ? "beside"
                      : home.Folder == userFolder    ? "user"
                      : home.Folder.empty()          ? "nowhere"
                                                     : "elsewhere";
  ASSERT_EQ(where, c.expected) << c.what;
  EXPECT_EQ(home.Portable, where == "beside") << c.what;
  EXPECT_EQ(home.Refused.ok(), where != "nowhere") << c.what;
  EXPECT_EQ(home.EarlierPositionPath.empty(), !c.earlierRead) << c.what;
  if (c.earlierRead) {
    EXPECT_EQ(home.EarlierPositionPath, positions) << c.what;
  }
  // Only another account's folder is worth a "move home" line at the start.
  if (where == "user" && c.owner == kMine) {
    EXPECT_NE(home.Moved.kind(), ErrorKind::kUntrusted) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Installed, InstalledHomeTest,
    testing::Values(
        InstalledCase{"installed in a folder that takes files", u"TessraCacheView.exe",
                      u"TessraCacheView.installed", false, kOk, kMine, true, "user", true},
        InstalledCase{"installed on Linux", u"TessraCacheView", u"TessraCacheView.installed",
                      false, kOk, FolderOwner::kSystem, true, "user", true},
        InstalledCase{"installed in a read-only folder", u"TessraCacheView.exe",
                      u"TessraCacheView.installed", false, kReadOnly, kMine, true, "user", true},
        InstalledCase{"installed in a folder of another account", u"TessraCacheView.exe",
                      u"TessraCacheView.installed", false, kOk, kOther, true, "user", false},
        InstalledCase{"installed, no user folder known", u"TessraCacheView.exe",
                      u"TessraCacheView.installed", false, kOk, kMine, false, "nowhere", false},
        InstalledCase{"no marker: portable", u"TessraCacheView.exe", nullptr, false, kOk, kMine,
                      true, "beside", false},
        InstalledCase{"a renamed copy beside another's marker", u"Viewer.exe",
                      u"TessraCacheView.installed", false, kOk, kMine, true, "beside", false},
        InstalledCase{"a renamed installed copy", u"Viewer.exe", u"Viewer.installed", false, kOk,
                      kMine, true, "user", true},
        InstalledCase{"a folder with the marker's name", u"TessraCacheView.exe",
                      u"TessraCacheView.installed", true, kOk, kMine, true, "beside", false}),
    [](const testing::TestParamInfo<InstalledCase>& param) {
      return std::to_string(param.index);
    });

// The whole launch of an installed program whose folder the user could
// write: nothing of the launch lands beside it.
TEST_F(ViewRunTest, AnInstalledProgramWritesNothingBesideItself) {
  TempFolder user;
  userData_ = user.Path(u"TessraCacheView\\");
  WriteBytes(SystemPath(folder_.Path(u"TessraCacheView.installed")), "");
  std::u16string cache = SampleCache();
  WriteBytes(SystemPath(folder_.Path(u"TessraCacheView_ViewCache.ini")),
             Utf16ToUtf8(cache) + " = 12,3,4000,5000\r\n");
  ASSERT_TRUE(Run(cache).ViewerStarted());
  ASSERT_EQ(effects_.Starts.size(), 1u);
  EXPECT_EQ(effects_.Starts[0].Folder, userData_ + u"!Tessra\\1\\");
  EXPECT_TRUE(effects_.Messages.empty());
  EXPECT_EQ(FileSize(folder_.Path(u"!Tessra")), -1);
  EXPECT_EQ(FileSize(LogPath()), -1);
  // What it remembered beside itself as a portable program is still recalled.
  std::string config = ReadBytes(SystemPath(userData_ + u"!Tessra\\1\\tessra.xml"));
  EXPECT_NE(config.find("<Level>12</Level>"), std::string::npos) << config;
  EXPECT_EQ(ReadBytes(SystemPath(folder_.Path(u"TessraCacheView_ViewCache.ini"))),
            Utf16ToUtf8(cache) + " = 12,3,4000,5000\r\n");
}

// The whole launch from a program folder that cannot be written.
class ReadOnlyProgramFolder : public ViewRunTest {
 protected:
  void SetUp() override {
    userData_ = user_.Path(u"TessraCacheView\\");
    env_.ProtectFolder(folder_.Path(), ErrorKind::kReadOnly);
  }
  std::u16string UserSlot(int n) const {
    return userData_ + u"!Tessra\\" + NumberToText(n) + u"\\";
  }
  TempFolder user_;
};

TEST_F(ReadOnlyProgramFolder, DeploysAndRemembersInTheUsersFolder) {
  std::u16string cache = SampleCache();
  ASSERT_TRUE(Run(cache).ViewerStarted());
  ASSERT_EQ(effects_.Starts.size(), 1u);
  EXPECT_EQ(effects_.Starts[0].Folder, UserSlot(1));
  EXPECT_TRUE(effects_.Messages.empty());
  EXPECT_GE(FileSize(UserSlot(1) + u"TessraGPS_multi.exe"), 0);
  EXPECT_EQ(FileSize(Slot(1)), -1);
  EXPECT_EQ(FileSize(folder_.Path(u"!Tessra")), -1);
  EXPECT_NE(ReadBytes(SystemPath(userData_ + u"TessraCacheView_ViewCache.ini"))
                .find("Moscow.cache"),
            std::string::npos);
  EXPECT_EQ(FileSize(folder_.Path(u"TessraCacheView_ViewCache.ini")), -1);
}

TEST_F(ReadOnlyProgramFolder, FailuresAreLoggedInTheUsersFolder) {
  ASSERT_EQ(Run(folder_.Path(u"missing.cache")).Refusal, MessageKind::kMissingCache);
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_EQ(FileSize(LogPath()), -1);
  std::string log = ReadBytes(SystemPath(userData_ + u"TessraCacheView.log"));
  EXPECT_NE(log.find("check cache"), std::string::npos) << log;
}

// A portable program moved to a read-only place keeps what it remembered
// there; what it learns now goes to the user's file.
TEST_F(ReadOnlyProgramFolder, RecallsPositionsRememberedBesideTheProgram) {
  std::u16string cache = SampleCache();
  WriteBytes(SystemPath(folder_.Path(u"TessraCacheView_ViewCache.ini")),
             Utf16ToUtf8(cache) + " = 12,3,4000,5000\r\n");
  ASSERT_TRUE(Run(cache).ViewerStarted());
  std::string config = ReadBytes(SystemPath(UserSlot(1) + u"tessra.xml"));
  for (const char* element : {"<Level>12</Level>", "<CurViewMode>3</CurViewMode>",
                              "<CX>4000</CX>", "<CY>5000</CY>"})
    EXPECT_NE(config.find(element), std::string::npos) << element;
  EXPECT_EQ(ReadBytes(SystemPath(folder_.Path(u"TessraCacheView_ViewCache.ini"))),
            Utf16ToUtf8(cache) + " = 12,3,4000,5000\r\n");
}

TEST_F(ReadOnlyProgramFolder, NeitherPlaceWritableIsSaidAndNothingStarts) {
  env_.ProtectFolder(user_.Path(), ErrorKind::kAccessDenied);
  testing::internal::CaptureStderr();
  ASSERT_EQ(Run(SampleCache()).Refusal, MessageKind::kNoWritableHome);
  std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_EQ(effects_.Messages[0].Title, kViewerErrorTitle);
  EXPECT_EQ(effects_.Messages[0].Text,
            u"Не удается запустить программу Tessra для просмотра кэша: нет прав на запись ни в "
            u"папку программы, ни в папку данных пользователя.");
  EXPECT_TRUE(effects_.Starts.empty());
  // No log can be written anywhere: the cause goes to standard error.
  EXPECT_NE(errors.find("choose home"), std::string::npos) << errors;
  EXPECT_EQ(FileSize(LogPath()), -1);
  EXPECT_EQ(FileSize(userData_), -1);
}

}  // namespace
}  // namespace tcv

namespace tcv {
namespace {

// Something of another account met during a launch in the portable home:
// the launch starts over in the user's folder instead of refusing.
struct MetCase {
  const char* what;
  const char16_t* path;    // below the program's folder
  const char16_t* folder;  // made before the launch: it, or the folder of a file
  bool file;               // path is a file made before the launch
};

class OtherAccountMidLaunch : public ViewRunTest, public testing::WithParamInterface<MetCase> {
 protected:
  void SetUp() override { userData_ = user_.Path(u"TessraCacheView\\"); }
  TempFolder user_;
};

TEST_P(OtherAccountMidLaunch, TheViewerStartsFromTheUsersOwnFolder) {
  const MetCase& c = GetParam();
  std::u16string cache = SampleCache();
  ASSERT_TRUE(Run(cache).ViewerStarted());  // a portable home of this user's first
  ExpectStartedIn(1);
  effects_.Starts.clear();
  std::filesystem::create_directories(Utf16ToUtf8(SystemPath(folder_.Path(c.folder))));
  if (c.file) WriteBytes(SystemPath(folder_.Path(c.path)), "#!/bin/sh\n");
  env_.SetSecurity(folder_.Path(c.path), Security(kOther, false));
  // Slot 1 is taken, so that the launch looks further.
  std::unique_ptr<File> held = Hold(Slot(1) + u"tessra.xml");

  ASSERT_TRUE(Run(cache).ViewerStarted()) << c.what;
  ASSERT_EQ(effects_.Starts.size(), 1u) << c.what;
  EXPECT_EQ(effects_.Starts[0].Folder, userData_ + u"!Tessra\\1\\") << c.what;
  EXPECT_TRUE(effects_.Messages.empty()) << c.what;
  std::string log = ReadBytes(SystemPath(userData_ + u"TessraCacheView.log"));
  EXPECT_NE(log.find("move home: "), std::string::npos) << c.what << ": " << log;
  EXPECT_NE(log.find(Utf16ToUtf8(folder_.Path(c.path))), std::string::npos) << c.what << log;
}

INSTANTIATE_TEST_SUITE_P(
    Met, OtherAccountMidLaunch,
    testing::Values(
        MetCase{"the launch lock", u"!Tessra\\launch.lock", u"!Tessra", false},
        MetCase{"a slot folder", u"!Tessra\\2", u"!Tessra\\2", false},
        MetCase{"the viewer of a slot", u"!Tessra\\2\\TessraGPS_multi.exe", u"!Tessra\\2", true}),
    [](const testing::TestParamInfo<MetCase>& param) { return std::to_string(param.index); });

TEST_F(ViewRunTest, AUserFolderOtherAccountsCouldChangeIsSaidAndNothingStarts) {
  TempFolder user;
  userData_ = user.Path(u"TessraCacheView\\");
  std::filesystem::create_directories(user.Utf8(u"TessraCacheView"));
  env_.SetSecurity(folder_.Path(), Security(kOther, true));
  env_.SetSecurity(userData_, Security(kMine, true));
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kUntrustedHome);
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_EQ(effects_.Messages[0].Text,
            u"Не удается запустить программу Tessra для просмотра кэша: папку данных "
            u"пользователя может изменить другая учетная запись.");
  EXPECT_TRUE(effects_.Starts.empty());
  EXPECT_EQ(FileSize(folder_.Path(u"!Tessra")), -1);
  EXPECT_EQ(FileSize(userData_ + u"!Tessra"), -1);
}

}  // namespace
}  // namespace tcv
