/*
 * Runs ViewRun end to end on real files in a temporary folder and checks its return code, the
 * messages and viewer starts it asks for, the slot folders it fills and the log it leaves. The
 * fixture builds SQLite caches, sends file access through a wrapper that can inject faults and
 * hands ViewRun a recorder in place of real windows and processes. A test prepares the disk, calls
 * Run once or more, then reads a numbered slot's configuration back. Disk state, messages and
 * starts all carry over between runs of one test, so several tests clear the recorded starts
 * before the run they check.
 */
#include "viewing/ViewRun.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/Text.h"
#include "platform/platform.h"
#include "tests/support/FaultInjectionEnv.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

const std::u16string kCacheErrorTitle = u"Ошибка просмотра кэша";
const std::u16string kViewerErrorTitle = u"Ошибка открытия программы Tessra";
// Expected for three different causes: an empty configuration, a cache list that cannot take an
// entry, and a read that breaks off. The message does not tell them apart; the log line does.
const std::u16string kBrokenConfig =
    u"Не удается запустить программу Tessra для просмотра кэша, возможно нарушена структура "
    u"файла tessra.xml. Можно закрыть все запущенные копии программы Tessra, удалить папку "
    u"!Tessra и открыть кэш для просмотра снова.";

// The page size has to come before the first table, since SQLite applies it only while the
// database is still empty. The sample rows use f2 for the level, f3 for the column, f4 for the row
// and f5 for the layer. The unique index covers those four, so inserting the same tile twice would
// fail the script.
constexpr char kTilesTable[] =
    "PRAGMA page_size=16384;"
    "CREATE TABLE tiles (f1 INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, f2 INTEGER,"
    " f3 INTEGER, f4 INTEGER, f5 INTEGER, f7 INTEGER, f8 INTEGER, f10 DOUBLE, f11 INTEGER,"
    " f12 BLOB);"
    "CREATE UNIQUE INDEX i1 ON tiles (f2, f5, f3, f4);";

using test::SystemPath;

// Information is true for a notice after which the run goes on, and false for an error that ends
// it.
struct Message {
  std::u16string Title, Text;
  bool Information;
};

struct Start {
  std::u16string Path, Folder;
};

// Keeps what ViewRun asks for instead of doing it, so tests can check the order and content of the
// requests. Nothing is cleared between runs; a test that counts starts after an earlier run has to
// empty the list itself.
class Recorder final : public ViewEffects {
 public:
  void ShowMessage(const std::u16string& title, const std::u16string& text,
                   bool information) override {
    Messages.push_back({title, text, information});
  }
  // Success is reported each time, so a run that gets this far ends as if the viewer had come up.
  Status StartViewer(const std::u16string& path, const std::u16string& folder) override {
    Starts.push_back({path, folder});
    return Status::Ok();
  }
  std::vector<Message> Messages;
  std::vector<Start> Starts;
};

class ViewRunTest : public testing::Test {
 protected:
  // A real tile cache beside the executable; sql runs after the tables exist.
  std::u16string MakeCache(const std::u16string& name, const std::string& sql,
                           const char* schema = kTilesTable) {
    sqlite3* db = nullptr;
    // SQLite takes the file name as UTF-8, hence the narrow form of the path here and the UTF-16
    // one for the caller.
    sqlite3_open(folder_.Utf8(name).c_str(), &db);
    // Both parts run as one script, so a schema must end with a semicolon before any sql can
    // follow it.
    std::string script = std::string(schema) + sql;
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // The connection is closed before the path is handed out, so the cache ViewRun opens is
    // complete on disk and not held by the test.
    sqlite3_close(db);
    return folder_.Path(name);
  }

  // A cache whose first tile is level 9, column 309, row 160, layer 2.
  std::u16string SampleCache(const std::u16string& name = u"Moscow.cache") {
    // The key f1 is numbered in insertion order, so the level 9 row is the first tile. Picking the
    // second row by mistake would show at once: its column gives 618 * 256 + 128 = 158336 instead
    // of 79232.
    return MakeCache(name,
                     "INSERT INTO tiles (f2, f3, f4, f5) VALUES (9, 309, 160, 2);"
                     "INSERT INTO tiles (f2, f3, f4, f5) VALUES (10, 618, 321, 2);");
  }

