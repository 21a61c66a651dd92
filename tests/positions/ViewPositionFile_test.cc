/*
 * Checks how PositionMemory keeps the last viewed position of each cache in a text file, using
 * real files in a temporary folder and comparing their exact bytes. Recall looks a cache path up
 * and gives an unset position when there is nothing usable; Remember records the position of the
 * previous cache and then that of the requested one. The file counts levels from 1 and
 * ViewPosition from 0, so the expected lines are one level higher than the positions passed in.
 * The helpers make a new PositionMemory for each call, so a value has to travel through the file
 * to come back.
 */
#include "positions/ViewPositionFile.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tcv_version.h"
#include "tests/support/FaultInjectionEnv.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// The UTF-8 byte order mark, which a newly made file starts with. Files without it are read as
// well, as several tests below show.
const std::string kMark = "\xEF\xBB\xBF";
const std::u16string kMoscow = u"D:\\maps\\Moscow.cache";
const std::u16string kKazan = u"D:\\maps\\Kazan.cache";

// Level is counted from 0 here: Position(3, 2, 1152, 640) is stored as "4,2,1152,640".
ViewPosition Position(int32_t level, int32_t mode, int64_t x, int64_t y) {
  ViewPosition position;
  position.Level = level;
  position.Mode = mode;
  position.X = x;
  position.Y = y;
  return position;
}

// What Recall gives when nothing usable is stored. Passed to Remember, it means there is no
// position to record.
const ViewPosition kUnset;

void ExpectPosition(const ViewPosition& actual, const ViewPosition& expected,
                    const std::string& what) {
  EXPECT_EQ(actual.Level, expected.Level) << what;
  EXPECT_EQ(actual.Mode, expected.Mode) << what;
  EXPECT_EQ(actual.X, expected.X) << what;
  EXPECT_EQ(actual.Y, expected.Y) << what;
}

std::string Utf8(const std::u16string& text) { return Utf16ToUtf8(text); }

// The remembered position, asserting that the file could be read or is not
// there yet.
ViewPosition Recall(const ViewPositionFile& file, const std::u16string& cachePath) {
  Status failure;
  ViewPosition position = PositionMemory(SystemEnv(), file).Recall(cachePath, &failure);
  EXPECT_TRUE(failure.ok()) << failure.ToString();
  return position;
}

Status Remember(const ViewPositionFile& file, const std::u16string& previousPath,
                int32_t previousIndex, const ViewPosition& oldPosition,
                const std::u16string& cachePath, const ViewPosition& newPosition) {
  return PositionMemory(SystemEnv(), file)
      .Remember(previousPath, previousIndex, oldPosition, cachePath, newPosition);
}

// The literals join into one UTF-16 text. The same constant goes into file_ and into the expected
// heading, so a new version number needs no change in the tests.
const std::u16string kVersionText = u"версия " TESSRA_VERSION;

class ViewPositionFileTest : public ::testing::Test {
 protected:
  // Must stay ahead of file_, whose initializer asks it for a path; members are initialized in the
  // order they are declared.
  TempFolder folder_;
  ViewPositionFile file_{folder_.Path(u"TessraCacheView_ViewCache.ini"), u"",
                         u"TessraCacheView.exe", kVersionText};

  // What a newly made file holds before its first entry: the mark, an empty line and five comment
  // lines. It is spelled out in full, so a changed wording or line end shows up as a failure.
  std::string Heading() const {
    return kMark + "\r\n" +
           Utf8(u"; Настройки программы 'Копирование изображений в кэш Tessra'\r\n"
                u"; (TessraCacheView.exe, " + kVersionText + u")\r\n"
                u"; для просмотра кэшей в программе Tessra. Формат строки:\r\n"
                u"; <имя кэша Tessra> = уровень, слой, x (в пикселях), y (в пикселях)\r\n"
                u"; \r\n");
  }
};

TEST_F(ViewPositionFileTest, FirstRunCreatesTheFileWithHeadingAndPosition) {
  ExpectPosition(Recall(file_, kMoscow), kUnset, "nothing remembered");
  EXPECT_FALSE(test::Exists(file_.Path)) << "recalling creates nothing";

  // Tile (4, 2) at level 3 in layer 2: its centre pixel, level counted from 1.
  EXPECT_TRUE(Remember(file_, u"", 0, kUnset, kMoscow, Position(3, 2, 4 * 256 + 128, 2 * 256 + 128)).ok());
  // x is 4 * 256 + 128 = 1152 and y is 2 * 256 + 128 = 640; level 3 is written as 4.
  EXPECT_EQ(ReadBytes(file_.Path), Heading() + "D:\\maps\\Moscow.cache = 4,2,1152,640\r\n");
  ExpectPosition(Recall(file_, kMoscow), Position(3, 2, 1152, 640), "recalled");
}

