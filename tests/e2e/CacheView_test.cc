// The real program on real files: copied into a temporary folder, so that
// the slot root "!Tessra" lies beside it, and started with one argument as
// a double-click starts it. The viewer it deploys is the stand-in of the
// default package, which records what it was started with.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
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
using test::ShownMessage;
using test::TempFolder;
using test::WriteBytes;

const std::u16string kCacheErrorTitle = u"Ошибка просмотра кэша";
const std::u16string kViewerErrorTitle = u"Ошибка открытия программы Tessra";
const std::u16string kCannotStart =
    u", поэтому не удается запустить программу Tessra для его просмотра.";
constexpr auto kViewerPatience = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(50);

using test::SystemPath;

// What the stand-in viewer wrote about one start.
using ViewerRecord = std::map<std::u16string, std::u16string>;

ViewerRecord ParseRecord(const std::u16string& line) {
  ViewerRecord record;
  size_t start = 0;
  for (;;) {
    size_t end = line.find(u'\t', start);
    std::u16string field = line.substr(start, end == std::u16string::npos ? end : end - start);
    size_t equals = field.find(u'=');
    if (equals != std::u16string::npos) record[field.substr(0, equals)] = field.substr(equals + 1);
    if (end == std::u16string::npos) return record;
    start = end + 1;
  }
}

class CacheView : public testing::Test {
 protected:
  void SetUp() override {
    program_ = folder_.Path(u"TessraCacheView" + ProgramExtension());
    fs::copy_file(fs::path(SystemPath(Utf8ToUtf16(TESSRA_PROGRAM))), fs::path(program_));
  }

  void TearDown() override {
    for (const auto& slot : std::set<std::u16string>(running_)) StopViewer(slot);
    // On Windows a program's file stays locked until the process is gone;
    // the temporary folder can only go once it is.
    auto deadline = std::chrono::steady_clock::now() + kViewerPatience;
    for (const auto& slot : started_)
      while (SystemEnv().FileSize(slot + u"TessraGPS_multi.exe") >= 0 &&
             !SystemEnv().RemoveFile(slot + u"TessraGPS_multi.exe").ok() &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPoll);
  }

  static std::u16string ProgramExtension() {
    return FileNamePart(Utf8ToUtf16(TESSRA_PROGRAM)).find(u'.') != std::u16string::npos
               ? u".exe"
               : u"";
  }

  std::vector<ShownMessage> Run(const std::u16string& argument) {
    return test::RunProgram(program_, argument, output_.Path());
  }

  std::u16string Slot(int n, const std::u16string& root = u"!Tessra") const {
    return folder_.Path(root + u"\\" + NumberToText(n) + u"\\");
  }

  // A real tile cache; rows are "level, column, row, layer" tuples.
  std::u16string MakeCache(const std::u16string& path, const std::string& rows) {
    sqlite3* db = nullptr;
    sqlite3_open(Utf16ToUtf8(SystemPath(path)).c_str(), &db);
    std::string script =
        "PRAGMA page_size=16384;"
        "CREATE TABLE tiles (f1 INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, f2 INTEGER,"
        " f3 INTEGER, f4 INTEGER, f5 INTEGER, f7 INTEGER, f8 INTEGER, f10 DOUBLE,"
        " f11 INTEGER, f12 BLOB);"
        "CREATE UNIQUE INDEX i1 ON tiles (f2, f5, f3, f4);";
    if (!rows.empty()) script += "INSERT INTO tiles (f2, f3, f4, f5) VALUES " + rows + ";";
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Named as the user's system names it, as a file manager hands it over.
    return SystemPath(path);
  }

  // First tile: level 9, column 309, row 160, layer 2.
  std::u16string SampleCache(const std::u16string& name = u"Moscow.cache") {
    return MakeCache(folder_.Path(name), "(9, 309, 160, 2), (10, 618, 321, 2)");
  }