  // As the entry does it: the path, then the start-up probe's verdict.
  int Run(const std::u16string& cachePath, int probeFailed = 0) {
    // The probe itself is not run here; its verdict is passed in as a number, where anything but 0
    // means it failed.
    ViewRequest request;
    request.CachePath = cachePath;
    request.ProbeFailed = probeFailed != 0;
    request.VersionText = u"версия 1.0.7";
    // The path lies in the temporary folder, and the slots, the position file and the log are
    // expected beside it.
    request.ExecutablePath = Executable();
    return ViewRun(env_, effects_, log_, request);
  }

  // Asks the system directly and not env_, so an injected fault cannot distort a check. The tests
  // read -1 as no such file and 0 as an empty one.
  int64_t FileSize(const std::u16string& path) { return SystemEnv().FileSize(path); }
  // Plays a running viewer: with the default share mode nobody else can open the file while the
  // returned object lives. The caller has to keep the pointer, and releasing it ends the hold.
  std::unique_ptr<File> Hold(const std::u16string& path, unsigned share = kShareNone) {
    std::unique_ptr<File> file;
    EXPECT_TRUE(
        SystemEnv().OpenFile(path, kAccessRead, FileCreation::kOpenExisting, share, &file).ok());
    return file;
  }
  std::u16string LogPath() const { return folder_.Path(u"TessraCacheView.log"); }
  // Splits at CR LF. A closing line end adds no empty line, and a last line without one still
  // counts: "a\r\nb" gives "a", then "b" with the end set to the log's size.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::string log = ReadBytes(SystemPath(LogPath()));
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find("\r\n", at);
      if (end == std::string::npos) end = log.size();
      lines.push_back(log.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

  std::u16string Executable() const { return folder_.Path(u"TessraCacheView.exe"); }
  // The trailing backslash lets callers append a file name directly, and it is also part of the
  // folder ViewRun passes to StartViewer.
  std::u16string Slot(int n, const std::u16string& root = u"!Tessra") const {
    return folder_.Path(root + u"\\" + NumberToText(n) + u"\\");
  }
  std::string Config(int n) const { return ReadBytes(SystemPath(Slot(n) + u"tessra.xml")); }
  std::u16string ConfigText(int n) const { return Utf8ToUtf16(Config(n)); }
  // Find counts from 1 and gives 0 for no match. In "<CX>5</CX>" the tag opens at 1 and closes at
  // 6, so the content starts at 1 + 2 + 2 = 5 and is one character long. A missing element gives
  // "(none)", which stays distinct from an empty one.
  std::u16string Element(int n, const std::u16string& tag) const {
    std::u16string text = ConfigText(n);
    size_t open = Find(text, u"<" + tag + u">");
    size_t close = Find(text, u"</" + tag + u">");
    if (open == 0 || close == 0) return u"(none)";
    size_t from = open + tag.size() + 2;
    return Mid(text, static_cast<int64_t>(from), static_cast<int64_t>(close - from));
  }
  // Compares the text as it stands in the file, where the level is counted from one: a tile of
  // level 9 is expected as "10".
  void ExpectViewAt(int slot, const char16_t* level, const char16_t* mode, const char16_t* x,
                    const char16_t* y) const {
    EXPECT_EQ(Element(slot, u"Level"), level);
    EXPECT_EQ(Element(slot, u"CurViewMode"), mode);
    EXPECT_EQ(Element(slot, u"CX"), x);
    EXPECT_EQ(Element(slot, u"CY"), y);
  }
  // Requires exactly one recorded start, so earlier ones must be cleared first. A failed ASSERT
  // leaves only this helper; the calling test carries on.
  void ExpectStartedIn(int slot) const {
    ASSERT_EQ(effects_.Starts.size(), 1u);
    EXPECT_EQ(effects_.Starts[0].Path, Slot(slot) + u"TessraGPS_multi.exe");
    EXPECT_EQ(effects_.Starts[0].Folder, Slot(slot));
  }

  // The order of these members matters, because they are constructed as declared: log_ takes its
  // path from folder_ and its file access from env_, so both must come before it.
  TempFolder folder_;
  // ViewRun and the log share this wrapper, so a fault whose path also fits the log would silence
  // the log as well.
  test::FaultInjectionEnv env_{SystemEnv()};
  Recorder effects_;
  FailureLog log_{env_, LogPath(), "версия 1.0.7"};
};

// For bytes, null and "" differ: null writes no file, while "" creates the file of zero bytes that
// one case needs.
struct InvalidPathCase {
  const char* what;
  std::u16string name;  // beside the executable; empty for an empty path
  const char* bytes;    // a file with these bytes, else nothing or a folder
  bool folder;
  std::u16string text;
};

class InvalidPath : public ViewRunTest, public testing::WithParamInterface<InvalidPathCase> {};

// A refused path has to be caught before any slot is touched, which is why the slot root must
// still be missing at the end.
TEST_P(InvalidPath, ShowsItsMessageAndDeploysNothing) {
  const InvalidPathCase& c = GetParam();
  if (c.bytes) WriteBytes(SystemPath(folder_.Path(c.name)), c.bytes);
  if (c.folder) std::filesystem::create_directory(folder_.Utf8(c.name));
  // The empty case passes a truly empty path and not one built from the temporary folder.
  EXPECT_EQ(Run(c.name.empty() ? u"" : folder_.Path(c.name)), 1);
  ASSERT_EQ(effects_.Messages.size(), 1u) << c.what;
  EXPECT_EQ(effects_.Messages[0].Title, kCacheErrorTitle);
  EXPECT_EQ(effects_.Messages[0].Text, c.text) << c.what;
  EXPECT_FALSE(effects_.Messages[0].Information);
  EXPECT_TRUE(effects_.Starts.empty());
  EXPECT_EQ(FileSize(folder_.Path(u"!Tessra")), -1);
}

// Ending shared by three of the messages; the one for an empty path has a text of its own.
const std::u16string kCannotStart =
    u", поэтому не удается запустить программу Tessra для его просмотра.";

INSTANTIATE_TEST_SUITE_P(
    Paths, InvalidPath,
    testing::Values(
        InvalidPathCase{"empty", u"", nullptr, false, u"Укажите имя файла кэша для его просмотра."},
        InvalidPathCase{"zero bytes", u"zero.cache", "", false,
                        u"Указанный файл кэша имеет размер 0 байт" + kCannotStart},
        InvalidPathCase{"missing", u"missing.cache", nullptr, false,
                        u"Отсутствует файл кэша" + kCannotStart},
        InvalidPathCase{"folder", u"maps", nullptr, true,
                        u"Указанное имя кэша является папкой, а не файлом" + kCannotStart}));

TEST_F(ViewRunTest, FirstRunDeploysSlotOneAndOpensTheFirstTile) {
  std::u16string cache = SampleCache();
  EXPECT_EQ(Run(cache), 0);
  EXPECT_TRUE(effects_.Messages.empty());
  ExpectStartedIn(1);
  EXPECT_GT(FileSize(Slot(1) + u"TessraGPS_multi.exe"), 0);
  // The archive must be gone from the slot once the viewer has been unpacked from it.
  EXPECT_EQ(FileSize(Slot(1) + u"Tessra_v2.9.5_no_folder_start.zip"), -1);

  std::string config = Config(1);
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // byte order mark comes first.
  EXPECT_EQ(config.rfind("\xEF\xBB\xBF", 0), 0u);
  // Entry 0 is the sample that ships with the viewer, so the first cache opened becomes entry 1
  // and the count 2. The leading 1 marks an entry as enabled.
  EXPECT_NE(config.find("<Cache0>1|cache|cache</Cache0>\r\n    <Cache1>1|1. Moscow|" +
                        Utf16ToUtf8(cache) + "</Cache1>\r\n  </cache>"),
            std::string::npos);
  EXPECT_EQ(Element(1, u"Count"), u"2");
  ExpectViewAt(1, u"10", u"2", u"79232", u"41088");  // 309 * 256 + 128, 160 * 256 + 128
  // The position file holds the same four numbers as the configuration, under the cache's path and
  // with the level already counted from one.
  std::string memory = ReadBytes(SystemPath(folder_.Path(u"TessraCacheView_ViewCache.ini")));
  EXPECT_NE(memory.find(Utf16ToUtf8(cache) + " = 10,2,79232,41088"), std::string::npos);
}

// A file blocks a folder of the same name. With !Tessra and !Tessra1 both taken, the search has to
// arrive at !Tessra2 and must leave the blocking files alone.
TEST_F(ViewRunTest, AFileNamedLikeTheSlotRootMovesItToTheNextNumber) {
  WriteBytes(SystemPath(folder_.Path(u"!Tessra")), "");
  WriteBytes(SystemPath(folder_.Path(u"!Tessra1")), "a file");
  EXPECT_EQ(Run(SampleCache()), 0);
  ASSERT_EQ(effects_.Starts.size(), 1u);
  EXPECT_EQ(effects_.Starts[0].Folder, Slot(1, u"!Tessra2"));
  EXPECT_EQ(FileSize(folder_.Path(u"!Tessra")), 0);
}

TEST_F(ViewRunTest, ASlotHeldByARunningViewerIsPassedOver) {
  std::u16string cache = SampleCache();
  Run(cache);
  // An exclusively held configuration is what marks a slot as in use.
  auto viewer = Hold(Slot(1) + u"tessra.xml");
  ASSERT_TRUE(viewer);
  effects_.Starts.clear();
  EXPECT_EQ(Run(cache), 0);
  ExpectStartedIn(2);
  EXPECT_GT(FileSize(Slot(2) + u"TessraGPS_multi.exe"), 0);

  // Once the hold ends, slot 1 is chosen again although slot 2 is deployed too, so the search
  // starts from the lowest number on each run.
  viewer.reset();
  effects_.Starts.clear();
  EXPECT_EQ(Run(cache), 0);
  ExpectStartedIn(1);
}

TEST_F(ViewRunTest, NoSlotThatCanBeOpenedShowsNoFreeSlot) {
  // Every name for the slot root is taken by a file, so no slot folder can
  // be made.
  WriteBytes(SystemPath(folder_.Path(u"!Tessra")), "");
  // Together with the plain name this blocks 1001 roots. A search that went on past 1000 would
  // find a free name and start the viewer, and the test would fail.
  for (int i = 1; i <= 1000; ++i)
    WriteBytes(SystemPath(folder_.Path(u"!Tessra" + NumberToText(i))), "");
  EXPECT_EQ(Run(SampleCache()), 1);
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_EQ(effects_.Messages[0].Title, kViewerErrorTitle);
  EXPECT_EQ(effects_.Messages[0].Text,
            u"Не удается запустить программу Tessra для просмотра кэша, возможно на диске "
            u"недостаточно места.");
  EXPECT_TRUE(effects_.Starts.empty());
}

TEST_F(ViewRunTest, ASlotWithTheViewerIsNotDeployedAgain) {
  std::u16string cache = SampleCache();
  Run(cache);
  // The deleted file serves as the marker: if the second run unpacked the viewer again, it would
  // be back.
  ASSERT_TRUE(SystemEnv().DeleteFile(Slot(1) + u"cache.cache").ok());
  Run(cache);
  EXPECT_EQ(FileSize(Slot(1) + u"cache.cache"), -1);
}

struct BrokenSlotCase {
  const char* what;
  bool viewerIsFolder;
};

class BrokenSlot : public ViewRunTest, public testing::WithParamInterface<BrokenSlotCase> {};

// Either kind of entry under the viewer's name counts as deployed. The check on the slot's cache
// folder shows that nothing was unpacked, and the configuration of size 0 that the run has to
// report as broken is its own doing.
TEST_P(BrokenSlot, ASlotWithoutConfigurationShowsBrokenConfig) {
  // The viewer executable (or a folder in its place) stops the deployment;
  // the slot test then creates an empty configuration.
  std::filesystem::create_directories(SystemPath(Slot(1)));
  if (GetParam().viewerIsFolder)
    std::filesystem::create_directory(SystemPath(Slot(1) + u"TessraGPS_multi.exe"));
  else
    WriteBytes(SystemPath(Slot(1) + u"TessraGPS_multi.exe"), "viewer");
  EXPECT_EQ(Run(SampleCache()), 1);
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_EQ(effects_.Messages[0].Title, kViewerErrorTitle);
  EXPECT_EQ(effects_.Messages[0].Text, kBrokenConfig);
  EXPECT_EQ(FileSize(Slot(1) + u"tessra.xml"), 0);
  EXPECT_EQ(FileSize(Slot(1) + u"cache"), -1);
  EXPECT_TRUE(effects_.Starts.empty());
}

INSTANTIATE_TEST_SUITE_P(Viewers, BrokenSlot,
                         testing::Values(BrokenSlotCase{"viewer file", false},
                                         BrokenSlotCase{"folder in its place", true}));

TEST_F(ViewRunTest, ACacheListThatCannotTakeTheCacheShowsBrokenConfig) {
  std::u16string cache = SampleCache();
  Run(cache);
  // The list lacks its closing tag, so there is no place to insert a second entry. The file has to
  // come through the failed run byte for byte.
  std::string config = "\xEF\xBB\xBF<conf>\r\n  <cache>\r\n    <Count>1</Count>\r\n"
                       "    <Cache0>1|cache|cache</Cache0>\r\n</conf>\r\n";
  WriteBytes(SystemPath(Slot(1) + u"tessra.xml"), config);
  effects_.Starts.clear();
  EXPECT_EQ(Run(SampleCache(u"Kazan.cache")), 1);
  // Messages are not cleared after the first run, so a count of one also proves that the first run
  // showed none.
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_EQ(effects_.Messages[0].Text, kBrokenConfig);
  EXPECT_EQ(Config(1), config);
  EXPECT_TRUE(effects_.Starts.empty());
}

TEST_F(ViewRunTest, TheViewersCurrentCacheLeavesTheConfigurationUnchanged) {
  std::u16string cache = SampleCache();
  Run(cache);
  std::string before = Config(1);
  effects_.Starts.clear();
  EXPECT_EQ(Run(cache), 0);
  EXPECT_EQ(Config(1), before);
  ExpectStartedIn(1);
}

// The table is as empty as in the "no first record" case below; only the failed probe turns the
// error into a notice and lets the run continue. Tile zero gives 0 * 256 + 128 = 128 for both
// coordinates and level 0 + 1 = 1.
TEST_F(ViewRunTest, AnUnknownFirstTileOpensTileZeroAfterANotice) {
  std::u16string cache = MakeCache(u"big.cache", "");
  EXPECT_EQ(Run(cache, 1), 0);
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_EQ(effects_.Messages[0].Title, u"Внимание!");
  EXPECT_TRUE(effects_.Messages[0].Information);
  EXPECT_EQ(effects_.Messages[0].Text,
            u"Возможно открывается кэш Tessra большого размера, для которого программа не может "
            u"определить координаты первого тайла кэша, чтобы сразу отобразить его в программе "
            u"Tessra.\r\n\r\nПоэтому пользователь после запуска программы Tessra с кэшем \r\n" +
                cache +
                u"\r\nможет самостоятельно перейти к просмотру с первого тайла открытого кэша, "
                u"выбрав в контекстном меню в главном окне программы Tessra (после нажатия на нем "
                u"правой кнопки мыши) пункт 'Показать 1-й тайл кэша' и указав затем в списке имя "
                u"открытого кэша.");
  ExpectStartedIn(1);
  ExpectViewAt(1, u"1", u"0", u"128", u"128");
}

// The tail is the last line of the message, after the fixed opening and the cache's path.
struct UnreadableCase {
  const char* what;
  const char* schema;  // null: a text file
  std::u16string tail;
};

class UnreadableCache : public ViewRunTest,
                        public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableCache, ShowsTheReasonAndLeavesTheConfigurationAsRead) {
  const UnreadableCase& c = GetParam();
  std::u16string cache = folder_.Path(u"bad.cache");
  if (c.schema) MakeCache(u"bad.cache", "", c.schema);
  else WriteBytes(SystemPath(cache), std::string(4096, 't'));
  // A good cache goes first so that the configuration holds an entry worth losing. The failing run
  // must give up on the tile before it changes the list, or the comparison below would differ.
  Run(SampleCache());  // deploys slot 1, which then lists Moscow
  std::string before = Config(1);
  effects_.Starts.clear();

  EXPECT_EQ(Run(cache), 1);
  ASSERT_EQ(effects_.Messages.size(), 1u) << c.what;
  EXPECT_EQ(effects_.Messages[0].Title, kViewerErrorTitle);
  EXPECT_EQ(effects_.Messages[0].Text,
            u"Не удается запустить программу Tessra для просмотра кэша:\r\n" + cache + u"\r\n" +
                c.tail)
      << c.what;
  EXPECT_FALSE(effects_.Messages[0].Information);
  EXPECT_EQ(Config(1), before);
  EXPECT_TRUE(effects_.Starts.empty());
}

