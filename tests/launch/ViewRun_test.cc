/*
 * Runs ViewRun end to end in a real temporary folder and checks what the user would notice: the
 * refusal code, the messages, the viewer's start, the slot's files and the failure log. A test
 * lays out a cache, and perhaps a slot or a fault, calls Run, then reads the recorded effects and
 * the files on disk. Runs within one test share the folder and the recorder, so a first Run often
 * serves only to deploy slot 1. Effects pile up across runs, so tests that check one later run
 * clear the recorded starts first.
 */
#include "launch/ViewRun.h"

#include "tests/launch/ViewRunFixture.h"

namespace tcv {
namespace {

// One cache path that must be refused before a slot is made. In bytes, null and the empty string
// differ: null creates no file, while "" creates a file of zero length, which separates the
// missing case from the zero bytes case.
struct InvalidPathCase {
  const char* what;
  std::u16string name;  // beside the executable; empty for an empty path
  const char* bytes;    // a file with these bytes, else nothing or a folder
  bool folder;
  MessageKind kind;
  std::u16string text;
};

class InvalidPath : public ViewRunTest, public testing::WithParamInterface<InvalidPathCase> {};

TEST_P(InvalidPath, ShowsItsMessageAndDeploysNothing) {
  const InvalidPathCase& c = GetParam();
  // Tests the pointer, not the length, so the zero bytes case still gets its file.
  if (c.bytes) WriteBytes(SystemPath(folder_.Path(c.name)), c.bytes);
  if (c.folder) std::filesystem::create_directory(folder_.Utf8(c.name));
  // An empty name must reach Run as an empty path; joined to the folder, it would name the
  // temporary folder itself and test a different refusal.
  EXPECT_EQ(Run(c.name.empty() ? u"" : folder_.Path(c.name)).Refusal, c.kind) << c.what;
  // ASSERT rather than EXPECT, because the lines below index the first message and would read past
  // an empty vector.
  ASSERT_EQ(effects_.Messages.size(), 1u) << c.what;
  EXPECT_EQ(effects_.Messages[0].Title, kCacheErrorTitle);
  EXPECT_EQ(effects_.Messages[0].Text, c.text) << c.what;
  EXPECT_FALSE(effects_.Messages[0].Information);
  EXPECT_TRUE(effects_.Starts.empty());
  // FileSize gives -1 for a path where nothing exists, so this shows that not even the slot root
  // was made.
  EXPECT_EQ(FileSize(folder_.Path(u"!Tessra")), -1);
}

// The ending shared by three of the four texts; the empty path has a complete sentence of its own.
const std::u16string kCannotStart =
    u", поэтому не удается запустить программу Tessra для его просмотра.";

INSTANTIATE_TEST_SUITE_P(
    Paths, InvalidPath,
    testing::Values(
        InvalidPathCase{"empty", u"", nullptr, false, MessageKind::kNoCachePath,
                        u"Укажите имя файла кэша для его просмотра."},
        InvalidPathCase{"zero bytes", u"zero.cache", "", false, MessageKind::kEmptyCache,
                        u"Указанный файл кэша имеет размер 0 байт" + kCannotStart},
        InvalidPathCase{"missing", u"missing.cache", nullptr, false, MessageKind::kMissingCache,
                        u"Отсутствует файл кэша" + kCannotStart},
        InvalidPathCase{"folder", u"maps", nullptr, true, MessageKind::kCacheIsFolder,
                        u"Указанное имя кэша является папкой, а не файлом" + kCannotStart}));

// The whole path of a first launch: slot 1 is filled, the cache is listed in its configuration,
// the view is set to the first tile, and that position is also remembered beside the executable.
TEST_F(ViewRunTest, FirstRunDeploysSlotOneAndOpensTheFirstTile) {
  std::u16string cache = SampleCache();
  EXPECT_EQ(Run(cache).Refusal, MessageKind::kNone);
  EXPECT_TRUE(effects_.Messages.empty());
  ExpectStartedIn(1);
  EXPECT_GT(FileSize(Slot(1) + u"TessraGPS_multi.exe"), 0);
  // The package archive must not be left behind in the slot once its contents are in place.
  EXPECT_EQ(FileSize(Slot(1) + u"Tessra_v2.9.5_no_folder_start.zip"), -1);

  std::string config = Config(1);
  // Searching backwards from position 0 can match only at the start, so this checks that the file
  // begins with the UTF-8 byte order mark.
  EXPECT_EQ(config.rfind("\xEF\xBB\xBF", 0), 0u);
  // The new entry follows the package's own Cache0 and is titled with the file name without its
  // extension. The closing cache tag is part of the searched text, so an entry after Cache1 would
  // fail the test.
  EXPECT_NE(config.find("<Cache0>1|cache|cache</Cache0>\r\n    <Cache1>1|1. Moscow|" +
                        Utf16ToUtf8(cache) + "</Cache1>\r\n  </cache>"),
            std::string::npos);
  EXPECT_EQ(Element(1, u"Count"), u"2");
  // The tile's level 9 is written as 10, one higher, and its layer 2 becomes the view mode. The
  // position is the middle of the 256-pixel tile, hence the added 128.
  ExpectViewAt(1, u"10", u"2", u"79232", u"41088");  // 309 * 256 + 128, 160 * 256 + 128
  // The remembered line holds level, mode, x and y in that order, the same four values the
  // configuration just received.
  std::string memory = ReadBytes(SystemPath(folder_.Path(u"TessraCacheView_ViewCache.ini")));
  EXPECT_NE(memory.find(Utf16ToUtf8(cache) + " = 10,2,79232,41088"), std::string::npos);
}

// Both the plain name and the name with 1 are taken by files, so the root becomes !Tessra2. The
// slot number inside the new root still starts at 1.
TEST_F(ViewRunTest, AFileNamedLikeTheSlotRootMovesItToTheNextNumber) {
  WriteBytes(SystemPath(folder_.Path(u"!Tessra")), "");
  WriteBytes(SystemPath(folder_.Path(u"!Tessra1")), "a file");
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kNone);
  ASSERT_EQ(effects_.Starts.size(), 1u);
  EXPECT_EQ(effects_.Starts[0].Folder, Slot(1, u"!Tessra2"));
  // Size 0 means the file is still there and still a file; it was neither deleted nor turned into
  // a folder.
  EXPECT_EQ(FileSize(folder_.Path(u"!Tessra")), 0);
}

TEST_F(ViewRunTest, ASlotHeldByARunningViewerIsPassedOver) {
  std::u16string cache = SampleCache();
  Run(cache);
  // Opening the configuration with no sharing stands in for a running viewer. The handle has to
  // live through the next Run, since releasing it frees the slot.
  auto viewer = Hold(Slot(1) + u"tessra.xml");
  ASSERT_TRUE(viewer);
  // ExpectStartedIn demands exactly one recorded start, so the one from the first run has to go.
  effects_.Starts.clear();
  EXPECT_EQ(Run(cache).Refusal, MessageKind::kNone);
  ExpectStartedIn(2);
  EXPECT_GT(FileSize(Slot(2) + u"TessraGPS_multi.exe"), 0);

  // With the handle closed, slot 1 is chosen again although slot 2 now exists and is complete: the
  // lowest usable number wins.
  viewer.reset();
  effects_.Starts.clear();
  EXPECT_EQ(Run(cache).Refusal, MessageKind::kNone);
  ExpectStartedIn(1);
}

TEST_F(ViewRunTest, NoSlotThatCanBeOpenedShowsNoFreeSlot) {
  // Every name for the slot root is taken by a file, so no slot folder can
  // be made.
  WriteBytes(SystemPath(folder_.Path(u"!Tessra")), "");
  // With the plain name above, this takes 1001 names. The search for a root has to give up by
  // !Tessra1000, or a folder would be made and the run would succeed.
  for (int i = 1; i <= 1000; ++i)
    WriteBytes(SystemPath(folder_.Path(u"!Tessra" + NumberToText(i))), "");
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kNoFreeSlot);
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
  // The deleted file serves as a marker: a second deployment would put it back, so its absence
  // after the next run proves that the slot was reused as it stood.
  ASSERT_TRUE(SystemEnv().RemoveFile(Slot(1) + u"cache.cache").ok());
  Run(cache);
  EXPECT_EQ(FileSize(Slot(1) + u"cache.cache"), -1);
}