// A launch looks a cache up and then records two positions: the file is
// opened once and replaced once, whatever its size, and the other entries
// stay as they were.
TEST_F(ViewPositionFileTest, OneLaunchReadsTheFileOnceAndReplacesItOnce) {
  std::string others;
  for (int n = 0; n < 1000; ++n) others += "D:\\maps\\region" + std::to_string(n) + ".cache = 1,0,128,128\r\n";
  WriteBytes(file_.Path, kMark + "\r\nD:\\maps\\Moscow.cache = 4,2,1152,640\r\n" + others);
  // Passes the calls on to the real system and keeps a record of them, which is counted below.
  test::FaultInjectionEnv env(SystemEnv());
  // One object serves both calls, as in a launch. The helpers would make two and so read the file
  // twice.
  PositionMemory memory(env, file_);
  Status failure;
  ExpectPosition(memory.Recall(kMoscow, &failure), Position(3, 2, 1152, 640), "recalled");
  EXPECT_TRUE(failure.ok()) << failure.ToString();
  EXPECT_TRUE(memory.Remember(kKazan, 1, Position(0, 1, 10, 20), kMoscow,
                              Position(5, 2, 300, 400)).ok());
  int opensOfTheFile = 0;
  // The path is compared too, so opening another file, such as a temporary one, does not count.
  for (const auto& [operation, path] : env.Calls())
    if (operation == test::Operation::kOpen && path == file_.Path) ++opensOfTheFile;
  EXPECT_EQ(opensOfTheFile, 1);
  EXPECT_EQ(env.Count(test::Operation::kReplace), 1);
  // Moscow changes in its place at the top, while Kazan, which had no entry, goes to the end after
  // the thousand others. Level 5 becomes 6 and level 0 becomes 1.
  EXPECT_EQ(ReadBytes(file_.Path), kMark + "\r\nD:\\maps\\Moscow.cache = 6,2,300,400\r\n" +
                                       others + "D:\\maps\\Kazan.cache = 1,1,10,20\r\n");
}

TEST_F(ViewPositionFileTest, RecallsOnlyFourCommaSeparatedFields) {
  struct Case {
    const char* stored;
    ViewPosition expected;
  };
  // A line has to have exactly four fields, a level of at least 1 and no negative coordinate, or
  // the whole position is dropped. Spaces and tabs around a field are ignored. ",,," has four
  // fields, but they read as 0, and level 0 is not valid. 99999999999 does not fit in 32 bits and
  // must come back whole.
  const Case cases[] = {
      {"5,1,300,400", Position(4, 1, 300, 400)},
      {" 2, x,\t7,8", Position(1, 0, 7, 8)},  // a field without digits is 0
      {"2,1,99999999999,0", Position(1, 1, 99999999999, 0)},
      {"0,3,100,100", kUnset},  // level 0 is below the first level
      {"1,2,3,4,5", kUnset},
      {"1,2,3", kUnset},
      {"2,0,7,-9", kUnset},
      {",,,", kUnset},
      {"-1,-1,-1,-1", kUnset},
  };
  for (const Case& c : cases) {
    WriteBytes(file_.Path, std::string("D:\\maps\\Moscow.cache = ") + c.stored + "\r\n");
    // The key is looked up in another case than it was stored in, because Windows paths ignore
    // case.
    ViewPosition recalled = Recall(file_, u"d:\\MAPS\\moscow.CACHE");
    ExpectPosition(recalled, c.expected, c.stored);
  }
}

TEST_F(ViewPositionFileTest, ExistingFileGetsNoSecondHeadingAndKeysKeepTheirPlace) {
  const std::string existing = Heading() +
                               "D:\\maps\\Kazan.cache = 1,0,128,128\r\n"
                               "D:\\maps\\Moscow.cache = 2,0,10,10\r\n";
  WriteBytes(file_.Path, existing);
  EXPECT_TRUE(Remember(file_, kKazan, 2, Position(5, 1, 700, 800), u"D:\\maps\\Tver.cache",
                    Position(0, 0, 128, 128)).ok());
  // Kazan is rewritten where it stood, Moscow is left alone, and Tver, new to the file, is added
  // at the end.
  EXPECT_EQ(ReadBytes(file_.Path), Heading() +
                                       "D:\\maps\\Kazan.cache = 6,1,700,800\r\n"
                                       "D:\\maps\\Moscow.cache = 2,0,10,10\r\n"
                                       "D:\\maps\\Tver.cache = 1,0,128,128\r\n");
}