// For the missing table the reason is SQLite's own error text behind a fixed opening, so it
// changes if the table name in the query does.
INSTANTIATE_TEST_SUITE_P(
    Caches, UnreadableCache,
    testing::Values(UnreadableCase{"no first record", kTilesTable, u"Возможно выбранный файл пуст"},
                    UnreadableCase{"not a database", nullptr,
                                   u"Выбранный файл не является кэшем Tessra"},
                    UnreadableCase{"no tiles table", "CREATE TABLE other (a);",
                                   u"Описание ошибки: no such table: tiles"}));

TEST_F(ViewRunTest, AReopenedCacheReturnsWhereTheViewerLeftIt) {
  std::u16string moscow = SampleCache(u"Moscow.cache");
  std::u16string kazan = SampleCache(u"Kazan.cache");
  Run(moscow);
  // The user moves the view; the viewer writes it to its configuration.
  std::string config = Config(1);
  // The lengths must match the text being replaced: 4 + 5 + 5 = 14 here and 7 + 2 + 8 = 17 below.
  // If a run wrote other values, find would miss and replace would throw.
  config.replace(config.find("<CX>79232</CX>"), 14, "<CX>5000</CX>");
  config.replace(config.find("<Level>10</Level>"), 17, "<Level>12</Level>");
  WriteBytes(SystemPath(Slot(1) + u"tessra.xml"), config);

  // The configuration has room for one view only, so this run has to save Moscow's position from
  // it before writing Kazan's. Otherwise the next run would bring back 79232 instead of 5000.
  Run(kazan);
  ExpectViewAt(1, u"10", u"2", u"79232", u"41088");
  Run(moscow);
  ExpectViewAt(1, u"12", u"2", u"5000", u"41088");
  EXPECT_EQ(effects_.Starts.size(), 3u);
  EXPECT_TRUE(effects_.Messages.empty());
}

