// A user's slot across a new release of the program: the earlier program
// deploys slot 1 and its viewer runs there, the user works in it, then the
// file of the program is replaced by the later release, which carries a
// newer viewer, and the same cache is opened again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "files/Text.h"
#include "platform/platform.h"
#include "tests/e2e/ProgramRun.h"
#include "tests/e2e/StandinProcesses.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::SystemPath;
using test::TempFolder;
using test::WriteBytes;

constexpr auto kViewerPatience = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr char kOldMarker[] = "<!-- as the earlier package shipped it -->";

class Upgrade : public testing::Test {
 protected:
  void TearDown() override {
    StopViewer();
    // On Windows a program's file stays locked until the process is gone.
    auto deadline = std::chrono::steady_clock::now() + kViewerPatience;
    while (SystemEnv().FileSize(Slot() + u"TessraGPS_multi.exe") >= 0 &&
           !SystemEnv().RemoveFile(Slot() + u"TessraGPS_multi.exe").ok() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(kPoll);
  }

  static std::u16string Extension() {
    return FileNamePart(Utf8ToUtf16(TESSRA_NEW_PROGRAM)).find(u'.') != std::u16string::npos
               ? u".exe"
               : u"";
  }

  // The program beside the slots becomes this release.
  void Install(const char* release) {
    fs::copy_file(fs::path(SystemPath(Utf8ToUtf16(release))), fs::path(Program()),
                  fs::copy_options::overwrite_existing);
  }

  std::u16string Program() const { return folder_.Path(u"TessraCacheView" + Extension()); }
  std::u16string Slot() const { return folder_.Path(u"!Tessra\\1\\"); }
  std::string Bytes(const std::u16string& name) const { return ReadBytes(SystemPath(Slot() + name)); }
  bool Has(const std::u16string& name) const { return test::Exists(SystemPath(Slot() + name)); }

  std::u16string MakeCache() {
    std::u16string path = folder_.Path(u"Moscow.cache");
    sqlite3* db = nullptr;
    sqlite3_open(Utf16ToUtf8(SystemPath(path)).c_str(), &db);
    std::string script =
        "PRAGMA page_size=16384;"
        "CREATE TABLE tiles (f1 INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, f2 INTEGER,"
        " f3 INTEGER, f4 INTEGER, f5 INTEGER, f7 INTEGER, f8 INTEGER, f10 DOUBLE,"
        " f11 INTEGER, f12 BLOB);"
        "INSERT INTO tiles (f2, f3, f4, f5) VALUES (9, 309, 160, 2);";
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return path;
  }

  // Opens the cache and waits for the count-th start of the stand-in viewer
  // in slot 1, which it records there.
  void OpenAndWaitForViewer(const std::u16string& cache, size_t count) {
    EXPECT_TRUE(test::RunProgram(Program(), cache, output_.Path()).empty());
    running_ = true;
    auto deadline = std::chrono::steady_clock::now() + kViewerPatience;
    while (StartsRecorded() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(kPoll);
    ASSERT_EQ(StartsRecorded(), count);
  }

  size_t StartsRecorded() const {
    std::string record = Bytes(u"standin-record.txt");
    return static_cast<size_t>(std::count(record.begin(), record.end(), '\n'));
  }

  // Asks the stand-in to end and waits until it has let go of its slot.
  void StopViewer() {
    if (!running_) return;
    running_ = false;
    WriteBytes(SystemPath(Slot() + u"quit"), "");
    auto deadline = std::chrono::steady_clock::now() + kViewerPatience;
    while (Has(u"quit") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(kPoll);
    (void)SystemEnv().RemoveFile(Slot() + u"quit");
    // The slot is free for the next launch only once the process is gone.
    EXPECT_TRUE(test::WaitForRecordedViewersToEnd(Slot() + u"standin-record.txt", deadline));
  }

  TempFolder folder_;
  TempFolder output_;
  bool running_ = false;
};

// Member names in any script reach a fresh slot whole, whatever the
// locale the program runs in (the test runs it in the C locale).
TEST_F(Upgrade, APackageWithCyrillicNamesDeploysWhole) {
  std::u16string cache = MakeCache();
  Install(TESSRA_NEW_PROGRAM);
  OpenAndWaitForViewer(cache, 1);
  EXPECT_EQ(Bytes(u"Справка.txt"), "help in Russian");
  EXPECT_EQ(Bytes(u"Звуки\\сигнал.wav"), "a sound");
  EXPECT_TRUE(Has(u"TessraGPS_multi.exe"));
  EXPECT_FALSE(test::Exists(SystemPath(folder_.Path(u"TessraCacheView.log"))));
  EXPECT_FALSE(Has(u"..\\2"));
}

TEST_F(Upgrade, TheLaterReleaseBringsItsViewerAndKeepsWhatTheUserChanged) {
  std::u16string cache = MakeCache();
  Install(TESSRA_OLD_PROGRAM);
  OpenAndWaitForViewer(cache, 1);
  StopViewer();
  ASSERT_EQ(Bytes(u"TessraGPS.dll"), "MZ library 1");
  std::string config = Bytes(u"tessra.xml");
  ASSERT_NE(config.find(kOldMarker), std::string::npos);
  WriteBytes(SystemPath(Slot() + u"Data\\Waypoints\\waypoints.gpx"), "my waypoints");
  fs::create_directories(SystemPath(Slot() + u"Data\\Tracks"));
  WriteBytes(SystemPath(Slot() + u"Data\\Tracks\\my track.gpx"), "my track");
  std::string earlierViewer = Bytes(u"TessraGPS_multi.exe");

  Install(TESSRA_NEW_PROGRAM);
  OpenAndWaitForViewer(cache, 2);
  StopViewer();
  std::string viewer = Bytes(u"TessraGPS_multi.exe");
  EXPECT_EQ(viewer + std::string("\0earlier build", 14), earlierViewer);
  EXPECT_EQ(Bytes(u"TessraGPS.dll"), "MZ library 2");
  EXPECT_TRUE(Has(u"Maps\\world.dat"));
  EXPECT_FALSE(Has(u"Help\\readme.txt"));
  // The cache was the viewer's already: the configuration is as it was.
  EXPECT_EQ(Bytes(u"tessra.xml"), config);
  std::string later = Bytes(u"tessra.xml.new");
  EXPECT_EQ(later.find(kOldMarker), std::string::npos);
  EXPECT_NE(later.find("<Count>1</Count>"), std::string::npos);
  EXPECT_EQ(Bytes(u"Data\\Waypoints\\waypoints.gpx"), "my waypoints");
  EXPECT_FALSE(Has(u"Data\\Waypoints\\waypoints.gpx.new"));
  EXPECT_EQ(Bytes(u"Data\\Tracks\\my track.gpx"), "my track");
  EXPECT_FALSE(test::Exists(SystemPath(folder_.Path(u"TessraCacheView.log"))));
}

// A slot from a version before records: nothing tells the earlier
// package's files from the user's. The program files (the viewer, its
// library) are the package's and are replaced at once; the configuration
// and data that differ stay, the new versions beside them; the next launch
// finds nothing more to do.
TEST_F(Upgrade, ASlotFromBeforeRecordsGetsTheNewViewerAtOnce) {
  std::u16string cache = MakeCache();
  Install(TESSRA_OLD_PROGRAM);
  OpenAndWaitForViewer(cache, 1);
  StopViewer();
  fs::remove(SystemPath(Slot() + u"TessraCacheView.package"));
  WriteBytes(SystemPath(Slot() + u"Data\\Waypoints\\waypoints.gpx"), "my waypoints");
  std::string earlierViewer = Bytes(u"TessraGPS_multi.exe");

  Install(TESSRA_NEW_PROGRAM);
  for (size_t launch = 2; launch <= 3; ++launch) {
    OpenAndWaitForViewer(cache, launch);
    StopViewer();
    std::string viewer = Bytes(u"TessraGPS_multi.exe");
    EXPECT_EQ(viewer + std::string("\0earlier build", 14), earlierViewer) << launch;
    EXPECT_FALSE(Has(u"TessraGPS_multi.exe.new")) << launch;
    EXPECT_EQ(Bytes(u"TessraGPS.dll"), "MZ library 2") << launch;
    EXPECT_NE(Bytes(u"tessra.xml").find(kOldMarker), std::string::npos) << launch;
    EXPECT_TRUE(Has(u"tessra.xml.new")) << launch;
    EXPECT_EQ(Bytes(u"Data\\Waypoints\\waypoints.gpx"), "my waypoints") << launch;
  }
}

}  // namespace
}  // namespace tcv