// The previous cache is recorded first, so the requested one is written last.
TEST_F(ViewPositionFileTest, PreviousThenNewOnlyWhenUsable) {
  struct Case {
    const char* name;
    std::u16string previousPath;
    int32_t previousIndex;
    ViewPosition oldPosition;
    ViewPosition newPosition;
    std::string lines;
  };
  const ViewPosition old = Position(1, 0, 50, 60);
  const ViewPosition now = Position(2, 1, 70, 80);
  // The previous position is recorded if the index is not 0, the path is not empty and the
  // position is usable; the new one if it is usable. When both name the same cache, the later
  // write wins, so "same key in other case" leaves one line, in the spelling of the requested
  // path. With an unset new position the old one stays, as in "viewer left unchanged".
  const Case cases[] = {
      {"both", kKazan, 1, old, now,
       "D:\\maps\\Kazan.cache = 2,0,50,60\r\nD:\\maps\\Moscow.cache = 3,1,70,80\r\n"},
      {"no previous entry", kKazan, 0, old, now, "D:\\maps\\Moscow.cache = 3,1,70,80\r\n"},
      {"empty previous path", u"", 3, old, now, "D:\\maps\\Moscow.cache = 3,1,70,80\r\n"},
      {"old unusable", kKazan, 1, Position(1, 0, -1, 60), now,
       "D:\\maps\\Moscow.cache = 3,1,70,80\r\n"},
      {"viewer left unchanged", kMoscow, 1, old, kUnset, "D:\\maps\\Moscow.cache = 2,0,50,60\r\n"},
      {"new unusable", kKazan, 1, old, Position(-1, 1, 70, 80),
       "D:\\maps\\Kazan.cache = 2,0,50,60\r\n"},
      {"same key in other case", u"D:\\MAPS\\MOSCOW.CACHE", 1, old, now,
       "D:\\maps\\Moscow.cache = 3,1,70,80\r\n"},
  };
  for (const Case& c : cases) {
    (void)SystemEnv().RemoveFile(file_.Path);  // absent before the first case
    // The file was removed just before, so each row starts from nothing and must give the heading
    // followed by its own lines.
    EXPECT_TRUE(Remember(file_, c.previousPath, c.previousIndex, c.oldPosition, kMoscow,
                      c.newPosition).ok());
    EXPECT_EQ(ReadBytes(file_.Path), Heading() + c.lines) << c.name;
  }
}

TEST_F(ViewPositionFileTest, NothingToRecordStillCreatesTheHeading) {
  EXPECT_TRUE(Remember(file_, u"", 0, kUnset, kMoscow, kUnset).ok());
  EXPECT_EQ(ReadBytes(file_.Path), Heading());
}

// A key holding "=" would be cut at it when read, never found, and added
// again by every run.
TEST_F(ViewPositionFileTest, PathWithEqualsSignIsNotRemembered) {
  // Cut at its "=", this path would be read back as the key "D:\maps\zoom". Both the previous and
  // the new path use it, so neither way of recording may let it in, and after three runs the file
  // still holds the heading alone.
  const std::u16string odd = u"D:\\maps\\zoom=17.cache";
  for (int run = 0; run < 3; ++run)
    EXPECT_TRUE(Remember(file_, odd, 1, Position(1, 0, 5, 5), odd, Position(2, 0, 6, 6)).ok());
  EXPECT_EQ(ReadBytes(file_.Path), Heading());
  ExpectPosition(Recall(file_, odd), kUnset, "not remembered");
}

TEST_F(ViewPositionFileTest, UnreadableFileRecallsNothing) {
  WriteBytes(file_.Path, "D:\\maps\\Moscow.cache = 2,0,10,10\r\n");
  std::unique_ptr<File> holder;
  // Holds the file open without sharing, as another program might, so that any other open of it
  // fails.
  ASSERT_TRUE(SystemEnv()
                  .OpenFile(file_.Path, kAccessRead | kAccessWrite, FileCreation::kOpenExisting,
                            kShareNone, &holder)
                  .ok());
  Status failure;
  ExpectPosition(PositionMemory(SystemEnv(), file_).Recall(kMoscow, &failure), kUnset,
                 "held without sharing");
  // The position is merely unset, as for an unknown cache, so the status is what tells a caller
  // that the file could not be read.
  EXPECT_EQ(failure.kind(), ErrorKind::kSharingViolation);
  // Remember has to stop here: writing a new file without having read the old one would lose its
  // entries.
  EXPECT_EQ(Remember(file_, u"", 0, kUnset, kMoscow, Position(4, 0, 1, 1)).kind(),
            ErrorKind::kSharingViolation);
  // The holder must let go before the file can be read back. The contents are then the same as
  // before, without even a heading added.
  holder.reset();
  EXPECT_EQ(ReadBytes(file_.Path), "D:\\maps\\Moscow.cache = 2,0,10,10\r\n");
}

}  // namespace
}  // namespace tcv