// --- the failure log ---

TEST_F(ViewRunTest, ASuccessfulRunWritesNoLog) {
  EXPECT_EQ(Run(SampleCache()), 0);
  EXPECT_FALSE(test::Exists(SystemPath(LogPath())));
}

// The name in what also steers the test: Prepare and the test body compare it, so renaming a case
// means changing it there too.
struct LoggedMessageCase {
  const char* what;
  const char* step;
  const char* path;  // a part of the path named in the line
};

class LoggedMessage : public ViewRunTest,
                      public testing::WithParamInterface<LoggedMessageCase> {
 protected:
  // The cache path of the case, with whatever the case needs beside it.
  std::u16string Prepare(const std::string& what) {
    if (what == "empty path") return u"";
    if (what == "missing cache") return folder_.Path(u"missing.cache");
    // This cache and the next are equally empty; they take different paths because the test
    // reports a failed probe for this one alone.
    if (what == "unknown first tile") return MakeCache(u"big.cache", "");
    if (what == "unreadable first tile") return MakeCache(u"empty.cache", "");
    // A viewer without a configuration.
    std::filesystem::create_directories(SystemPath(Slot(1)));
    WriteBytes(SystemPath(Slot(1) + u"TessraGPS_multi.exe"), "viewer");
    return SampleCache();
  }
};

