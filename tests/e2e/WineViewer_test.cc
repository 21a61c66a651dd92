// The Linux program with a Windows viewer in its package (the stand-in,
// cross-built): the viewer runs under Wine and is pointed at the cache as
// Wine shows it, and without Wine the user is told and nothing on the disk
// changes. The program runs without a display, so its messages arrive on
// standard error.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "files/Text.h"
#include "platform/platform.h"
#include "tests/e2e/ProgramRun.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ShownMessage;
using test::TempFolder;
using test::WriteBytes;

constexpr auto kViewerPatience = std::chrono::seconds(60);
constexpr auto kPoll = std::chrono::milliseconds(50);

bool WineOnPath() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    if (access((folders.substr(start, end - start) + "/wine").c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// A Linux path as Wine shows it with its default drive for the root.
std::u16string OnDriveZ(std::u16string path) {
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return u"Z:" + path;
}

// Every name below folder with its size, so that a change shows.
std::map<std::string, uintmax_t> Listing(const std::u16string& folder) {
  std::map<std::string, uintmax_t> names;
  for (const auto& entry : fs::recursive_directory_iterator(test::FsPath(folder)))
    names[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
  return names;
}

// PATH for as long as the object lives.
class PathSetting {
 public:
  explicit PathSetting(const char* value) {
    const char* old = std::getenv("PATH");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("PATH", value, 1);
  }
  ~PathSetting() {
    if (had_) setenv("PATH", old_.c_str(), 1);
    else unsetenv("PATH");
  }

 private:
  bool had_ = false;
  std::string old_;
};

class WineViewer : public testing::Test {
 protected:
  void SetUp() override {
    program_ = folder_.Path(u"TessraCacheView");
    fs::copy_file(fs::path(TESSRA_PROGRAM), test::FsPath(program_));
  }

  std::vector<ShownMessage> Run(const std::u16string& argument) {
    return test::RunProgram(program_, argument, output_.Path());
  }

  // A cache whose first tile is level 9, column 309, row 160, layer 2.
  std::u16string SampleCache(const std::u16string& name) {
    std::u16string path = folder_.Path(name);
    sqlite3* db = nullptr;
    sqlite3_open(NativePathUtf8(path).c_str(), &db);
    const char* script =
        "PRAGMA page_size=16384;"
        "CREATE TABLE tiles (f1 INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, f2 INTEGER,"
        " f3 INTEGER, f4 INTEGER, f5 INTEGER, f7 INTEGER, f8 INTEGER, f10 DOUBLE,"
        " f11 INTEGER, f12 BLOB);"
        "CREATE UNIQUE INDEX i1 ON tiles (f2, f5, f3, f4);"
        "INSERT INTO tiles (f2, f3, f4, f5) VALUES (9, 309, 160, 2), (10, 618, 321, 2);";
    EXPECT_EQ(sqlite3_exec(db, script, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return path;
  }

  std::u16string Slot(int n) const { return folder_.Path(u"!Tessra/" + NumberToText(n) + u"/"); }

  // The stand-in's first record in slot, as "name=value" fields.
  std::map<std::u16string, std::u16string> ViewerRecord(const std::u16string& slot) const {
    std::u16string record = slot + u"standin-record.txt";
    auto deadline = std::chrono::steady_clock::now() + kViewerPatience;
    while (ReadBytes(record).find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(kPoll);
    std::u16string line = Utf8ToUtf16(ReadBytes(record));
    line = line.substr(0, line.find(u'\n'));
    std::map<std::u16string, std::u16string> fields;
    for (size_t start = 0; start < line.size();) {
      size_t end = line.find(u'\t', start);
      if (end == std::u16string::npos) end = line.size();
      std::u16string field = line.substr(start, end - start);
      size_t equals = field.find(u'=');
      if (equals != std::u16string::npos) fields[field.substr(0, equals)] = field.substr(equals + 1);
      start = end + 1;
    }
    return fields;
  }

  TempFolder folder_;
  TempFolder output_;
  std::u16string program_;
};

TEST_F(WineViewer, TheViewerRunsUnderWineWithTheCacheAsWineShowsIt) {
  if (!WineOnPath()) GTEST_SKIP() << "no wine on PATH";
  // Blanks and Cyrillic, as users name their caches.
  std::u16string cache = SampleCache(u"Москва 1.cache");
  // The stand-in ends once it has recorded its start, and the program
  // notices that at once instead of waiting for it to hold its slot.
  fs::create_directories(test::FsPath(Slot(1)));
  WriteBytes(Slot(1) + u"quit", "");

  EXPECT_TRUE(Run(cache).empty());
  std::map<std::u16string, std::u16string> record = ViewerRecord(Slot(1));
  ASSERT_FALSE(record.empty()) << "the viewer did not start under Wine";
  EXPECT_EQ(record[u"program"], OnDriveZ(Slot(1) + u"TessraGPS_multi.exe"));
  EXPECT_EQ(record[u"folder"], OnDriveZ(folder_.Path(u"!Tessra/1")));
  EXPECT_EQ(record[u"cache"], OnDriveZ(cache));
  EXPECT_EQ(record[u"CX"], u"79232");
  std::string config = ReadBytes(Slot(1) + u"tessra.xml");
  EXPECT_NE(config.find("|1. Москва 1|" + Utf16ToUtf8(OnDriveZ(cache)) + "</Cache1>"),
            std::string::npos)
      << config;
  // The memory keeps the path that the program was given.
  std::string memory = ReadBytes(folder_.Path(u"TessraCacheView_ViewCache.ini"));
  EXPECT_NE(memory.find("\n" + Utf16ToUtf8(cache) + " = 10,2,79232,41088"), std::string::npos)
      << memory;
  EXPECT_FALSE(fs::exists(test::FsPath(folder_.Path(u"TessraCacheView.log"))));
}

// Wine keeps a running viewer's hold on its configuration to itself: the
// second cache must still get a slot of its own while the first viewer runs.
TEST_F(WineViewer, TwoViewersUnderWineTakeTwoSlots) {
  if (!WineOnPath()) GTEST_SKIP() << "no wine on PATH";
  std::u16string moscow = SampleCache(u"Moscow.cache");
  std::u16string kazan = SampleCache(u"Kazan.cache");
  EXPECT_TRUE(Run(moscow).empty());
  ASSERT_FALSE(ViewerRecord(Slot(1)).empty()) << "the first viewer did not start";
  EXPECT_TRUE(Run(kazan).empty());
  std::map<std::u16string, std::u16string> second = ViewerRecord(Slot(2));
  // Both viewers end before the checks can fail, so none outlives the test.
  for (int n : {1, 2}) WriteBytes(Slot(n) + u"quit", "");
  for (int n : {1, 2}) {
    auto deadline = std::chrono::steady_clock::now() + kViewerPatience;
    while (fs::exists(test::FsPath(Slot(n) + u"quit")) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(kPoll);
  }
  ASSERT_FALSE(second.empty()) << "the second viewer did not start in a slot of its own";
  EXPECT_EQ(second[u"cache"], OnDriveZ(kazan));
  EXPECT_EQ(ViewerRecord(Slot(1))[u"cache"], OnDriveZ(moscow));
}

TEST_F(WineViewer, WithoutWineTheUserIsToldAndNothingChanges) {
  std::u16string cache = SampleCache(u"Moscow.cache");
  std::map<std::string, uintmax_t> before = Listing(folder_.Path());
  std::string cacheBytes = ReadBytes(cache);
  std::vector<ShownMessage> shown;
  {
    PathSetting noWine("/nonexistent-for-this-test");
    shown = Run(cache);
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Title, u"Ошибка открытия программы Tessra");
  EXPECT_EQ(shown[0].Text,
            u"Не удается запустить программу Tessra для просмотра кэша: для нее нужна программа "
            u"Wine, а она не установлена.");

  std::u16string logPath = folder_.Path(u"TessraCacheView.log");
  std::string log = ReadBytes(logPath);
  EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line: " << log;
  EXPECT_NE(log.find(" check viewer: "), std::string::npos) << log;
  // Besides that line, nothing: no slot root, lock, configuration or memory.
  std::map<std::string, uintmax_t> after = Listing(folder_.Path());
  after.erase(test::FsPath(logPath).string());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(ReadBytes(cache) == cacheBytes);
}

}  // namespace
}  // namespace tcv
