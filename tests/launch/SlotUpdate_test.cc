// A slot deployed from an earlier package and used for a while, then a
// launch of a program that carries a newer one. The program's package here
// is the one the build embeds; the earlier one is made from it with a
// changed viewer, library and configuration, a member it has no more, and
// without one it adds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "package/MakeDirectoryPath.h"
#include "platform/platform.h"
#include "package/PackageRecord.h"
#include "package/Deployment.h"
#include "package/ViewerPackage.h"
#include "tests/package/ZipMaker.h"
#include "tests/support/StatusAssert.h"
#include "tests/launch/ViewRunFixture.h"
#include "slots/DeploymentSlot.h"

namespace tcv {
namespace {

namespace fs = std::filesystem;
using test::FaultInjectionEnv;
using test::FileDigest;
using test::IsOk;
using test::Operation;

// Files below a folder: relative name ("/" separated) → bytes, or their
// digest where whole slots are compared.
using Snapshot = std::map<std::string, std::string>;

Snapshot Files(const std::u16string& folder, bool digests = false) {
  Snapshot files;
  fs::path root = fs::path(SystemPath(folder));
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The claim changes with every launch; it belongs to no package.
    if (!entry.is_regular_file() || entry.path().filename() == "TessraCacheView.claim") continue;
    std::u16string path = entry.path().u16string();
    files[fs::relative(entry.path(), root).generic_string()] =
        digests ? FileDigest(path) : ReadBytes(path);
  }
  return files;
}

Snapshot Digests(const std::u16string& folder) { return Files(folder, true); }

// The members of the program's own package, by name.
const Snapshot& NewPackage() {
  static const Snapshot members = [] {
    TempFolder folder;
    bool wrote = false;
    EXPECT_TRUE(IsOk(SystemEnv().CreateOneFolder(folder.Path(u"members"))));
    EXPECT_TRUE(IsOk(DeployPackage(SystemEnv(), folder.Path(u"members\\"), EmbeddedPackage(),
                                   kViewerName, &wrote)));
    Snapshot files = Files(folder.Path(u"members\\"));
    files.erase(Utf16ToUtf8(kPackageRecordName));
    return files;
  }();
  return members;
}

constexpr char kOldMarker[] = "<!-- as the earlier package shipped it -->";

const std::string& OldPackageZip() {
  static const std::string zip = [] {
    const Snapshot& fresh = NewPackage();
    std::string config = fresh.at("tessra.xml");
    config.insert(config.find("<conf>"), std::string(kOldMarker) + "\r\n");
    test::ZipMember viewer{"TessraGPS_multi.exe", fresh.at("TessraGPS_multi.exe") + "old build"};
    viewer.UnixMode = 0100755;
    return test::MakeZip({
        viewer,
        {"tessra.xml", config},
        {"cache", fresh.at("cache") + "old library"},
        {"Data/Waypoints/waypoints.gpx", fresh.at("Data/Waypoints/waypoints.gpx")},
        {"Help/readme.txt", "a member the new package no longer has"},
    });
  }();
  return zip;
}

PackageBytes Bytes(const std::string& zip) {
  return {reinterpret_cast<const unsigned char*>(zip.data()), zip.size()};
}

// One executable's folder with a cache and slots deployed from the earlier
// package.
class Place {
 public:
  Place() {
    sqlite3* db = nullptr;
    sqlite3_open(folder_.Utf8(u"Moscow.cache").c_str(), &db);
    std::string script =
        std::string(kTilesTable) + "INSERT INTO tiles (f2, f3, f4, f5) VALUES (9, 309, 160, 2);";
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  // Slot n as the earlier program deployed it; with record false, as a
  // version before records did.
  void DeployOld(int n, bool record = true) {
    Env& env = SystemEnv();
    ASSERT_TRUE(IsOk(MakeDirectoryPath(env, Slot(n))));
    bool wrote = false;
    ASSERT_TRUE(IsOk(DeployPackage(env, Slot(n), Bytes(OldPackageZip()), kViewerName, &wrote)));
    if (!record) fs::remove(SystemPath(Slot(n) + kPackageRecordName));
  }

  // What a user and the viewer do to a slot in a while.
  void Use(int n) {
    WriteBytes(SystemPath(Slot(n) + u"tessra.xml"),
               ReadBytes(SystemPath(Slot(n) + u"tessra.xml")) + "<!-- the user's list -->");
    WriteBytes(SystemPath(Slot(n) + u"Data\\Waypoints\\waypoints.gpx"), "my waypoints");
    fs::create_directories(SystemPath(Slot(n) + u"Data\\Tracks"));
    WriteBytes(SystemPath(Slot(n) + u"Data\\Tracks\\my track.gpx"), "my track");
  }

  // A launch of the new program; its failure log is kept apart from the
  // faults.
  int Run(FaultInjectionEnv& env) {
    effects = Recorder();
    ViewRequest request;
    request.CachePath = folder_.Path(u"Moscow.cache");
    request.FirstTile = CacheProbe(env, request.CachePath, true);  // as the entry does
    request.VersionText = u"версия 1.0.7";
    request.ExecutablePath = folder_.Path(u"TessraCacheView.exe");
    FailureLog log(SystemEnv(), LogPath(), "версия 1.0.7");
    int result = ViewRun(env, effects, log, request).ViewerStarted() ? 0 : 1;
    env.EndProcesses();  // the launch's process ends with it
    return result;
  }

  std::u16string LogPath() const { return folder_.Path(u"TessraCacheView.log"); }
  std::u16string Slot(int n) const {
    return folder_.Path(u"!Tessra\\" + NumberToText(n) + u"\\");
  }

  Recorder effects;

 private:
  TempFolder folder_;
};

// A used slot 1 after one launch of the new program.
void ExpectUpgraded(const Place& place, const std::string& what) {
  Snapshot slot = Files(place.Slot(1));
  const Snapshot& fresh = NewPackage();
  for (const char* name : {"TessraGPS_multi.exe", "cache", "cache.cache"})
    EXPECT_TRUE(slot.count(name) && slot.at(name) == fresh.at(name)) << what << ": " << name;
  const std::string& config = slot["tessra.xml"];
  EXPECT_NE(config.find(kOldMarker), std::string::npos) << what;
  EXPECT_NE(config.find("<!-- the user's list -->"), std::string::npos) << what;
  EXPECT_NE(config.find("Moscow.cache"), std::string::npos) << what;
  EXPECT_TRUE(slot["tessra.xml.new"] == fresh.at("tessra.xml")) << what;
  EXPECT_EQ(slot["Data/Waypoints/waypoints.gpx"], "my waypoints") << what;
  EXPECT_EQ(slot["Data/Tracks/my track.gpx"], "my track") << what;
  // Unchanged since the earlier package: nothing to put beside it.
  EXPECT_EQ(slot.count("Data/Waypoints/waypoints.gpx.new"), 0u) << what;
  EXPECT_EQ(slot.count("Help/readme.txt"), 0u) << what;
  for (const auto& file : slot) {
    EXPECT_EQ(file.first.find(".~part"), std::string::npos) << what << ": " << file.first;
    EXPECT_EQ(file.first.find(".zip"), std::string::npos) << what << ": " << file.first;
  }
  PackageRecord record, expected;
  ASSERT_TRUE(IsOk(RecordOfPackage(ViewerPackageStart(), ViewerPackageLength(), &expected)));
  ASSERT_TRUE(IsOk(ReadPackageRecord(SystemEnv(), place.Slot(1), &record))) << what;
  EXPECT_EQ(record.Digest, expected.Digest) << what;
}

bool ChangesDisk(Operation operation) {
  return operation == Operation::kWrite || operation == Operation::kRename ||
         operation == Operation::kReplace || operation == Operation::kRemove;
}

TEST(SlotUpdate, AUsedSlotGetsTheNewProgramFilesAndKeepsTheUsersOwn) {
  Place place;
  place.DeployOld(1);
  place.Use(1);
  FaultInjectionEnv env(SystemEnv());
  ASSERT_EQ(place.Run(env), 0);
  EXPECT_TRUE(place.effects.Messages.empty());
  ASSERT_EQ(place.effects.Starts.size(), 1u);
  EXPECT_EQ(place.effects.Starts[0].Folder, place.Slot(1));
  ExpectUpgraded(place, "one launch");
  EXPECT_FALSE(test::Exists(place.LogPath()));
}

TEST(SlotUpdate, AnUnusedConfigurationIsReplacedWithNothingBesideIt) {
  Place place;
  place.DeployOld(1);
  FaultInjectionEnv env(SystemEnv());
  ASSERT_EQ(place.Run(env), 0);
  Snapshot slot = Files(place.Slot(1));
  EXPECT_EQ(slot["tessra.xml"].find(kOldMarker), std::string::npos);
  EXPECT_NE(slot["tessra.xml"].find("Moscow.cache"), std::string::npos);
  EXPECT_EQ(slot.count("tessra.xml.new"), 0u);
  EXPECT_TRUE(slot["TessraGPS_multi.exe"] == NewPackage().at("TessraGPS_multi.exe"));
}

TEST(SlotUpdate, TheSamePackageAgainChangesNothingInTheSlot) {
  Place place;
  place.DeployOld(1);
  place.Use(1);
  FaultInjectionEnv first(SystemEnv());
  ASSERT_EQ(place.Run(first), 0);
  Snapshot before = Digests(place.Slot(1));
  FaultInjectionEnv env(SystemEnv());
  ASSERT_EQ(place.Run(env), 0);
  EXPECT_EQ(Digests(place.Slot(1)), before);
  for (const auto& call : env.Calls())
    EXPECT_FALSE(ChangesDisk(call.first) && call.second.rfind(place.Slot(1), 0) == 0 &&
                 call.second.find(u"TessraCacheView.claim") == std::u16string::npos)
        << Utf16ToUtf8(call.second);
}

// Deployed by a version before records: only what is identical to the
// package is known to be the program's. The viewer, a program file, is the
// package's whatever it holds and is replaced; configuration and data that
// differ stay as the user's, the new versions beside them, and the record
// names nothing else. The next launch finds nothing more to do.
TEST(SlotUpdate, ASlotWithoutARecordGetsTheNewViewerAndKeepsTheUsersFiles) {
  Place place;
  place.DeployOld(1, false);
  place.Use(1);
  for (int launch = 1; launch <= 2; ++launch) {
    std::string what = "launch " + std::to_string(launch);
    FaultInjectionEnv env(SystemEnv());
    ASSERT_EQ(place.Run(env), 0) << what;
    ASSERT_EQ(place.effects.Starts.size(), 1u) << what;
    EXPECT_EQ(place.effects.Starts[0].Folder, place.Slot(1)) << what;
    Snapshot slot = Files(place.Slot(1));
    const Snapshot& fresh = NewPackage();
    EXPECT_TRUE(slot["TessraGPS_multi.exe"] == fresh.at("TessraGPS_multi.exe")) << what;
    EXPECT_EQ(slot.count("TessraGPS_multi.exe.new"), 0u) << what;
    EXPECT_TRUE(slot["cache.new"] == fresh.at("cache")) << what;
    EXPECT_TRUE(slot["cache.cache"] == fresh.at("cache.cache")) << what;
    EXPECT_NE(slot["tessra.xml"].find("<!-- the user's list -->"), std::string::npos) << what;
    EXPECT_TRUE(slot["tessra.xml.new"] == fresh.at("tessra.xml")) << what;
    EXPECT_EQ(slot["Data/Waypoints/waypoints.gpx"], "my waypoints") << what;
    EXPECT_EQ(slot.count("Help/readme.txt"), 1u) << what;
    PackageRecord record;
    ASSERT_TRUE(IsOk(ReadPackageRecord(SystemEnv(), place.Slot(1), &record))) << what;
    for (const char16_t* name : {u"tessra.xml", u"cache", u"Data\\Waypoints\\waypoints.gpx"})
      EXPECT_EQ(record.Find(name), nullptr) << what << ": " << Utf16ToUtf8(name);
    for (const char16_t* name : {u"TessraGPS_multi.exe", u"cache.new", u"cache.cache"})
      EXPECT_NE(record.Find(name), nullptr) << what << ": " << Utf16ToUtf8(name);
  }
}

// The user patched the viewer of a slot with a record: a program file is
// the package's, and the upgrade replaces it like any unchanged one.
TEST(SlotUpdate, AViewerTheUserChangedIsReplaced) {
  Place place;
  place.DeployOld(1);
  place.Use(1);
  WriteBytes(SystemPath(place.Slot(1) + kViewerName), "a viewer the user patched");
  FaultInjectionEnv env(SystemEnv());
  ASSERT_EQ(place.Run(env), 0);
  ExpectUpgraded(place, "patched viewer");
  EXPECT_EQ(Files(place.Slot(1)).count("TessraGPS_multi.exe.new"), 0u);
}

// A file of the user's where the new package needs a folder: nothing in the
// slot changes, each launch passes it over with one line in the log, and
// the next slot, new and whole, is taken.
TEST(SlotUpdate, ASlotWithAFileOfTheUsersWhereAFolderIsNeededIsPassedOver) {
  Place place;
  place.DeployOld(1);
  fs::remove_all(SystemPath(place.Slot(1) + u"Data"));
  WriteBytes(SystemPath(place.Slot(1) + u"Data"), "my data");
  Snapshot before = Digests(place.Slot(1));
  for (int launch = 1; launch <= 2; ++launch) {
    FaultInjectionEnv env(SystemEnv());
    ASSERT_EQ(place.Run(env), 0);
    EXPECT_TRUE(place.effects.Messages.empty());
    ASSERT_EQ(place.effects.Starts.size(), 1u);
    EXPECT_EQ(place.effects.Starts[0].Folder, place.Slot(2));
    EXPECT_EQ(Digests(place.Slot(1)), before);
    std::string log = ReadBytes(SystemPath(place.LogPath()));
    size_t lines = 0;
    for (size_t at = log.find("plan deployment"); at != std::string::npos;
         at = log.find("plan deployment", log.find('\n', at)))
      ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(launch)) << log;
  }
}

TEST(SlotUpdate, ASlotWhoseViewerRunsIsLeftAlone) {
  Place place;
  place.DeployOld(1);
  place.Use(1);
  Snapshot before = Digests(place.Slot(1));
  std::unique_ptr<File> viewer;
  ASSERT_TRUE(IsOk(SystemEnv().OpenFile(place.Slot(1) + u"tessra.xml", kAccessRead | kAccessWrite,
                                        FileCreation::kOpenExisting, kShareNone, &viewer)));
  FaultInjectionEnv env(SystemEnv());
  ASSERT_EQ(place.Run(env), 0);
  ASSERT_EQ(place.effects.Starts.size(), 1u);
  EXPECT_EQ(place.effects.Starts[0].Folder, place.Slot(2));
  viewer.reset();  // Windows reads no file that a viewer holds
  EXPECT_EQ(Digests(place.Slot(1)), before);
  ASSERT_EQ(place.Run(env), 0);
  ExpectUpgraded(place, "once the viewer has ended");
}

// A slot that is not whole (its configuration gone) while its viewer still
// runs: the running viewer's program file tells, and nothing in the slot is
// written, neither the missing configuration nor the upgrade.
TEST(SlotUpdate, ASlotThatIsNotWholeIsNotWrittenWhileItsViewerRuns) {
  Place place;
  place.DeployOld(1);
  fs::remove(SystemPath(place.Slot(1) + u"tessra.xml"));
  Snapshot before = Digests(place.Slot(1));
  std::unique_ptr<File> running;  // as the system keeps a running program's file
  ASSERT_TRUE(IsOk(SystemEnv().OpenFile(place.Slot(1) + kViewerName, kAccessRead,
                                        FileCreation::kOpenExisting, kShareRead, &running)));
  FaultInjectionEnv env(SystemEnv());
  ASSERT_EQ(place.Run(env), 0);
  ASSERT_EQ(place.effects.Starts.size(), 1u);
  EXPECT_EQ(place.effects.Starts[0].Folder, place.Slot(2));
  running.reset();
  EXPECT_EQ(Digests(place.Slot(1)), before);
}

// A launch killed after any change on the way, then a normal launch: the
// slot that one launch gives.
TEST(SlotUpdate, ALaunchKilledAnywhereInTheUpdateIsCompletedByTheNext) {
  Snapshot reference;
  int changes = 0;
  {
    Place place;
    place.DeployOld(1);
    place.Use(1);
    FaultInjectionEnv env(SystemEnv());
    ASSERT_EQ(place.Run(env), 0);
    reference = Digests(place.Slot(1));
    // It names the cache by its path, which differs from place to place.
    reference.erase("tessra.xml");
    changes = env.Changes();
  }
  ASSERT_GT(changes, 8);
  // Every step, or every few when there are very many, so the test stays
  // fast under an emulator too.
  int stride = changes > 120 ? changes / 120 + 1 : 1;
  for (int n = 0; n <= changes; n += stride) {
    std::string what = "killed after " + std::to_string(n) + " changes";
    Place place;
    place.DeployOld(1);
    place.Use(1);
    FaultInjectionEnv env(SystemEnv());
    env.DieAfterChanges(n);
    place.Run(env);
    env.ClearFaults();
    ASSERT_EQ(place.Run(env), 0) << what;
    ASSERT_EQ(place.effects.Starts.size(), 1u) << what;
    EXPECT_EQ(place.effects.Starts[0].Folder, place.Slot(1)) << what;
    Snapshot slot = Digests(place.Slot(1));
    slot.erase("tessra.xml");
    EXPECT_EQ(slot, reference) << what;
    ExpectUpgraded(place, what);
  }
}

TEST(SlotUpdate, AFullDiskStartsNoViewerFromAHalfUpdatedSlot) {
  int64_t package = ViewerPackageLength();
  int64_t viewer = static_cast<int64_t>(NewPackage().at("TessraGPS_multi.exe").size());
  for (int64_t space : {int64_t{0}, int64_t{1000}, package + viewer / 2, package + viewer + 100}) {
    std::string what = std::to_string(space) + " bytes free";
    Place place;
    place.DeployOld(1);
    place.Use(1);
    FaultInjectionEnv env(SystemEnv());
    env.SetSpaceLeft(space);
    EXPECT_EQ(place.Run(env), 1) << what;
    EXPECT_TRUE(place.effects.Starts.empty()) << what;
    ASSERT_EQ(place.effects.Messages.size(), 1u) << what;
    EXPECT_NE(place.effects.Messages[0].Text.find(u"недостаточно места"), std::u16string::npos)
        << what;
    EXPECT_NE(ReadBytes(SystemPath(place.LogPath())).find("deploy slot"), std::string::npos)
        << what;
    env.ClearFaults();
    ASSERT_EQ(place.Run(env), 0) << what;
    ExpectUpgraded(place, what);
  }
}

}  // namespace
}  // namespace tcv