TEST_P(LoggedMessage, LeavesOneLineWithTimeVersionAndStep) {
  const LoggedMessageCase& c = GetParam();
  std::u16string cache = Prepare(c.what);
  Run(cache, std::string(c.what) == "unknown first tile" ? 1 : 0);
  ASSERT_EQ(effects_.Messages.size(), 1u);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  // The offset is in bytes and covers the time and what follows it. The Cyrillic letters come
  // after that point, so their two-byte UTF-8 form does not shift it.
  EXPECT_EQ(lines[0].find("версия 1.0.7 "), 21u) << "time, then version: " << lines[0];
  EXPECT_NE(lines[0].find(std::string(" ") + c.step + ": "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(c.path), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Messages, LoggedMessage,
    testing::Values(LoggedMessageCase{"empty path", "check cache", ""},
                    LoggedMessageCase{"missing cache", "check cache", "missing.cache"},
                    LoggedMessageCase{"no count", "configuration", "tessra.xml"},
                    LoggedMessageCase{"unknown first tile", "first tile", "big.cache"},
                    LoggedMessageCase{"unreadable first tile", "first tile", "empty.cache"}));

// The system's own words for a kind of failure, as the log must carry them.
std::string SystemText(ErrorKind kind) { return SimulatedError(kind, "x", u"").text(); }

TEST_F(ViewRunTest, NoSpaceForTheDeploymentIsLoggedWithTheSystemsCause) {
  // Full where the slots go; the log beside the executable still has room.
  env_.Fail(test::Operation::kCreateFolder, u"!Tessra", ErrorKind::kNoSpace);
  // Each root the search may try contains this name, so moving on to the next number does not
  // help. The log's file name lacks the exclamation mark and is not hit.
  env_.Fail(test::Operation::kWrite, u"!Tessra", ErrorKind::kNoSpace);
  EXPECT_EQ(Run(SampleCache()), 1);
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_NE(effects_.Messages[0].Text.find(u"недостаточно места"), std::u16string::npos);
  env_.ClearFaults();  // the log itself must be writable to be read here
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("find slot: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(SystemText(ErrorKind::kNoSpace)), std::string::npos) << lines[0];
}

// Failures a run gets past: it still returns 0, and the log is where they show.
struct PassedStepCase {
  const char* what;
  test::Operation operation;
  std::u16string path;
  ErrorKind kind;
  const char* step;
};

class PassedStep : public ViewRunTest, public testing::WithParamInterface<PassedStepCase> {};

TEST_P(PassedStep, IsLoggedWithTheSystemsCause) {
  const PassedStepCase& c = GetParam();
  env_.Fail(c.operation, c.path, c.kind);
  EXPECT_EQ(Run(SampleCache()), 0);
  env_.ClearFaults();
  std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  // Only the first line is compared, as later steps may add lines of their own.
  EXPECT_NE(lines[0].find(std::string(c.step) + ": "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(SystemText(c.kind)), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PassedStep,
    testing::Values(PassedStepCase{"position file denied", test::Operation::kOpen,
                                   u"_ViewCache.ini", ErrorKind::kAccessDenied, "recall position"},
                    PassedStepCase{"configuration held", test::Operation::kReplace, u"tessra.xml",
                                   ErrorKind::kSharingViolation, "write configuration"}));

TEST_F(ViewRunTest, AConfigurationReadThatBreaksOffIsAFailureWithItsCause) {
  std::u16string cache = SampleCache();
  Run(cache);
  // Set after the first run, so the slot is deployed and its configuration complete. The part read
  // before the break must not be taken for the whole file, or a shortened configuration could be
  // written back.
  env_.FailReadsAfter(u"tessra.xml", 10);
  EXPECT_EQ(Run(SampleCache(u"Kazan.cache")), 1);
  env_.ClearFaults();
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_EQ(effects_.Messages[0].Text, kBrokenConfig);
  std::vector<std::string> lines = LogLines();
  // One line for two runs: the successful first run must not have logged anything.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("configuration: read"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(SystemText(ErrorKind::kIo)), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace tcv
