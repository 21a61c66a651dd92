// A viewer that the system starts through Wine, simulated by the fault-
// injecting seam: the configuration names caches as Wine shows them, the
// memory keeps the system's own paths, and without Wine nothing is touched.
#include <algorithm>
#include <filesystem>

#include "tests/launch/ViewRunFixture.h"

namespace tcv {
namespace {

using test::Operation;

const std::u16string kWineMissing =
    u"Не удается запустить программу Tessra для просмотра кэша: для нее нужна программа Wine, "
    u"а она не установлена.";

std::u16string SeenByWine(const std::u16string& path) { return test::kSimulatedWineDrive + path; }

class WineViewerTest : public ViewRunTest {
 protected:
  std::string Memory() const {
    return ReadBytes(SystemPath(folder_.Path(u"TessraCacheView_ViewCache.ini")));
  }
  std::vector<std::u16string> FolderNames() const {
    std::vector<std::u16string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Utf8()))
      names.push_back(entry.path().filename().u16string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(WineViewerTest, TheConfigurationNamesTheCacheAsWineShowsItAndTheMemoryAsItIs) {
  env_.SimulateWine(true);
  std::u16string cache = SampleCache();
  EXPECT_EQ(Run(cache).Refusal, MessageKind::kNone);
  EXPECT_TRUE(effects_.Messages.empty());
  ExpectStartedIn(1);
  EXPECT_NE(Config(1).find("<Cache1>1|1. Moscow|" + Utf16ToUtf8(SeenByWine(cache)) + "</Cache1>"),
            std::string::npos)
      << Config(1);
  std::string memory = Memory();
  EXPECT_EQ(memory.find(Utf16ToUtf8(SeenByWine(cache))), std::string::npos) << memory;
  EXPECT_NE(memory.find(Utf16ToUtf8(cache) + " = 10,2,79232,41088"), std::string::npos) << memory;
}

TEST_F(WineViewerTest, APreviousCacheIsRememberedUnderItsOwnPathAndReturnsThere) {
  env_.SimulateWine(true);
  std::u16string moscow = SampleCache(u"Moscow.cache");
  std::u16string kazan = SampleCache(u"Kazan.cache");
  Run(moscow);
  // The user moves the view; the viewer writes it to its configuration.
  std::string config = Config(1);
  config.replace(config.find("<CX>79232</CX>"), 14, "<CX>5000</CX>");
  WriteBytes(SystemPath(Slot(1) + u"tessra.xml"), config);

  Run(kazan);
  // A key of its own line, not the tail of Wine's form of it.
  EXPECT_NE(Memory().find("\n" + Utf16ToUtf8(moscow) + " = 10,2,5000,41088"), std::string::npos)
      << Memory();
  EXPECT_EQ(Memory().find(Utf16ToUtf8(SeenByWine(moscow))), std::string::npos) << Memory();
  Run(moscow);
  ExpectViewAt(1, u"10", u"2", u"5000", u"41088");
  // Reopening the viewer's current cache changes nothing.
  std::string before = Config(1);
  Run(moscow);
  EXPECT_EQ(Config(1), before);
  EXPECT_EQ(effects_.Starts.size(), 4u);
  EXPECT_TRUE(effects_.Messages.empty());
  EXPECT_FALSE(test::Exists(SystemPath(LogPath())));
}

// Wine keeps a running viewer's hold on its configuration to itself; the
// slot it works in must still count as taken, or a second cache opened
// beside it would be given the same slot.
TEST_F(WineViewerTest, ASlotWhereAWineViewerWorksIsPassedOver) {
  env_.SimulateWine(true);
  Run(SampleCache(u"Moscow.cache"));
  std::u16string kazan = SampleCache(u"Kazan.cache");
  env_.SimulateWineProgramIn(Slot(1), true);
  effects_.Starts.clear();
  EXPECT_EQ(Run(kazan).Refusal, MessageKind::kNone);
  ASSERT_EQ(effects_.Starts.size(), 1u);
  EXPECT_EQ(effects_.Starts[0].Folder, Slot(2));
  EXPECT_NE(Config(1).find("Moscow.cache</Cache1>"), std::string::npos) << Config(1);
  // Once that viewer has ended, its slot is free again.
  env_.SimulateWineProgramIn(Slot(1), false);
  effects_.Starts.clear();
  Run(kazan);
  ASSERT_EQ(effects_.Starts.size(), 1u);
  EXPECT_EQ(effects_.Starts[0].Folder, Slot(1));
}

TEST_F(WineViewerTest, WithoutWineTheUserIsToldAndNothingIsWritten) {
  env_.SimulateWine(false);
  std::u16string cache = SampleCache();
  EXPECT_EQ(Run(cache).Refusal, MessageKind::kWineMissing);
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_EQ(effects_.Messages[0].Title, kViewerErrorTitle);
  EXPECT_EQ(effects_.Messages[0].Text, kWineMissing);
  EXPECT_FALSE(effects_.Messages[0].Information);
  EXPECT_TRUE(effects_.Starts.empty());

  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" check viewer: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("wine"), std::string::npos) << lines[0];
  // Only the log is new beside the executable: no slot root, launch lock,
  // configuration or memory.
  EXPECT_EQ(FolderNames(), (std::vector<std::u16string>{u"Moscow.cache", u"TessraCacheView.log"}));
  EXPECT_EQ(env_.Count(Operation::kLock), 0);
  EXPECT_EQ(env_.Count(Operation::kCreateFolder), 0);
}

TEST_F(WineViewerTest, APathWineCannotShowIsRefusedBeforeTheConfigurationChanges) {
  env_.SimulateWine(true);
  std::u16string moscow = SampleCache(u"Moscow.cache");
  Run(moscow);
  std::string before = Config(1);
  effects_.Starts.clear();
  env_.Fail(Operation::kConvertPath, u"Kazan", ErrorKind::kOther);
  EXPECT_EQ(Run(SampleCache(u"Kazan.cache")).Refusal, MessageKind::kCachePathUnseen);
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_EQ(effects_.Messages[0].Title, kViewerErrorTitle);
  EXPECT_EQ(effects_.Messages[0].Text,
            u"Не удается запустить программу Tessra для просмотра кэша: программа Wine не смогла "
            u"указать ей путь к файлу кэша.");
  EXPECT_TRUE(effects_.Starts.empty());
  EXPECT_EQ(Config(1), before);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" cache path for viewer: "), std::string::npos) << lines[0];
}

TEST_F(WineViewerTest, ANativeViewerSeesThePathItself) {
  // The system's own verdict on the default package's viewer, which is
  // built for this system: it runs by itself, and paths stay as they are.
  std::u16string cache = SampleCache();
  EXPECT_EQ(Run(cache).Refusal, MessageKind::kNone);
  EXPECT_NE(Config(1).find("|1. Moscow|" + Utf16ToUtf8(cache) + "</Cache1>"), std::string::npos);
  EXPECT_EQ(env_.Count(Operation::kConvertPath), 1);
}

}  // namespace
}  // namespace tcv