TEST_F(ViewRunTest, AViewerWithoutConfigurationIsCompletedAndReplaced) {
  // A viewer executable that is not the package's own, as a user may have
  // put there; the configuration is missing. A program file is the
  // package's: the slot gets the package's viewer.
  std::filesystem::create_directories(SystemPath(Slot(1)));
  WriteBytes(SystemPath(Slot(1) + u"TessraGPS_multi.exe"), "viewer");
  std::u16string cache = SampleCache();
  EXPECT_EQ(Run(cache).Refusal, MessageKind::kNone);
  EXPECT_TRUE(effects_.Messages.empty());
  ExpectStartedIn(1);
  // The planted file holds only the 6 bytes of "viewer", so a size above 1000 shows that it was
  // replaced.
  EXPECT_GT(FileSize(Slot(1) + u"TessraGPS_multi.exe"), 1000);
  // No .new file may remain beside the viewer once the replacement is finished.
  EXPECT_FALSE(test::Exists(Slot(1) + u"TessraGPS_multi.exe.new"));
  EXPECT_NE(Config(1).find(Utf16ToUtf8(cache)), std::string::npos);
  EXPECT_GT(FileSize(Slot(1) + u"cache.cache"), 0);
}

TEST_F(ViewRunTest, AnEmptyConfigurationLeftByAnInterruptedStartIsMadeAnew) {
  std::u16string cache = SampleCache();
  Run(cache);
  // Cuts the configuration to zero bytes while the viewer and the other slot files stay in place.
  WriteBytes(SystemPath(Slot(1) + u"tessra.xml"), "");
  effects_.Starts.clear();
  EXPECT_EQ(Run(SampleCache(u"Kazan.cache")).Refusal, MessageKind::kNone);
  EXPECT_TRUE(effects_.Messages.empty());
  ExpectStartedIn(1);
  // Two entries are the package's own cache and Kazan. Moscow, listed before the file was emptied,
  // is gone, so the list was built afresh and not recovered.
  EXPECT_EQ(Element(1, u"Count"), u"2");
}