  std::vector<std::u16string> RecordLines(const std::u16string& slot) const {
    std::u16string text = Utf8ToUtf16(ReadBytes(SystemPath(slot + u"standin-record.txt")));
    std::vector<std::u16string> lines;
    for (size_t start = 0, end; (end = text.find(u'\n', start)) != std::u16string::npos;
         start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

  // The stand-in's record of its count-th start in slot, waiting for it.
  ViewerRecord ViewerStart(const std::u16string& slot, size_t count = 1) {
    started_.insert(slot);
    running_.insert(slot);
    auto deadline = std::chrono::steady_clock::now() + kViewerPatience;
    while (RecordLines(slot).size() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(kPoll);
    std::vector<std::u16string> lines = RecordLines(slot);
    if (lines.size() < count) return {};
    return ParseRecord(lines[count - 1]);
  }

  // Asks the stand-in in slot to end and waits until it has let go of its
  // configuration, which it shows by removing "quit" again, and until its
  // process is gone: only then is the slot free for the next launch.
  void StopViewer(const std::u16string& slot) {
    if (running_.erase(slot) == 0) return;
    WriteBytes(SystemPath(slot + u"quit"), "");
    auto deadline = std::chrono::steady_clock::now() + kViewerPatience;
    while (SystemEnv().FileSize(slot + u"quit") >= 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(kPoll);
    (void)SystemEnv().RemoveFile(slot + u"quit");  // gone already when the viewer obeyed
    EXPECT_TRUE(test::WaitForRecordedViewersToEnd(slot + u"standin-record.txt", deadline))
        << "the viewer in " << Utf16ToUtf8(slot) << " did not end";
  }

  std::u16string SlotFolderAsSeenByTheViewer(const std::u16string& slot) const {
    std::u16string folder = SystemPath(slot);
    folder.pop_back();
    return folder;
  }

  void ExpectViewer(const ViewerRecord& record, const std::u16string& slot,
                    const std::u16string& cache, const char16_t* level, const char16_t* mode,
                    const char16_t* x, const char16_t* y) const {
    ASSERT_FALSE(record.empty()) << "no viewer started in " << Utf16ToUtf8(slot) << "; "
                                 << WhatHappened();
    EXPECT_EQ(record.at(u"folder"), SlotFolderAsSeenByTheViewer(slot));
    EXPECT_EQ(record.at(u"arguments"), u"0");
    EXPECT_EQ(record.at(u"cache"), cache);
    EXPECT_EQ(record.at(u"Level"), level);
    EXPECT_EQ(record.at(u"CurViewMode"), mode);
    EXPECT_EQ(record.at(u"CX"), x);
    EXPECT_EQ(record.at(u"CY"), y);
  }

  // A launch that shows nothing and ends well; a message or a crash is
  // reported with what happened.
  void RunSilently(const std::u16string& cache) {
    std::vector<ShownMessage> shown = Run(cache);
    ASSERT_TRUE(shown.empty()) << Utf16ToUtf8(shown[0].Title + u": " + shown[0].Text) << "\n"
                               << WhatHappened();
  }

  // For a failure: the failure log and the viewers' records, so that a run
  // that went wrong by chance says how.
  std::string WhatHappened() const {
    std::string text = "log: " + ReadBytes(SystemPath(folder_.Path(u"TessraCacheView.log")));
    for (int n = 1; n <= 3; ++n)
      text += "\nslot " + std::to_string(n) + ": " +
              ReadBytes(SystemPath(Slot(n) + u"standin-record.txt"));
    return text;
  }

  // The failure log beside the program, a line each; none when it is absent.
  std::vector<std::string> LogLines() const {
    std::string log = ReadBytes(SystemPath(folder_.Path(u"TessraCacheView.log")));
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos;
         start = end + 2)
      lines.push_back(log.substr(start, end - start));
    return lines;
  }

  // One line for the one message, naming the step and its cause.
  void ExpectLogged(const std::string& step, const std::string& cause) const {
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" " + step + ": "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(cause), std::string::npos) << lines[0];
  }

  static void ExpectMessage(const std::vector<ShownMessage>& shown, const std::u16string& title,
                            const std::u16string& text, bool information = false) {
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Title, title);
    EXPECT_EQ(shown[0].Text, text);
    if (shown[0].IconKnown) {
      EXPECT_EQ(shown[0].Information, information);
    }
  }

  TempFolder folder_;
  TempFolder output_;
  std::u16string program_;
  std::set<std::u16string> started_;  // slots where a viewer was started
  std::set<std::u16string> running_;  // of those, the ones not stopped yet
};

struct InvalidCase {
  const char* what;
  std::u16string name;  // beside the program; empty for an empty argument
  const char* bytes;    // a file with these bytes; null: missing or folder
  bool folder;
  std::u16string text;
};

class InvalidCachePath : public CacheView, public testing::WithParamInterface<InvalidCase> {};

TEST_P(InvalidCachePath, IsReportedAndNothingIsDeployed) {
  const InvalidCase& c = GetParam();
  if (c.bytes) WriteBytes(SystemPath(folder_.Path(c.name)), c.bytes);
  if (c.folder) fs::create_directory(folder_.Utf8(c.name));
  ExpectMessage(Run(c.name.empty() ? u"" : folder_.Path(c.name)), kCacheErrorTitle, c.text);
  EXPECT_EQ(SystemEnv().FileSize(folder_.Path(u"!Tessra")), -1) << c.what;
  ExpectLogged("check cache", Utf16ToUtf8(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, InvalidCachePath,
    testing::Values(
        InvalidCase{"empty", u"", nullptr, false, u"Укажите имя файла кэша для его просмотра."},
        InvalidCase{"zero bytes", u"zero.cache", "", false,
                    u"Указанный файл кэша имеет размер 0 байт" + kCannotStart},
        InvalidCase{"missing", u"missing.cache", nullptr, false,
                    u"Отсутствует файл кэша" + kCannotStart},
        InvalidCase{"folder", u"maps", nullptr, true,
                    u"Указанное имя кэша является папкой, а не файлом" + kCannotStart}));

TEST_F(CacheView, FirstRunDeploysSlotOneAndStartsTheViewerOnTheFirstTile) {
  std::u16string cache = SampleCache();
  EXPECT_TRUE(Run(cache).empty());
  ExpectViewer(ViewerStart(Slot(1)), Slot(1), cache, u"10", u"2", u"79232", u"41088");
  EXPECT_EQ(SystemEnv().FileSize(Slot(1) + u"Tessra_v2.9.5_no_folder_start.zip"), -1);
  EXPECT_GT(SystemEnv().FileSize(Slot(1) + u"Data\\Waypoints\\waypoints.gpx"), 0);
  EXPECT_FALSE(test::Exists(SystemPath(folder_.Path(u"TessraCacheView.log"))))
      << "a successful run writes no log";
}

TEST_F(CacheView, AQuotedPathWithBlanksIsOneArgument) {
  fs::create_directories(SystemPath(folder_.Path(u"my maps")));
  std::u16string cache = SampleCache(u"my maps\\Moscow region.cache");
  EXPECT_TRUE(Run(cache).empty());
  ExpectViewer(ViewerStart(Slot(1)), Slot(1), cache, u"10", u"2", u"79232", u"41088");
}

TEST_F(CacheView, AFileNamedLikeTheSlotRootMovesItToTheNextNumber) {
  WriteBytes(SystemPath(folder_.Path(u"!Tessra")), "");
  std::u16string cache = SampleCache();
  EXPECT_TRUE(Run(cache).empty());
  ExpectViewer(ViewerStart(Slot(1, u"!Tessra1")), Slot(1, u"!Tessra1"), cache, u"10", u"2",
               u"79232", u"41088");
}

TEST_F(CacheView, ASecondViewerGetsTheNextSlotWhileTheFirstRuns) {
  std::u16string moscow = SampleCache(u"Moscow.cache");
  std::u16string kazan = MakeCache(folder_.Path(u"Kazan.cache"), "(4, 5, 6, 1)");
  EXPECT_TRUE(Run(moscow).empty());
  ExpectViewer(ViewerStart(Slot(1)), Slot(1), moscow, u"10", u"2", u"79232", u"41088");
  EXPECT_TRUE(Run(kazan).empty());
  ExpectViewer(ViewerStart(Slot(2)), Slot(2), kazan, u"5", u"1", u"1408", u"1664");
  EXPECT_EQ(RecordLines(Slot(1)).size(), 1u);
}

// A whole slot whose record names this package is not looked at again: a
// file in the viewer's place that cannot be started stays, and the user is
// told instead of seeing nothing.
TEST_F(CacheView, AViewerThatCannotStartIsReported) {
  std::u16string cache = SampleCache();
  RunSilently(cache);
  ViewerStart(Slot(1));
  StopViewer(Slot(1));
  fs::remove(SystemPath(Slot(1) + u"standin-record.txt"));
  WriteBytes(SystemPath(Slot(1) + u"TessraGPS_multi.exe"), "not deployed by us");
  ExpectMessage(Run(cache), kViewerErrorTitle,
                u"Не удается запустить программу Tessra для просмотра кэша, возможно она "
                u"повреждена или не может работать на этом компьютере.");
  EXPECT_EQ(ReadBytes(SystemPath(Slot(1) + u"TessraGPS_multi.exe")), "not deployed by us");
  EXPECT_EQ(SystemEnv().FileSize(Slot(1) + u"standin-record.txt"), -1);
  ExpectLogged("start viewer", "TessraGPS_multi.exe");
}

// Something of the user's where slot 1's folder would be: every launch
// passes over it, and it stays as it is.
TEST_F(CacheView, AFileInASlotFoldersPlaceIsPassedOver) {
  fs::create_directories(SystemPath(folder_.Path(u"!Tessra")));
  WriteBytes(SystemPath(folder_.Path(u"!Tessra\\1")), "the user's");
  std::u16string cache = SampleCache();
  EXPECT_TRUE(Run(cache).empty());
  ExpectViewer(ViewerStart(Slot(2)), Slot(2), cache, u"10", u"2", u"79232", u"41088");
  EXPECT_EQ(ReadBytes(SystemPath(folder_.Path(u"!Tessra\\1"))), "the user's");
}

// A first start behind a virus scan: the viewer opens its configuration
// seconds after it was started. A launch meanwhile must not take its slot.
TEST_F(CacheView, AViewerSlowToOpenItsConfigurationKeepsItsSlot) {
  WriteBytes(SystemPath(folder_.Path(u"standin-behaviour.txt")), "open-after-ms 7000\n");
  std::u16string moscow = SampleCache(u"Moscow.cache");
  std::u16string kazan = SampleCache(u"Kazan.cache");
  std::vector<ShownMessage> first;
  std::thread slow([&] { first = Run(moscow); });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(Run(kazan).empty());
  slow.join();
  EXPECT_TRUE(first.empty());
  // Whichever launch came first, each cache has a viewer of its own.
  std::set<std::u16string> viewed;
  for (int slot = 1; slot <= 2; ++slot) {
    ViewerRecord record = ViewerStart(Slot(slot));
    ASSERT_FALSE(record.empty()) << "no viewer in slot " << slot;
    EXPECT_EQ(RecordLines(Slot(slot)).size(), 1u) << "more than one viewer in slot " << slot;
    viewed.insert(record.at(u"cache"));
  }
  EXPECT_EQ(viewed, (std::set<std::u16string>{moscow, kazan}));
}

// A viewer that cannot run here ends at once with a failure status: the
// user is told, and the log says with which status.
TEST_F(CacheView, AViewerThatEndsAtOnceWithAFailureIsReported) {
  WriteBytes(SystemPath(folder_.Path(u"standin-behaviour.txt")), "exit 3\n");
  ExpectMessage(Run(SampleCache()), kViewerErrorTitle,
                u"Не удается запустить программу Tessra для просмотра кэша, возможно она "
                u"повреждена или не может работать на этом компьютере.");
  ExpectLogged("viewer", "status 3");
}

TEST_F(CacheView, TheViewersCurrentCacheLeavesItsConfigurationAsItIs) {
  std::u16string cache = SampleCache();
  Run(cache);
  ViewerStart(Slot(1));
  StopViewer(Slot(1));
  std::string before = ReadBytes(SystemPath(Slot(1) + u"tessra.xml"));
  EXPECT_TRUE(Run(cache).empty());
  ExpectViewer(ViewerStart(Slot(1), 2), Slot(1), cache, u"10", u"2", u"79232", u"41088");
  StopViewer(Slot(1));  // a running viewer lets no one read its configuration
  EXPECT_EQ(ReadBytes(SystemPath(Slot(1) + u"tessra.xml")), before);
}

TEST_F(CacheView, AFirstTileUnknownAtStartUpOpensTileZeroAfterANotice) {
  std::u16string cache = MakeCache(folder_.Path(u"big.cache"), "");
  ExpectMessage(
      Run(cache), u"Внимание!",
      u"Возможно открывается кэш Tessra большого размера, для которого программа не может "
      u"определить координаты первого тайла кэша, чтобы сразу отобразить его в программе "
      u"Tessra.\r\n\r\nПоэтому пользователь после запуска программы Tessra с кэшем \r\n" +
          cache +
          u"\r\nможет самостоятельно перейти к просмотру с первого тайла открытого кэша, выбрав "
          u"в контекстном меню в главном окне программы Tessra (после нажатия на нем правой "
          u"кнопки мыши) пункт 'Показать 1-й тайл кэша' и указав затем в списке имя открытого "
          u"кэша.",
      true);
  ExpectViewer(ViewerStart(Slot(1)), Slot(1), cache, u"1", u"0", u"128", u"128");
  ExpectLogged("first tile", "big.cache");
}

// A cache the user keeps in slot 1 under the name of a package member, before
// the slot was ever deployed: the deployment never writes over it.
TEST_F(CacheView, AUsersFileWithAPackageMembersNameIsNeverWrittenOver) {
  fs::create_directories(SystemPath(Slot(1)));
  std::u16string cache = MakeCache(Slot(1) + u"cache", "(9, 309, 160, 2)");
  std::string before = ReadBytes(SystemPath(cache));
  EXPECT_TRUE(Run(cache).empty());
  ExpectViewer(ViewerStart(Slot(1)), Slot(1), cache, u"10", u"2", u"79232", u"41088");
  EXPECT_EQ(ReadBytes(SystemPath(cache)), before);
  EXPECT_GT(SystemEnv().FileSize(Slot(1) + u"cache.cache"), 0);
}

TEST_F(CacheView, AUsersFileInTheConfigurationsPlaceIsReportedAndKept) {
  fs::create_directories(SystemPath(Slot(1)));
  std::u16string cache = MakeCache(Slot(1) + u"tessra.xml", "(9, 309, 160, 2)");
  std::string before = ReadBytes(SystemPath(cache));
  ExpectMessage(Run(cache), kViewerErrorTitle,
                u"Не удается запустить программу Tessra для просмотра кэша, возможно нарушена "
                u"структура файла tessra.xml. Можно закрыть все запущенные копии программы "
                u"Tessra, удалить папку !Tessra и открыть кэш для просмотра снова.");
  EXPECT_EQ(ReadBytes(SystemPath(cache)), before);
  EXPECT_EQ(SystemEnv().FileSize(Slot(1) + u"standin-record.txt"), -1);
  ExpectLogged("configuration", "tessra.xml");
}

TEST_F(CacheView, AReopenedCacheReturnsWhereTheViewerLeftIt) {
  std::u16string moscow = SampleCache(u"Moscow.cache");
  std::u16string kazan = MakeCache(folder_.Path(u"Kazan.cache"), "(4, 5, 6, 1)");
  // Each launch must show nothing and end well: a message or a crash is
  // reported here, not as a missing viewer half a minute later.
  ASSERT_NO_FATAL_FAILURE(RunSilently(moscow));
  ASSERT_NO_FATAL_FAILURE(
      ExpectViewer(ViewerStart(Slot(1)), Slot(1), moscow, u"10", u"2", u"79232", u"41088"));
  StopViewer(Slot(1));
  // Meanwhile the user moved the view, and the viewer saved it.
  std::string config = ReadBytes(SystemPath(Slot(1) + u"tessra.xml"));
  config.replace(config.find("<CX>79232</CX>"), 14, "<CX>5000</CX>");
  config.replace(config.find("<Level>10</Level>"), 17, "<Level>12</Level>");
  WriteBytes(SystemPath(Slot(1) + u"tessra.xml"), config);

  ASSERT_NO_FATAL_FAILURE(RunSilently(kazan));
  ASSERT_NO_FATAL_FAILURE(
      ExpectViewer(ViewerStart(Slot(1), 2), Slot(1), kazan, u"5", u"1", u"1408", u"1664"));
  StopViewer(Slot(1));
  ASSERT_NO_FATAL_FAILURE(RunSilently(moscow));
  ExpectViewer(ViewerStart(Slot(1), 3), Slot(1), moscow, u"12", u"2", u"5000", u"41088");
}

// Several caches selected and opened together: every launch must end with a
// viewer of its own showing its own cache, and every cache remembered, on
// fresh slots and on slots deployed before.
TEST_F(CacheView, CachesOpenedAtOnceGetAViewerEach) {
  // Wine runs each process far slower; four at once already overlap there.
  const int launches = ProgramExtension().empty() ? 16 : 4;
  const int rounds = 3;
  for (int round = 1; round <= rounds; ++round) {
    std::vector<std::u16string> caches;
    for (int i = 0; i < launches; ++i)
      caches.push_back(MakeCache(
          folder_.Path(u"r" + NumberToText(round) + u"-" + NumberToText(i) + u".cache"),
          "(9, 309, 160, 2)"));
    std::vector<std::vector<ShownMessage>> shown =
        test::RunProgramsAtOnce(program_, caches, output_.Path());
    for (int i = 0; i < launches; ++i)
      EXPECT_TRUE(shown[static_cast<size_t>(i)].empty())
          << "round " << round << ": " << Utf16ToUtf8(shown[static_cast<size_t>(i)][0].Title);

    std::set<std::u16string> viewed;
    for (int slot = 1; slot <= launches; ++slot) {
      ViewerRecord record = ViewerStart(Slot(slot), static_cast<size_t>(round));
      ASSERT_FALSE(record.empty()) << "round " << round << ": no viewer in slot " << slot;
      EXPECT_EQ(RecordLines(Slot(slot)).size(), static_cast<size_t>(round))
          << "round " << round << ": more than one viewer in slot " << slot;
      viewed.insert(record.at(u"cache"));
    }
    EXPECT_EQ(viewed, std::set<std::u16string>(caches.begin(), caches.end())) << "round " << round;
    EXPECT_EQ(SystemEnv().FileSize(Slot(launches + 1)), -1) << "round " << round;
    std::string memory = ReadBytes(SystemPath(folder_.Path(u"TessraCacheView_ViewCache.ini")));
    for (const std::u16string& cache : caches)
      EXPECT_NE(memory.find(Utf16ToUtf8(cache) + " = 10,2,79232,41088"), std::string::npos)
          << "round " << round << ": " << Utf16ToUtf8(cache) << " not remembered";
    for (int slot = 1; slot <= launches; ++slot) StopViewer(Slot(slot));
  }
}

// The program where users keep it: a folder with a Cyrillic name or blanks,
// a path longer than Windows' old limit of 260 characters, and on Linux a
// folder name that is not UTF-8. The slot root and the position memory must
// land beside the program, in that very folder, and a viewer must start.
TEST_F(CacheView, TheProgramWorksFromFoldersAsUsersNameThem) {
  struct Case {
    const char* what;
    std::u16string folder;  // below the temporary folder
    bool linuxOnly;
    bool mayRefuse;  // the viewer may be out of reach: then the user is told
  };
  // The program itself still starts from here (its own path is below 260
  // characters), but the viewer's path and its slot's files pass that limit.
  size_t room = folder_.Path().size() < 232 ? 232 - folder_.Path().size() : 8;
  std::u16string level(room / 4, u'x');
  const Case cases[] = {
      {"Cyrillic", u"Карты и кэши", false, false},
      {"long path", level + u"\\" + level + u"\\" + level + u"\\" + level, false, true},
      // 0xFF is no UTF-8 byte; the Linux seam carries it as U+DCFF.
      {"not UTF-8", u"maps\xDCFF", true, false},
  };
  std::u16string cache = SampleCache();
  for (const Case& c : cases) {
    if (c.linuxOnly && !ProgramExtension().empty()) continue;
    std::u16string folder = folder_.Path(c.folder + u"\\");
    fs::create_directories(test::FsPath(folder));
    std::u16string program = folder + u"TessraCacheView" + ProgramExtension();
    fs::copy_file(test::FsPath(program_), test::FsPath(program));
    std::vector<ShownMessage> shown = test::RunProgram(program, cache, output_.Path());
    EXPECT_TRUE(fs::exists(test::FsPath(folder + u"TessraCacheView_ViewCache.ini"))) << c.what;
    std::u16string slot = folder + u"!Tessra\\1\\";
    started_.insert(slot);
    if (!shown.empty() && c.mayRefuse) {
      ASSERT_EQ(shown.size(), 1u) << c.what;
      EXPECT_EQ(shown[0].Text,
                u"Не удается запустить программу Tessra для просмотра кэша, возможно она "
                u"повреждена или не может работать на этом компьютере.")
          << c.what;
      continue;
    }
    EXPECT_TRUE(shown.empty()) << c.what << ": " << Utf16ToUtf8(shown[0].Title);
    auto deadline = std::chrono::steady_clock::now() + kViewerPatience;
    std::string record;
    while (record.empty() && std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(test::FsPath(slot + u"standin-record.txt"));
      std::getline(in, record);
      if (record.empty()) std::this_thread::sleep_for(kPoll);
    }
    EXPECT_NE(record.find("cache=" + Utf16ToUtf8(cache)), std::string::npos) << c.what;
    // Nothing beside the folder: no sibling named with a replacement character.
    for (const auto& entry : fs::directory_iterator(test::FsPath(folder_.Path()))) {
      const auto name = entry.path().filename().native();
      using Unit = fs::path::value_type;
      bool replaced = sizeof(Unit) == 1
                          ? name.find(reinterpret_cast<const Unit*>("\xEF\xBF\xBD")) != name.npos
                          : name.find(static_cast<Unit>(0xFFFD)) != name.npos;
      EXPECT_FALSE(replaced) << c.what;
    }
    std::ofstream(test::FsPath(slot + u"quit"));
  }
}

}  // namespace
}  // namespace tcv
