// Runs that meet a full disk, a process that dies between two steps, files
// held by other programs and reads that break off. After each, the next
// normal run must work and no user file may differ but by the intended
// change.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "tests/launch/ViewRunFixture.h"
#include "slots/DeploymentSlot.h"

namespace tcv {
namespace {

namespace fs = std::filesystem;
using test::FaultInjectionEnv;
using test::FileDigest;
using test::Operation;

// Every file below folder (relative name → digest of its bytes), but the
// ones a run rewrites on purpose.
using Snapshot = std::map<std::string, std::string>;

Snapshot Files(const std::u16string& folder) {
  Snapshot files;
  fs::path root = fs::path(SystemPath(folder));
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), root).generic_string();
    if (name == "tessra.xml" || name == "launch.lock" || name == "TessraCacheView.claim")
      continue;
    files[name] = FileDigest(entry.path().u16string());
  }
  return files;
}

// One executable's folder: its runs, its cache and what they leave.
class Place {
 public:
  explicit Place(FaultInjectionEnv& env) : env_(env) {
    cache_ = folder_.Path(u"Moscow.cache");
    sqlite3* db = nullptr;
    sqlite3_open(folder_.Utf8(u"Moscow.cache").c_str(), &db);
    std::string script =
        std::string(kTilesTable) + "INSERT INTO tiles (f2, f3, f4, f5) VALUES (9, 309, 160, 2);";
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  int Run() {
    effects.Messages.clear();
    effects.Starts.clear();
    ViewRequest request;
    request.CachePath = cache_;
    request.FirstTile = CacheProbe(env_, cache_, true);  // as the entry does
    request.VersionText = u"версия 1.0.7";
    request.ExecutablePath = folder_.Path(u"TessraCacheView.exe");
    FailureLog log(env_, folder_.Path(u"TessraCacheView.log"), "версия 1.0.7");
    int result = ViewRun(env_, effects, log, request).ViewerStarted() ? 0 : 1;
    env_.EndProcesses();  // the launch's process ends with it
    return result;
  }

  std::u16string Slot() const { return folder_.Path(u"!Tessra\\1\\"); }
  std::string Config() const { return ReadBytes(SystemPath(Slot() + u"tessra.xml")); }
  std::string Memory() const {
    return ReadBytes(SystemPath(folder_.Path(u"TessraCacheView_ViewCache.ini")));
  }
  const std::u16string& Cache() const { return cache_; }
  const TempFolder& Folder() const { return folder_; }

  // A normal run after whatever happened: the viewer starts in slot 1 on the
  // cache's first tile, the slot holds the whole package, and the cache is
  // remembered.
  void ExpectANormalRun(const Snapshot& package, const std::string& what) {
    EXPECT_EQ(Run(), 0) << what;
    EXPECT_TRUE(effects.Messages.empty()) << what << ": " << Utf16ToUtf8(effects.Messages[0].Text);
    ASSERT_EQ(effects.Starts.size(), 1u) << what;
    EXPECT_EQ(effects.Starts[0].Folder, Slot()) << what;
    Snapshot slot = Files(Slot());
    EXPECT_EQ(slot, package) << what;
    std::string config = Config();
    EXPECT_NE(config.find("|" + Utf16ToUtf8(cache_) + "</Cache1>"), std::string::npos) << what;
    EXPECT_NE(config.find("<CX>79232</CX>"), std::string::npos) << what;
    EXPECT_NE(Memory().find(Utf16ToUtf8(cache_) + " = 10,2,79232,41088"), std::string::npos)
        << what;
  }

  Recorder effects;

 private:
  FaultInjectionEnv& env_;
  TempFolder folder_;
  std::u16string cache_;
};

// What a clean first run leaves in slot 1, and how many changes and writes
// it takes.
struct CleanRun {
  Snapshot package;
  int changes = 0;
  int writes = 0;
};

CleanRun MeasureCleanRun() {
  FaultInjectionEnv env(SystemEnv());
  Place place(env);
  EXPECT_EQ(place.Run(), 0);
  return {Files(place.Slot()), env.Changes(), env.Count(Operation::kWrite)};
}

// Every step, or every few when there are very many, so the test stays fast
// under an emulator too.
int Stride(int steps) { return steps > 120 ? steps / 120 + 1 : 1; }

TEST(Reliability, ARunKilledAfterAnyStepIsCompletedByTheNext) {
  CleanRun clean = MeasureCleanRun();
  ASSERT_GT(clean.changes, 10);
  for (int n = 0; n <= clean.changes; n += Stride(clean.changes)) {
    FaultInjectionEnv env(SystemEnv());
    Place place(env);
    env.DieAfterChanges(n);
    place.Run();
    env.ClearFaults();
    place.ExpectANormalRun(clean.package, "killed after " + std::to_string(n) + " changes");
  }
}

TEST(Reliability, NoSpaceAtAnyWriteIsReportedAndRepairedLater) {
  CleanRun clean = MeasureCleanRun();
  for (int n = 1; n <= clean.writes; n += Stride(clean.writes)) {
    std::string what = "write " + std::to_string(n) + " fails";
    FaultInjectionEnv env(SystemEnv());
    Place place(env);
    env.FailNthWrite(n);
    int result = place.Run();
    if (result == 0) {
      // Only the position memory may fail without a message.
      EXPECT_TRUE(SlotIsWhole(SystemEnv(), place.Slot())) << what;
      EXPECT_EQ(place.effects.Starts.size(), 1u) << what;
    } else {
      ASSERT_EQ(place.effects.Messages.size(), 1u) << what;
      EXPECT_NE(place.effects.Messages[0].Text.find(u"недостаточно места"), std::u16string::npos)
          << what << ": " << Utf16ToUtf8(place.effects.Messages[0].Text);
      EXPECT_TRUE(place.effects.Starts.empty()) << what;
    }
    env.ClearFaults();
    place.ExpectANormalRun(clean.package, what);
  }
}

TEST(Reliability, AFullDiskLeavesNoViewerAndTheRunAfterFreeingSpaceCompletes) {
  CleanRun clean = MeasureCleanRun();
  int64_t packageBytes = 0;
  for (const auto& file : clean.package) packageBytes += static_cast<int64_t>(file.second.size());
  for (int64_t space : {int64_t{0}, int64_t{1000}, packageBytes / 2, packageBytes + 4096}) {
    std::string what = std::to_string(space) + " bytes free";
    FaultInjectionEnv env(SystemEnv());
    Place place(env);
    env.SetSpaceLeft(space);
    EXPECT_EQ(place.Run(), 1) << what;
    EXPECT_TRUE(place.effects.Starts.empty()) << what;
    EXPECT_FALSE(SlotIsWhole(SystemEnv(), place.Slot()) && place.Config().find("Moscow") !=
                                                               std::string::npos)
        << what;
    env.ClearFaults();
    place.ExpectANormalRun(clean.package, what);
  }
}

struct HoldCase {
  const char* what;
  Operation operation;
  std::u16string path;
  ErrorKind kind;
};

class PassingHold : public testing::TestWithParam<HoldCase> {};

TEST_P(PassingHold, IsWaitedOut) {
  const HoldCase& c = GetParam();
  CleanRun clean = MeasureCleanRun();
  FaultInjectionEnv env(SystemEnv());
  Place place(env);
  env.FailFor(c.operation, c.path, c.kind, std::chrono::milliseconds(300));
  place.ExpectANormalRun(clean.package, c.what);
  EXPECT_FALSE(test::Exists(place.Folder().Path(u"TessraCacheView.log"))) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Holds, PassingHold,
    testing::Values(
        HoldCase{"configuration replaced", Operation::kReplace, u"tessra.xml",
                 ErrorKind::kSharingViolation},
        HoldCase{"position file read", Operation::kOpen, u"_ViewCache.ini",
                 ErrorKind::kAccessDenied},
        HoldCase{"unpacked member renamed", Operation::kRename, u"TessraGPS_multi.exe",
                 ErrorKind::kAccessDenied},
        HoldCase{"archive read", Operation::kOpen, u".zip", ErrorKind::kSharingViolation}));

TEST(Reliability, AConfigurationThatStaysHeldIsLeftAsItWasAndTheNextSlotTaken) {
  CleanRun clean = MeasureCleanRun();
  FaultInjectionEnv env(SystemEnv());
  Place place(env);
  ASSERT_EQ(place.Run(), 0);
  std::string config = place.Config();
  // The user points the viewer at another cache; the configuration has been
  // moved meanwhile so the same cache must be written again.
  std::string other = config;
  other.replace(other.find(">1|1. Moscow"), 3, ">0|");
  WriteBytes(SystemPath(place.Slot() + u"tessra.xml"), other);
  env.Fail(Operation::kReplace, place.Slot() + u"tessra.xml", ErrorKind::kSharingViolation);
  EXPECT_EQ(place.Run(), 0);
  EXPECT_TRUE(place.effects.Messages.empty());
  ASSERT_EQ(place.effects.Starts.size(), 1u);
  EXPECT_EQ(place.effects.Starts[0].Folder, place.Folder().Path(u"!Tessra\\2\\"));
  EXPECT_EQ(place.Config(), other);
  env.ClearFaults();
  place.ExpectANormalRun(clean.package, "after the hold");
}

TEST(Reliability, APositionFileThatCannotBeReadIsNeverWrittenOver) {
  CleanRun clean = MeasureCleanRun();
  FaultInjectionEnv env(SystemEnv());
  Place place(env);
  std::string memory = "\xEF\xBB\xBF\r\nD:\\maps\\Kazan.cache = 3,1,100,200\r\n";
  WriteBytes(SystemPath(place.Folder().Path(u"TessraCacheView_ViewCache.ini")), memory);
  env.FailReadsAfter(u"_ViewCache.ini", 5);
  EXPECT_EQ(place.Run(), 0);
  EXPECT_EQ(place.Memory(), memory);
  env.ClearFaults();
  place.ExpectANormalRun(clean.package, "after the read errors");
  EXPECT_NE(place.Memory().find("D:\\maps\\Kazan.cache = 3,1,100,200"), std::string::npos);
}

TEST(Reliability, AVanishedViewerIsRestoredWithoutTouchingTheUsersFiles) {
  CleanRun clean = MeasureCleanRun();
  FaultInjectionEnv env(SystemEnv());
  Place place(env);
  ASSERT_EQ(place.Run(), 0);
  // The user's own data in the slot, then an antivirus takes the viewer.
  std::string config = place.Config() + "<!-- the user's list -->";
  WriteBytes(SystemPath(place.Slot() + u"tessra.xml"), config);
  WriteBytes(SystemPath(place.Slot() + u"Data\\Waypoints\\waypoints.gpx"), "my waypoints");
  WriteBytes(SystemPath(place.Slot() + u"cache.cache"), std::string(5000, 't'));
  ASSERT_TRUE(SystemEnv().RemoveFile(place.Slot() + u"TessraGPS_multi.exe").ok());

  EXPECT_EQ(place.Run(), 0);
  EXPECT_TRUE(place.effects.Messages.empty());
  Snapshot slot = Files(place.Slot());
  EXPECT_EQ(slot["TessraGPS_multi.exe"], clean.package["TessraGPS_multi.exe"]);
  EXPECT_EQ(ReadBytes(SystemPath(place.Slot() + u"Data\\Waypoints\\waypoints.gpx")),
            "my waypoints");
  EXPECT_EQ(ReadBytes(SystemPath(place.Slot() + u"cache.cache")), std::string(5000, 't'));
  EXPECT_EQ(place.Config(), config);
  for (const auto& file : slot)
    EXPECT_EQ(file.first.find(".~part"), std::string::npos) << file.first;
  EXPECT_FALSE(test::Exists(SystemPath(place.Slot() + u"Tessra_v2.9.5_no_folder_start.zip")));
}

}  // namespace
}  // namespace tcv