TEST_F(ViewRunTest, ASlotThatCannotBeMadeWholeIsPassedOver) {
  // A folder takes the viewer's file name, and the file put inside keeps it from being empty. Slot
  // 1 therefore cannot get its viewer, and the run must move on to slot 2.
  std::filesystem::create_directories(SystemPath(Slot(1) + u"TessraGPS_multi.exe"));
  WriteBytes(SystemPath(Slot(1) + u"TessraGPS_multi.exe\\mine.txt"), "the user's");
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kNone);
  ExpectStartedIn(2);
  // FileSize gives -2 for a folder, so the user's folder is still in place.
  EXPECT_EQ(FileSize(Slot(1) + u"TessraGPS_multi.exe"), -2);
  EXPECT_EQ(LogEntries(), std::vector<std::string>{
                              "test slot: open: <folder>\\!Tessra\\1\\TessraGPS_multi.exe: not a regular file"});
}

TEST_F(ViewRunTest, ACacheListThatCannotTakeTheCacheShowsBrokenConfig) {
  std::u16string cache = SampleCache();
  Run(cache);
  // The list has a count and one entry but no closing cache tag. The file can be read in full, yet
  // there is no proper end of the list to add Kazan to.
  std::string config = "\xEF\xBB\xBF<conf>\r\n  <cache>\r\n    <Count>1</Count>\r\n"
                       "    <Cache0>1|cache|cache</Cache0>\r\n</conf>\r\n";
  WriteBytes(SystemPath(Slot(1) + u"tessra.xml"), config);
  effects_.Starts.clear();
  EXPECT_EQ(Run(SampleCache(u"Kazan.cache")).Refusal, MessageKind::kBrokenConfig);
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_EQ(effects_.Messages[0].Text, kBrokenConfig);
  // A refused configuration stays byte for byte as it was, with no half-made edit left in it.
  EXPECT_EQ(Config(1), config);
  EXPECT_TRUE(effects_.Starts.empty());
}

TEST_F(ViewRunTest, TheViewersCurrentCacheLeavesTheConfigurationUnchanged) {
  std::u16string cache = SampleCache();
  Run(cache);
  // Taken after the first run, when Moscow is already the listed and current cache, so the second
  // run has nothing to change.
  std::string before = Config(1);
  effects_.Starts.clear();
  EXPECT_EQ(Run(cache).Refusal, MessageKind::kNone);
  EXPECT_EQ(Config(1), before);
  ExpectStartedIn(1);
}

// A cache whose first record is missing, as the start-up probe finds it:
// no message of refusal, the note, and the viewer at tile 0, 0.
TEST_F(ViewRunTest, AnUnknownFirstTileOpensTileZeroAfterANotice) {
  // The tiles table exists but has no rows. The probe in Run is a real one here, and it finds no
  // first tile without the cache counting as unreadable.
  std::u16string cache = MakeCache(u"big.cache", "");
  ViewOutcome outcome = Run(cache);
  EXPECT_TRUE(outcome.ViewerStarted());
  EXPECT_TRUE(outcome.Noted);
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
  // The user reads the note first; the viewer opens once it is closed.
  EXPECT_EQ(effects_.Order, (std::vector<std::string>{"message", "start"}));
  // Tile 0, 0 at level 0 follows the same rule as a known tile: level 0 + 1 = 1, and 0 * 256 + 128
  // = 128 for both coordinates.
  ExpectViewAt(1, u"1", u"0", u"128", u"128");
}

// The note's line says why the start-up probe found no first tile, in the
// database layer's words.
TEST_F(ViewRunTest, TheNotesLineCarriesTheStartUpProbesCause) {
  std::u16string cache = MakeCache(u"big.cache", "");
  Status locked = Status::Error(ErrorKind::kSharingViolation, "read first tile", cache, 5,
                                "database is locked");
  // The 1 makes Run skip its own probe and hand over this status as the cause, so the text in the
  // log can be checked exactly.
  EXPECT_TRUE(Run(cache, 1, locked).Noted);
  EXPECT_EQ(LogEntries(), std::vector<std::string>{
                              "first tile: unknown at start-up, opening at tile 0, 0: read first "
                              "tile: <folder>\\big.cache: database is locked"});
}

// A file that exists and can be opened but does not work as a tile cache. The tail is the last
// line of the message, which may be worded differently from the logged text.
struct UnreadableCase {
  const char* what;
  const char* schema;  // null: a text file
  std::u16string tail;
  const char* logged;  // the database layer's own words in the log
};

class UnreadableCache : public ViewRunTest,
                        public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableCache, ShowsTheReasonAndLeavesTheConfigurationAsRead) {
  const UnreadableCase& c = GetParam();
  std::u16string cache = folder_.Path(u"bad.cache");
  if (c.schema) MakeCache(u"bad.cache", "", c.schema);
  else WriteBytes(SystemPath(cache), std::string(4096, 't'));
  Run(SampleCache());  // deploys slot 1, which then lists Moscow
  std::string before = Config(1);
  effects_.Starts.clear();

  EXPECT_EQ(Run(cache).Refusal, MessageKind::kCacheUnreadable);
  ASSERT_EQ(effects_.Messages.size(), 1u) << c.what;
  EXPECT_EQ(effects_.Messages[0].Title, kViewerErrorTitle);
  EXPECT_EQ(effects_.Messages[0].Text,
            u"Не удается запустить программу Tessra для просмотра кэша:\r\n" + cache + u"\r\n" +
                c.tail)
      << c.what;
  EXPECT_FALSE(effects_.Messages[0].Information);
  // The slot already works for Moscow, and a refused cache must not leave its entry or position
  // there.
  EXPECT_EQ(Config(1), before);
  EXPECT_TRUE(effects_.Starts.empty());
  // Two runs but one line: the successful Moscow run wrote nothing to the log.
  EXPECT_EQ(LogEntries(), std::vector<std::string>{std::string("first tile: read first tile: "
                                                               "<folder>\\bad.cache: ") +
                                                   c.logged})
      << c.what;
}

// The first case fails as a file format and gets a message of its own; the second is a valid
// database without the expected table, so the database's words are shown to the user as well.
INSTANTIATE_TEST_SUITE_P(
    Caches, UnreadableCache,
    testing::Values(UnreadableCase{"not a database", nullptr,
                                   u"Выбранный файл не является кэшем Tessra",
                                   "file is not a database"},
                    UnreadableCase{"no tiles table", "CREATE TABLE other (a);",
                                   u"Описание ошибки: no such table: tiles",
                                   "no such table: tiles"}));

// The system's own words for a kind of failure, as the log must carry them.
std::string SystemText(ErrorKind kind) { return SimulatedError(kind, "x", u"").text(); }

// A cache that this user may not read: the start-up probe found nothing, but
// that is no large cache, and a viewer could not open it either.
TEST_F(ViewRunTest, ACacheThatCannotBeOpenedForReadingIsRefusedWithTheSystemsCause) {
  std::u16string cache = SampleCache();
  // The fault lives in env_, while the probe in Run goes through SystemEnv and would still read
  // the cache. That is why the next line passes 1 to leave the probe out.
  env_.Fail(test::Operation::kOpen, u"Moscow.cache", ErrorKind::kAccessDenied);
  EXPECT_EQ(Run(cache, 1).Refusal, MessageKind::kCacheUnreadable);
  env_.ClearFaults();
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_EQ(effects_.Messages[0].Title, kViewerErrorTitle);
  EXPECT_EQ(effects_.Messages[0].Text,
            u"Не удается запустить программу Tessra для просмотра кэша:\r\n" + cache +
                u"\r\nОписание ошибки: " + Utf8ToUtf16(SystemText(ErrorKind::kAccessDenied)));
  EXPECT_TRUE(effects_.Starts.empty());
  // Nothing is made or remembered for it.
  EXPECT_EQ(FileSize(folder_.Path(u"!Tessra")), -1);
  // The position file is absent too, so the refusal comes before anything is remembered.
  EXPECT_EQ(FileSize(folder_.Path(u"TessraCacheView_ViewCache.ini")), -1);
  EXPECT_EQ(LogEntries(), std::vector<std::string>{
                              "check cache: open: <folder>\\Moscow.cache: " +
                              SystemText(ErrorKind::kAccessDenied)});
}

// A writer that shares no reading (a copy in progress on Windows) only
// keeps the first tile unknown: the launch goes on with its note.
TEST_F(ViewRunTest, ACacheHeldByAWriterIsNoFailure) {
  std::u16string cache = SampleCache();
  // The setup matches the access-denied test except for the kind of error, and that alone turns a
  // refusal into a launch with a note.
  env_.Fail(test::Operation::kOpen, u"Moscow.cache", ErrorKind::kSharingViolation);
  ViewOutcome outcome = Run(cache, 1);
  EXPECT_TRUE(outcome.ViewerStarted());
  EXPECT_TRUE(outcome.Noted);
  ExpectStartedIn(1);
}

TEST_F(ViewRunTest, AReopenedCacheReturnsWhereTheViewerLeftIt) {
  // Both caches have the same first tile, so a difference in position later on can come only from
  // what was remembered.
  std::u16string moscow = SampleCache(u"Moscow.cache");
  std::u16string kazan = SampleCache(u"Kazan.cache");
  Run(moscow);
  // The user moves the view; the viewer writes it to its configuration.
  std::string config = Config(1);
  // The counts 14 and 17 are the lengths of the old elements and must change with them. If the
  // expected text is missing, find gives npos and replace throws, so the test cannot go on with an
  // unedited file.
  config.replace(config.find("<CX>79232</CX>"), 14, "<CX>5000</CX>");
  config.replace(config.find("<Level>10</Level>"), 17, "<Level>12</Level>");
  WriteBytes(SystemPath(Slot(1) + u"tessra.xml"), config);

  // Opening Kazan overwrites the view in the shared slot, so Moscow's moved position has to be
  // saved out of the configuration before that happens.
  Run(kazan);
  ExpectViewAt(1, u"10", u"2", u"79232", u"41088");
  Run(moscow);
  // Level and x come back as the viewer left them; mode and y were not edited and keep their first
  // values.
  ExpectViewAt(1, u"12", u"2", u"5000", u"41088");
  EXPECT_EQ(effects_.Starts.size(), 3u);
  EXPECT_TRUE(effects_.Messages.empty());
}

// --- the failure log ---

TEST_F(ViewRunTest, ASuccessfulRunWritesNoLog) {
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kNone);
  EXPECT_FALSE(test::Exists(SystemPath(LogPath())));
}

// A situation that shows one message, with the step its log line must name. An empty path matches
// every line, so that case checks only the step, time and version.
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
    // These strings must match the names in the list of cases below; a name without a branch here
    // falls through to the setup at the end, as "no count" does.
    if (what == "empty path") return u"";
    if (what == "missing cache") return folder_.Path(u"missing.cache");
    if (what == "unknown first tile") return MakeCache(u"big.cache", "");
    // The same empty table as the case above. The two differ in the probe: the test passes 1 for
    // "unknown first tile", while this one is really probed.
    if (what == "unreadable first tile") return MakeCache(u"empty.cache", "");
    // A viewer whose configuration has no cache list.
    std::filesystem::create_directories(SystemPath(Slot(1)));
    WriteBytes(SystemPath(Slot(1) + u"TessraGPS_multi.exe"), "viewer");
    WriteBytes(SystemPath(Slot(1) + u"tessra.xml"), "<conf></conf>");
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
  // The time and its separators must fill exactly 21 bytes, 0 to 20, so a change in the time
  // format shows up here.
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

TEST_F(ViewRunTest, NoSpaceForTheDeploymentIsLoggedWithTheSystemsCause) {
  // Full where the slots go; the log beside the executable still has room.
  env_.Fail(test::Operation::kCreateFolder, u"!Tessra", ErrorKind::kNoSpace);
  // Writes fail along with folder creation, so a slot cannot be filled by either route. The log's
  // path does not contain !Tessra and is not affected.
  env_.Fail(test::Operation::kWrite, u"!Tessra", ErrorKind::kNoSpace);
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kNoFreeSlot);
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_NE(effects_.Messages[0].Text.find(u"недостаточно места"), std::u16string::npos);
  env_.ClearFaults();  // the log itself must be writable to be read here
  EXPECT_EQ(LogEntries(), std::vector<std::string>{
                              "make slot root: create folder: <folder>\\!Tessra\\: " +
                              SystemText(ErrorKind::kNoSpace)});
}

// A failure that costs only the remembered position: the launch must still succeed, but the log
// has to say what went wrong.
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
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kNone);
  env_.ClearFaults();
  std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  // Only the first line is checked, because one fault may also make later steps fail and add lines
  // of their own.
  EXPECT_NE(lines[0].find(std::string(c.step) + ": "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(SystemText(c.kind)), std::string::npos) << lines[0];
}

// The position file is opened to recall a place and replaced to save one. Denying the open must be
// reported by the recall, the earlier step; blocking only the replacement lets the recall pass and
// fails the saving.
INSTANTIATE_TEST_SUITE_P(
    Steps, PassedStep,
    testing::Values(PassedStepCase{"position file denied", test::Operation::kOpen,
                                   u"_ViewCache.ini", ErrorKind::kAccessDenied, "recall position"},
                    PassedStepCase{"position file held", test::Operation::kReplace,
                                   u"_ViewCache.ini", ErrorKind::kSharingViolation,
                                   "remember positions"}));

// A read that breaks off is the disk's: the advice to delete "!Tessra", where
// the user's own files live, is only for a configuration that was read and
// cannot take the cache.
TEST_F(ViewRunTest, AConfigurationReadThatBreaksOffIsTheDisksWithItsCause) {
  std::u16string cache = SampleCache();
  // Deploys slot 1 without faults, so that a complete configuration exists for the next run to
  // start reading.
  Run(cache);
  effects_.Starts.clear();
  env_.FailReadsAfter(u"tessra.xml", 10);
  // The expected code is kNoFreeSlot and not kBrokenConfig, although the failure concerns
  // tessra.xml; the log line below is what names the file and the real cause.
  EXPECT_EQ(Run(SampleCache(u"Kazan.cache")).Refusal, MessageKind::kNoFreeSlot);
  env_.ClearFaults();
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_NE(effects_.Messages[0].Text.find(u"недостаточно места"), std::u16string::npos);
  EXPECT_TRUE(effects_.Starts.empty());
  EXPECT_EQ(LogEntries(), std::vector<std::string>{
                              "configuration: read: <folder>\\!Tessra\\1\\tessra.xml: " +
                              SystemText(ErrorKind::kIo)});
}

}  // namespace
}  // namespace tcv
