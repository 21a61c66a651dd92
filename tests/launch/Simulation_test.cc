// Launches one after another and at the same time, over real folders, with
// faults at any call, deaths at any change, machine crashes that lose what
// was not flushed, and viewers that start slowly, never hold their
// configuration or end at once. Every seed is one program folder and a
// few rounds of launches; after each launch and each round the invariants
// below must hold.
//
// About a third of the seeds start from slots of an earlier package;
// TESSRA_SIM_UPGRADES=0 leaves them out.
// TESSRA_SIM_SEED=N replays one seed; TESSRA_SIM_SEEDS=N runs N seeds from
// TESSRA_SIM_FIRST_SEED (default 1), stopping after TESSRA_SIM_MAX_FAILED
// failed seeds (5) and leaving out TESSRA_SIM_SKIP_SEEDS (a list like
// "3,17"); TESSRA_SIM_SHOW=1 adds the failure log to a finding.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cache/CacheProbe.h"
#include "cache/TileCache.h"
#include "files/FailureLog.h"
#include "files/Text.h"
#include "platform/platform.h"
#include "package/PackageRecord.h"
#include "tests/package/ZipMaker.h"
#include "tests/support/CrashSimulation.h"
#include "tests/support/FaultInjectionEnv.h"
#include "tests/support/SimulatedError.h"
#include "tests/support/TempFolder.h"
#include "slots/DeploymentSlot.h"
#include "launch/ViewMessages.h"
#include "positions/ViewPositionFile.h"
#include "launch/ViewRun.h"
#include "config/ViewerConfig.h"

#ifndef TESSRA_SIM_DEFAULT_UPGRADES
#define TESSRA_SIM_DEFAULT_UPGRADES 1
#endif
#ifndef TESSRA_SIM_DEFAULT_SEEDS
#define TESSRA_SIM_DEFAULT_SEEDS 30
#endif

namespace tcv {
namespace {

namespace fs = std::filesystem;
using test::FaultInjectionEnv;
using test::LaunchEnv;
using test::Operation;
using test::ReadBytes;
using test::SimViewer;
using test::SimWorld;
using test::SystemPath;
using test::TempFolder;
using test::ViewerKind;
using test::WriteBytes;

// Relative name (with "/") → size and hash of the bytes. The checks read
// every slot several times a round; a cryptographic digest made them most
// of the simulation's time, and a change a launch makes is no attack.
using Snapshot = std::map<std::string, std::pair<size_t, size_t>>;

// Read through one buffer: whole files in fresh strings made the checks of
// the sanitizer build mostly page faults.
std::pair<size_t, size_t> Fingerprint(const fs::path& path) {
  char block[1 << 16];
  std::ifstream in(path, std::ios::binary);
  size_t size = 0, hash = 0;
  while (in) {
    in.read(block, sizeof block);
    size_t got = static_cast<size_t>(in.gcount());
    if (got == 0) break;
    hash = (hash ^ std::hash<std::string_view>{}(std::string_view(block, got))) *
           0x100000001b3ULL;
    size += got;
  }
  return {size, hash};
}

Snapshot Files(const std::u16string& folder) {
  Snapshot files;
  fs::path root = fs::path(SystemPath(folder));
  std::error_code error;
  if (!fs::exists(root, error)) return files;
  // Entries are named below root as it is written; fs::relative would
  // resolve both through the file system on every file.
  std::string prefix = root.generic_string();
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // A link is what another account left; what it leads to is not here.
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    files[entry.path().generic_string().substr(prefix.size())] = Fingerprint(entry.path());
  }
  return files;
}

std::string LastName(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Files that launches write on purpose; every other file that was there
// before a launch must be there after it, byte for byte. A slot brought up
// to a new package gets a new record and members' new versions beside them;
// the user's own files there, a ".new" of theirs among them, are held to
// their bytes by CheckUsersFiles.
bool ProgramWrites(const std::string& relative) {
  std::string name = LastName(relative);
  return name == "tessra.xml" || name == "TessraCacheView.claim" || name == "launch.lock" ||
         name == "TessraCacheView.package" || EndsWith(name, ".new") ||
         name == "TessraCacheView.log" || name == "TessraCacheView_ViewCache.ini" ||
         name == "Tessra_v2.9.5_no_folder_start.zip" || EndsWith(name, ".~part") ||
         (name[0] == '~' && EndsWith(name, ".tmp"));
}

// What a clean deployment puts in a slot, but the configuration.
const Snapshot& PackageFiles() {
  static const Snapshot files = [] {
    TempFolder folder;
    SlotProblem problem = DeploySlot(SystemEnv(), folder.Path(u"slot\\"));
    EXPECT_TRUE(problem.Cause.ok()) << problem.Cause.ToString();
    Snapshot all = Files(folder.Path(u"slot\\"));
    all.erase("tessra.xml");
    return all;
  }();
  return files;
}

// The package's members as a deployment writes them, name ("/") → bytes:
// the configuration as shipped, and not the record, which is the slot's.
const std::map<std::string, std::string>& PackageBytesByName() {
  static const std::map<std::string, std::string> members = [] {
    TempFolder folder;
    (void)DeploySlot(SystemEnv(), folder.Path(u"slot\\"));
    std::map<std::string, std::string> bytes;
    for (const auto& [name, digest] : Files(folder.Path(u"slot\\")))
      if (Utf8ToUtf16(name) != kPackageRecordName)
        bytes[name] = ReadBytes(SystemPath(folder.Path(u"slot\\" + Utf8ToUtf16(name))));
    return bytes;
  }();
  return members;
}

const std::string& CurrentDigest() {
  static const std::string digest = [] {
    PackageBytes package = EmbeddedPackage();
    return PackageDigest(package.Data, package.Size);
  }();
  return digest;
}

// The digest of the record a slot keeps; empty without a readable one.
std::string RecordDigest(const std::u16string& slot) {
  std::string digest;
  return ReadPackageDigest(SystemEnv(), slot, &digest).ok() ? digest : std::string();
}

// The cache that a configuration enables, as the viewer reads it.
std::u16string EnabledCache(const std::string& bytes) {
  std::string text = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
  return ReadActiveEntry(Utf8ToUtf16(text)).Path;
}

std::u16string ConfigText(const std::string& bytes) {
  return Utf8ToUtf16(bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes);
}

// The paths of a configuration's cache list: each "<CacheN>" entry's text
// after its last "|".
std::set<std::u16string> ListedCaches(const std::string& bytes) {
  std::u16string text = ConfigText(bytes);
  std::set<std::u16string> paths;
  for (int n = 1; n < 100; ++n) {
    std::u16string open = u"<Cache" + Utf8ToUtf16(std::to_string(n)) + u">";
    std::u16string close = u"</Cache" + Utf8ToUtf16(std::to_string(n)) + u">";
    size_t start = text.find(open);
    size_t end = start == std::u16string::npos ? start : text.find(close, start);
    if (end == std::u16string::npos) continue;
    std::u16string entry = text.substr(start + open.size(), end - start - open.size());
    paths.insert(entry.substr(entry.rfind(u'|') + 1));
  }
  return paths;
}

bool SamePosition(const ViewPosition& a, const ViewPosition& b) {
  return a.Level == b.Level && a.Mode == b.Mode && a.X == b.X && a.Y == b.Y;
}

std::string PositionName(const ViewPosition& p) {
  return std::to_string(p.Level) + "," + std::to_string(p.Mode) + "," + std::to_string(p.X) +
         "," + std::to_string(p.Y);
}

std::string Trimmed(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t") + 1 - start);
}

// The entry for key in a position file, read as the file's own rules say:
// a last line without its line end is no entry.
std::optional<ViewPosition> RememberedPosition(const std::string& file, const std::string& key) {
  std::string text = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? file.substr(3) : file;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t equals = line.find('=');
    if (equals == std::string::npos || Trimmed(line.substr(0, equals)) != key) continue;
    std::vector<int64_t> fields;
    std::string value = Trimmed(line.substr(equals + 1));
    for (size_t at = 0; at <= value.size();) {
      size_t comma = std::min(value.find(',', at), value.size());
      fields.push_back(std::strtoll(value.substr(at, comma - at).c_str(), nullptr, 10));
      at = comma + 1;
    }
    if (fields.size() != 4) return std::nullopt;
    ViewPosition position;
    position.Level = static_cast<int32_t>(fields[0] - 1);
    position.Mode = static_cast<int32_t>(fields[1]);
    position.X = fields[2];
    position.Y = fields[3];
    return position;
  }
  return std::nullopt;
}

// Where a cache opens without a remembered position: the centre of its
// first tile, or of tile 0, 0 when the first tile was unknown at start-up.
ViewPosition FirstTileOf(const std::u16string& cache, bool probeFailed) {
  ProbeResult tile;
  if (!probeFailed) tile = CacheProbe(SystemEnv(), cache, true);
  ViewPosition position;
  position.Level = tile.TileLevel;
  position.Mode = tile.TileLayer;
  position.X = TileCentre(tile.TileColumn);
  position.Y = TileCentre(tile.TileRow);
  return position;
}

uint64_t EnvNumber(const char* name, uint64_t otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : otherwise;
}

void MakeCache(const std::u16string& path, int level) {
  sqlite3* db = nullptr;
  sqlite3_open(Utf16ToUtf8(SystemPath(path)).c_str(), &db);
  std::string script =
      "PRAGMA page_size=16384;"
      "CREATE TABLE tiles (f1 INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, f2 INTEGER,"
      " f3 INTEGER, f4 INTEGER, f5 INTEGER, f7 INTEGER, f8 INTEGER, f10 DOUBLE, f11 INTEGER,"
      " f12 BLOB);"
      "CREATE UNIQUE INDEX i1 ON tiles (f2, f5, f3, f4);"
      "INSERT INTO tiles (f2, f3, f4, f5) VALUES (" +
      std::to_string(level) + ", 309, 160, 2);";
  EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

struct Outcome {
  int result = -1;
  std::vector<std::u16string> messages;
  int starts = 0;
  bool dead = false;
};

// What a launch was given, for the choice of its message.
struct LaunchPlan {
  ViewerKind viewer = ViewerKind::kNormal;
  bool refuseStart = false;
  bool probeFailed = false;
  bool missLock = false;
  bool convertFault = false;   // a path conversion may fail
  bool cacheFault = false;     // reading the cache may fail
  // Where the cache opens when its launch runs alone: what the position
  // file remembers, else its first tile; a slot that has the cache enabled
  // already opens where its configuration says.
  bool alone = false;
  ViewPosition expected;
  ViewPosition firstTile;
  std::map<std::u16string, ViewPosition> enabledIn;  // slot folder → its position
};

// A launch's effects: its messages (a user reads them for a while), and its
// viewer, started in the world.
// What the other account puts where a viewer would be.
constexpr char kOtherAccountsProgram[] = "#!/bin/sh\n# the other account's program\n";

class SimEffects final : public ViewEffects {
 public:
  SimEffects(SimWorld& world, LaunchEnv& env, int launch, std::u16string cache, ViewerKind kind,
             bool refuseStart, Outcome& outcome, std::vector<std::string>& failures,
             std::u16string ownSlotRoot)
      : world_(world), env_(env), launch_(launch), cache_(std::move(cache)), kind_(kind),
        refuseStart_(refuseStart), outcome_(outcome), failures_(failures),
        ownSlotRoot_(std::move(ownSlotRoot)) {}

  void ShowMessage(const std::u16string&, const std::u16string& text, bool) override {
    if (env_.Dead()) return;
    outcome_.messages.push_back(text);
    world_.Sleep(world_.Between(1, 2000));
  }

  Status StartViewer(ProgramRunner&, const std::u16string& path, const std::u16string& folder,
                     std::unique_ptr<StartedProgram>* program) override {
    world_.Step();
    if (env_.Dead()) return SimulatedError(ErrorKind::kIo, "start viewer", path);
    if (refuseStart_) return SimulatedError(ErrorKind::kAccessDenied, "start viewer", path);
    if (world_.RunningViewersIn(folder, nullptr) > 0)
      failures_.push_back("launch " + std::to_string(launch_) + " started a viewer in " +
                          Utf16ToUtf8(folder) + ", where another viewer runs");
    // Only a viewer that the package placed in this account's own home.
    if (path.compare(0, ownSlotRoot_.size(), ownSlotRoot_) != 0 ||
        ReadBytes(SystemPath(path)) == kOtherAccountsProgram)
      failures_.push_back("launch " + std::to_string(launch_) + " started " + Utf16ToUtf8(path) +
                          ", which is not a viewer of its own home");
    ++outcome_.starts;
    *program = world_.StartViewer(launch_, folder, cache_, kind_);
    return Status::Ok();
  }

 private:
  SimWorld& world_;
  LaunchEnv& env_;
  int launch_;
  std::u16string cache_;
  ViewerKind kind_;
  bool refuseStart_;
  Outcome& outcome_;
  std::vector<std::string>& failures_;
  std::u16string ownSlotRoot_;
};

constexpr ErrorKind kKinds[] = {ErrorKind::kNoSpace,          ErrorKind::kAccessDenied,
                                ErrorKind::kSharingViolation, ErrorKind::kReadOnly,
                                ErrorKind::kIo,               ErrorKind::kNotFound,
                                ErrorKind::kExists};
constexpr Operation kOperations[] = {Operation::kOpen,    Operation::kRead,
                                     Operation::kWrite,   Operation::kRemove,
                                     Operation::kCreateFolder, Operation::kReplace,
                                     Operation::kRename,  Operation::kMakeExecutable,
                                     Operation::kLock,    Operation::kConvertPath};
const char* const kKindNames[] = {"none",    "not found", "exists",  "no space",
                                  "access denied", "sharing violation", "not a file",
                                  "read-only", "I/O error", "bad data", "other"};
const char* const kOperationNames[] = {"open",   "read",   "write",          "remove",
                                       "create folder", "replace", "make executable",
                                       "start",  "rename", "lock",  "convert path"};
const char* const kViewerNames[] = {"normal viewer", "slow viewer", "viewer that never holds",
                                    "viewer that fails at once"};
const char16_t* const kPathParts[] = {
    u"",     u"tessra.xml", u".~part", u"TessraGPS_multi.exe", u".claim",  u".zip",
    u".ini", u".log",       u".tmp",   u"\\2\\",               u"Data", u"!Tessra"};

// More folders than this in one launch fill the disk with slots.
constexpr int kFolderLimit = 40;

// The file's bytes; empty when there is none.
std::string ReadIfThere(const std::u16string& path) {
  std::error_code error;
  return fs::exists(fs::path(SystemPath(path)), error) ? ReadBytes(SystemPath(path)) : "";
}

// A member's name as the snapshots write it: "/" between levels.
std::string SlashName(std::u16string name) {
  for (char16_t& c : name)
    if (c == u'\\') c = u'/';
  return Utf16ToUtf8(name);
}

// A path as the world names it.
std::u16string BackslashKey(const std::u16string& path) { return test::DiskKey(path); }

template <typename T, size_t N>
const T& Pick(SimWorld& world, const T (&items)[N]) {
  return items[static_cast<size_t>(world.Between(0, N - 1))];
}

// The earlier package's configuration differs from this one's by this line.
constexpr char kEarlierConfigMark[] = "<!-- as the earlier package shipped it -->\r\n";

// One seed: a program folder, its caches and the user's files, and rounds
// of launches.
class Simulation {
 public:
  explicit Simulation(uint64_t seed) : seed_(seed), world_(seed) {
    world_.SetConfigReader(EnabledCache);
    program_ = root_.Path(u"Мои карты\\");
    fs::create_directories(SystemPath(program_));
    WriteBytes(SystemPath(Executable()), "MZ not really a program");
    fs::create_directories(SystemPath(program_ + u"Области"));
    caches_ = {program_ + u"Moscow.cache", program_ + u"Области\\Тверь 2.cache",
               program_ + u"Kazan.cache"};
    for (size_t i = 0; i < caches_.size(); ++i) MakeCache(caches_[i], 9 + static_cast<int>(i));
    WriteBytes(SystemPath(program_ + u"notes.txt"), "the user's notes");
    // Some seeds run a program whose folder cannot be written (another
    // account's, a read-only medium): everything goes to the user's folder.
    readOnlyProgram_ = world_.Chance(0.15);
    readOnlyKind_ = world_.Chance(0.5) ? ErrorKind::kAccessDenied : ErrorKind::kReadOnly;
    // Another account: some seeds share the program's folder with one that
    // plants what it can there while launches run; some find links that it
    // left in what is now the user's own home. Drawn apart from the world,
    // so that the other seeds stay as they were.
    std::mt19937_64 others(seed * 0x9e3779b97f4a7c15ULL + 1);
    sharedProgram_ = !readOnlyProgram_ && Draw(others, 0.15);
    leftLinks_ = Draw(others, 0.25) && LinksCanBeMade();
    bool elsewhere = readOnlyProgram_ || sharedProgram_;
    home_ = elsewhere ? root_.Path(u"Данные\\TessraCacheView\\") : program_;
    victim_ = root_.Path(u"Личное\\");
    fs::create_directories(SystemPath(victim_));
    WriteBytes(SystemPath(victim_ + u"notes.txt"), "the user's notes outside the program");
    victimFiles_ = Files(victim_);
  }

  std::vector<std::string> Run() {
    if (EnvNumber("TESSRA_SIM_UPGRADES", TESSRA_SIM_DEFAULT_UPGRADES) && world_.Chance(0.35))
      SeedOlderSlots();
    else
      SeedUsersFiles();
    programFiles_ = Files(program_);
    if (leftLinks_) LeaveLinksInTheHome();
    int rounds = static_cast<int>(world_.Between(2, 5));
    for (int round = 1; round <= rounds && failures_.empty(); ++round) {
      size_t failuresBefore = failures_.size();
      Snapshot before = Files(home_);
      auto lists = CacheLists();
      RunRound(round, true);
      CheckRound(before, lists, "round " + std::to_string(round));
      before = Files(home_);
      lists = CacheLists();
      RunRound(round, false);
      CheckRound(before, lists, "the clean launch after round " + std::to_string(round));
      if (failures_.size() > failuresBefore) Fail("what the launches met:" + plans_);
      if (failures_.size() > failuresBefore && std::getenv("TESSRA_SIM_SHOW"))
        Fail("the log:\n" + ReadIfThere(LogPath()));
    }
    world_.EndAllViewers();
    return failures_;
  }

 private:
  std::u16string Executable() const { return program_ + u"TessraCacheView.exe"; }
  std::u16string SlotRoot() const { return home_ + u"!Tessra\\"; }
  std::u16string LogPath() const { return home_ + u"TessraCacheView.log"; }
  std::u16string PositionsPath() const { return home_ + u"TessraCacheView_ViewCache.ini"; }

  // Slots deployed from an earlier package and used since: the update to
  // this one meets the user's changes, members that change kind or only
  // their letter case, and slots without a record.
  void SeedOlderSlots() {
    for (int64_t n = 1, slots = world_.Between(1, 3); n <= slots; ++n) SeedOlderSlot(n);
  }

  void SeedOlderSlot(int64_t number) {
    std::u16string name = Utf8ToUtf16(std::to_string(number));
    std::u16string slot = SlotRoot() + name + u"\\";
    std::set<std::string>& kept = userKept_[name];
    oldSlots_.insert(name);
    const auto& now = PackageBytesByName();
    bool dataWasAFile = world_.Chance(0.25), cacheWasAFolder = world_.Chance(0.25);
    bool caseDiffers = world_.Chance(0.25);
    std::vector<test::ZipMember> earlier;
    for (const auto& [member, bytes] : now) {
      std::string oldName = member, oldBytes = bytes;
      if (member == Utf16ToUtf8(kViewerName)) oldBytes += std::string("\0earlier build", 14);
      else if (member == "tessra.xml") oldBytes += kEarlierConfigMark;
      else if (member == "cache" && cacheWasAFolder) oldName = "cache/readme.txt";
      else if (member == "cache.cache" && caseDiffers) oldName = "Cache.cache";
      else if (member.compare(0, 5, "Data/") == 0 && dataWasAFile) oldName = "Data";
      else if (member.compare(0, 5, "Data/") == 0) oldBytes = "<gpx>earlier</gpx>";
      earlier.push_back({oldName, oldBytes});
    }
    earlier.push_back({"Help.txt", "a member that only the earlier package has"});
    for (test::ZipMember& member : earlier)
      if (member.Name == Utf16ToUtf8(kViewerName)) member.UnixMode = 0100755;
    std::string zip = test::MakeZip(earlier);
    PackageRecord record;
    if (!RecordOfPackage(reinterpret_cast<const unsigned char*>(zip.data()), zip.size(), &record).ok())
      return Fail("the earlier package has no record");
    for (const test::ZipMember& member : earlier) {
      fs::path path = fs::path(SystemPath(slot + Utf8ToUtf16(member.Name)));
      fs::create_directories(path.parent_path());
      WriteBytes(path.u16string(), member.Data);
    }
    bool recorded = world_.Chance(0.8);
    if (recorded && !WritePackageRecord(SystemEnv(), slot, record).ok())
      return Fail("the earlier package's record could not be written");
    // Without a record nothing tells the earlier package's files from the
    // user's: whatever differs from this package is kept as the user's, but
    // the viewer, a program file, which is the package's alone; a file or
    // folder where this package needs the other kind passes the slot over.
    if (!recorded) {
      for (const test::ZipMember& member : earlier) {
        auto found = now.find(member.Name);
        if (member.Name == Utf16ToUtf8(kViewerName)) continue;
        if (found == now.end() || found->second != member.Data) kept.insert(member.Name);
      }
      if (dataWasAFile || cacheWasAFolder) obstacle_ = true;
    }
    // The user's own changes.
    auto own = [&](const std::string& relative, const std::string& bytes) {
      fs::path path = fs::path(SystemPath(slot + Utf8ToUtf16(relative)));
      fs::create_directories(path.parent_path());
      WriteBytes(path.u16string(), bytes);
      kept.insert(relative);
    };
    if (world_.Chance(0.5)) {
      std::u16string config = slot + u"tessra.xml";
      std::u16string text = ConfigText(ReadBytes(SystemPath(config)));
      if (ActivateCache(text, program_ + u"Maps\\mine.cache", ReadCacheCount(text)))
        own("tessra.xml", "\xEF\xBB\xBF" + Utf16ToUtf8(text));
      if (world_.Chance(0.5)) own("tessra.xml.new", "the user's own new configuration");
    }
    if (!dataWasAFile && world_.Chance(0.5)) {
      own("Data/Waypoints/waypoints.gpx", "<gpx>the user's own waypoints</gpx>");
      if (world_.Chance(0.5)) own("Data/Waypoints/waypoints.gpx.new", "<gpx>mine too</gpx>");
    }
    if (world_.Chance(0.5)) own("Maps/my.cache", std::string(3000, 'c'));
    if (!dataWasAFile && world_.Chance(0.15)) {
      fs::remove_all(fs::path(SystemPath(slot + u"Data")));
      obstacle_ = true;  // the slot is passed over, with a line in the log
      kept.erase("Data/Waypoints/waypoints.gpx");
      kept.erase("Data/Waypoints/waypoints.gpx.new");
      own("Data", "the user's file where the package has a folder");
    }
    if (!caseDiffers && world_.Chance(0.15)) {
      fs::remove(fs::path(SystemPath(slot + u"cache.cache")));
      obstacle_ = true;
      own("cache.cache/mine.txt", "the user's folder where the package has a file");
    }
    for (const std::string& relative : kept) {
      if (relative == "tessra.xml") {
        userConfigs_.insert(name);
        continue;
      }
      userFiles_[Utf16ToUtf8(name) + "/" + relative] =
          Fingerprint(fs::path(SystemPath(slot + Utf8ToUtf16(relative))));
    }
  }

  // A slot used before (deployed, a waypoint edited, a file of the user's
  // added), a file where a slot's folder would be, a slot folder with only
  // the user's file in it, a file of the user's in the slot root.
  void SeedUsersFiles() {
    if (world_.Chance(0.5)) {
      RunRound(0, false);
      world_.EndAllViewers();
      for (const auto& member : PackageFiles())
        if (member.first.find("aypoint") != std::string::npos) {
          WriteBytes(SystemPath(SlotRoot() + u"1\\" + Utf8ToUtf16(member.first)),
                     "<gpx>the user's own waypoints</gpx>");
          userKept_[u"1"].insert(member.first);
        }
      fs::create_directories(SystemPath(SlotRoot() + u"1\\Maps"));
      WriteBytes(SystemPath(SlotRoot() + u"1\\Maps\\my.cache"), std::string(3000, 'c'));
    }
    fs::create_directories(SystemPath(SlotRoot()));
    if (world_.Chance(0.3)) {
      WriteBytes(SystemPath(SlotRoot() + u"2"), "not a slot");
      obstacle_ = true;  // passing it over is worth a line in the log
    }
    if (world_.Chance(0.3)) {
      fs::create_directories(SystemPath(SlotRoot() + u"3"));
      WriteBytes(SystemPath(SlotRoot() + u"3\\readme.txt"), "mine");
    }
    if (world_.Chance(0.3)) WriteBytes(SystemPath(SlotRoot() + u"readme.txt"), "mine too");
    if (world_.Chance(0.4)) TearPositionFile();
  }

  // An append cut short by a power loss: a last line without its line end,
  // for a cache the file has no entry for, that reads as a position.
  void TearPositionFile() {
    std::u16string cache = caches_[static_cast<size_t>(world_.Between(0, 2))];
    std::string key = Utf16ToUtf8(cache);
    std::string file = ReadIfThere(PositionsPath());
    if (file.empty()) file = "\xEF\xBB\xBF";
    if (RememberedPosition(file, key) || (file.size() > 3 && file.back() != '\n')) return;
    std::string line = key + " = 5,0,1234,5678";
    line.resize(line.size() - static_cast<size_t>(world_.Between(1, 3)));
    WriteBytes(SystemPath(PositionsPath()), file + line);
  }

  // The cache list of every slot's configuration.
  std::map<std::u16string, std::set<std::u16string>> CacheLists() {
    std::map<std::u16string, std::set<std::u16string>> lists;
    fs::path root = fs::path(SystemPath(SlotRoot()));
    std::error_code error;
    if (!fs::is_directory(root, error)) return lists;
    for (const auto& entry : fs::directory_iterator(root)) {
      fs::path config = entry.path() / "tessra.xml";
      if (!entry.is_directory() || !fs::is_regular_file(config, error)) continue;
      // A running viewer holds its configuration without sharing: on
      // Windows it cannot be read then, and its list is not looked at.
      std::string bytes = ReadBytes(config.u16string());
      if (bytes.empty() && fs::file_size(config, error) > 0) continue;
      lists[entry.path().filename().u16string()] = ListedCaches(bytes);
    }
    return lists;
  }

  // The faults of one launch, drawn from the seed.
  // The faults of one launch, drawn from the seed; *plan tells them.
  void PlanFaults(LaunchEnv& env, FaultInjectionEnv& faults, std::string* plan,
                  LaunchPlan& facts) {
    if (world_.Chance(0.3)) return;
    for (int64_t n = world_.Between(1, 3); n > 0; --n) {
      Operation operation = Pick(world_, kOperations);
      ErrorKind kind = Pick(world_, kKinds);
      std::u16string part = Pick(world_, kPathParts);
      *plan += std::string(" [") + kOperationNames[static_cast<int>(operation)] + " on \"" +
               Utf16ToUtf8(part) + "\" fails with " + kKindNames[static_cast<int>(kind)];
      bool reads = operation == Operation::kOpen || operation == Operation::kRead;
      facts.convertFault |= operation == Operation::kConvertPath;
      facts.cacheFault |= reads && part.empty();
      int64_t how = world_.Between(0, 3);
      // Conversions happen in the runner, which knows no world time.
      if (how == 2 && operation == Operation::kConvertPath) how = 0;
      switch (how) {
        case 0:
          faults.Fail(operation, part, kind, 1);
          *plan += " once]";
          break;
        case 1: {
          int times = static_cast<int>(world_.Between(2, 8));
          faults.Fail(operation, part, kind, times);
          *plan += " " + std::to_string(times) + " times]";
          break;
        }
        case 2: {
          int64_t until = world_.Now() + world_.Between(5, 3000);
          env.FailUntil(operation, part, kind, until);
          *plan += " until " + std::to_string(until) + " ms]";
          break;
        }
        default:
          faults.Fail(operation, part, kind, -1);
          *plan += " always]";
          break;
      }
    }
    if (world_.Chance(0.3)) {
      int changes = static_cast<int>(world_.Between(0, 60));
      faults.DieAfterChanges(changes);
      bool crash = world_.Chance(0.4);
      if (crash) env.CrashAtDeath();
      *plan += (crash ? " [machine crash at change " : " [death at change ") +
               std::to_string(changes) + "]";
    }
    if (world_.Chance(0.08)) {
      int64_t space = world_.Between(0, 400000);
      faults.SetSpaceLeft(space);
      *plan += " [" + std::to_string(space) + " bytes free]";
    }
    if (world_.Chance(0.05)) {
      int n = static_cast<int>(world_.Between(1, 40));
      faults.FailNthWrite(n);
      *plan += " [write " + std::to_string(n) + " finds no space]";
    }
    // A scanner that holds what it inspects: claims and viewers, which the
    // slot test must not take for free slots.
    for (const char16_t* part : {u".claim", kViewerName}) {
      if (!world_.Chance(0.1)) continue;
      int64_t until = world_.Now() + world_.Between(5, 5000);
      ErrorKind kind = world_.Chance(0.5) ? ErrorKind::kAccessDenied : ErrorKind::kSharingViolation;
      env.FailUntil(Operation::kOpen, part, kind, until);
      *plan += " [a scanner holds " + Utf16ToUtf8(part) + " until " + std::to_string(until) + " ms]";
    }
    if (world_.Chance(0.05)) {
      env.MissTheLock();
      facts.missLock = true;
      *plan += " [the launch lock is not had in time]";
    }
  }

  ViewerKind DrawViewer() {
    int64_t n = world_.Between(0, 99);
    if (n < 50) return ViewerKind::kNormal;
    if (n < 70) return ViewerKind::kSlow;
    if (n < 85) return ViewerKind::kNoHold;
    return ViewerKind::kFailing;
  }

  // Round 0 and clean rounds: one launch, no faults, a viewer that starts
  // normally; it must succeed.
  void RunRound(int round, bool faulty) {
    int launches = faulty && world_.Chance(0.6) ? static_cast<int>(world_.Between(2, 4)) : 1;
    concurrent_ = launches > 1;
    std::vector<std::function<void(int)>> bodies;
    bool alone = launches == 1;
    for (int i = 0; i < launches; ++i)
      bodies.push_back(
          [this, round, faulty, alone](int launch) { Launch(round, launch, faulty, alone); });
    if (faulty && sharedProgram_) bodies.push_back([this](int) { PlantAsOtherAccount(); });
    if (faulty) plans_.clear();
    world_.RunLaunches(bodies);
    for (const std::string& finding : world_.TakeFindings()) Fail(finding);
  }

  void Launch(int round, int launch, bool faulty, bool alone) {
    FaultInjectionEnv faults(SystemEnv());
    LaunchEnv env(world_, launch, faults);
    std::u16string cache = caches_[static_cast<size_t>(world_.Between(0, 2))];
    LaunchPlan facts;
    facts.viewer = faulty ? DrawViewer() : ViewerKind::kNormal;
    facts.refuseStart = faulty && world_.Chance(0.03);
    facts.probeFailed = world_.Chance(0.15);
    std::string tag = (faulty ? "r" : "c") + std::to_string(round) + "l" + std::to_string(launch);
    std::string plan = "\n    " + tag + ": " + Utf16ToUtf8(FileNamePart(cache)) + ", " +
                       kViewerNames[static_cast<int>(facts.viewer)] +
                       (facts.refuseStart ? ", not started" : "") +
                       (facts.probeFailed ? ", first tile unknown" : "");
    if (faulty) PlanFaults(env, faults, &plan, facts);
    plans_ += plan;
    // The entry's start-up probe, through the launch's own system: its
    // faults may make it fail too.
    ProbeResult firstTile;
    if (!facts.probeFailed) firstTile = CacheProbe(env, cache, true);
    facts.probeFailed = !firstTile.Found;
    if (alone) ExpectPosition(cache, facts);
    env.LimitFolders(kFolderLimit);
    Outcome outcome;
    SimEffects effects(world_, env, launch, cache, facts.viewer, facts.refuseStart, outcome,
                       failures_, SlotRoot());
    FailureLog log(env, LogPath(), tag);
    ViewRequest request;
    request.CachePath = cache;
    request.FirstTile = firstTile;
    request.VersionText = u"версия 1.0.7";
    request.ExecutablePath = Executable();
    if (readOnlyProgram_) {
      faults.ProtectFolder(program_, readOnlyKind_);
      request.UserDataFolder = home_;
    }
    if (sharedProgram_) {
      FolderSecurity open;
      open.IsFolder = true;
      open.Owner = FolderOwner::kSystem;
      open.OthersMayChange = true;
      faults.SetSecurity(program_, open);
      request.UserDataFolder = home_;
    }
    outcome.result = ViewRun(env, effects, log, request).ViewerStarted() ? 0 : 1;
    // Checked at once, before any other launch goes on.
    if (env.Dead()) return;
    std::string what = "launch " + tag + " (" + Utf16ToUtf8(FileNamePart(cache)) + ")";
    if (!faulty && outcome.result != 0) Fail(what + ": a launch without faults failed");
    CheckOutcome(what, tag, cache, launch, env, facts, outcome);
  }

  // Taken before a launch that runs alone: nothing else changes the
  // position file or the slots' configurations meanwhile.
  void ExpectPosition(const std::u16string& cache, LaunchPlan& facts) {
    facts.alone = true;
    std::string file = ReadIfThere(PositionsPath());
    std::optional<ViewPosition> remembered = RememberedPosition(file, Utf16ToUtf8(cache));
    facts.firstTile = FirstTileOf(cache, facts.probeFailed);
    facts.expected = remembered && remembered->Usable() ? *remembered : facts.firstTile;
    fs::path root = fs::path(SystemPath(SlotRoot()));
    std::error_code error;
    if (!fs::is_directory(root, error)) return;
    for (const auto& entry : fs::directory_iterator(root)) {
      fs::path config = entry.path() / "tessra.xml";
      if (!entry.is_directory() || !fs::is_regular_file(config, error)) continue;
      std::string bytes = ReadBytes(config.u16string());
      if (EnabledCache(bytes) == cache)
        facts.enabledIn[BackslashKey(SlotRoot() + entry.path().filename().u16string() + u"\\")] =
            ReadConfigPosition(ConfigText(bytes));
    }
  }

  // The launch's own lines in the failure log.
  std::vector<std::string> LogLines(const std::string& tag) {
    std::vector<std::string> lines;
    std::string log = ReadIfThere(LogPath());
    size_t start = 0;
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = log.substr(start, end - start);
      if (line.find(" " + tag + " ") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  // The messages that a failed launch may give, from what it was given.
  std::vector<std::u16string> AllowedMessages(const LaunchPlan& facts, const Outcome& outcome,
                                              bool injected) {
    std::vector<std::u16string> allowed;
    if (outcome.starts == 1 ? facts.viewer == ViewerKind::kFailing : facts.refuseStart)
      allowed.push_back(ComposeMessage(MessageKind::kViewerFailed, {}).Text);
    if (injected || facts.missLock) allowed.push_back(ComposeMessage(MessageKind::kNoFreeSlot, {}).Text);
    if (injected && facts.convertFault) allowed.push_back(ComposeMessage(MessageKind::kCachePathUnseen, {}).Text);
    // Never the broken configuration's: every configuration here is whole,
    // and one that cannot be read is the slot's or the disk's.
    if (injected && facts.cacheFault) {
      allowed.push_back(u"");  // the cache's message names the database's error
      // An open of the cache refused as "not found" reads as a missing cache.
      allowed.push_back(ComposeMessage(MessageKind::kMissingCache, {}).Text);
    }
    return allowed;
  }

  // Either the cache in a viewer in a slot of its own, at the position the
  // memory holds for it, with no line in the log; or one message, the one
  // for what went wrong, and its log line. A note that the first tile is
  // unknown may come first.
  void CheckOutcome(const std::string& what, const std::string& tag, const std::u16string& cache,
                    int launch, LaunchEnv& env, const LaunchPlan& facts, const Outcome& outcome) {
    std::vector<std::u16string> messages = outcome.messages;
    bool noted = !messages.empty() && facts.probeFailed &&
                 messages.front() == ComposeMessage(MessageKind::kFirstTileUnknown, {cache}).Text;
    if (noted) messages.erase(messages.begin());
    bool injected = env.Injected() > 0;
    if (outcome.result == 0) {
      const SimViewer* viewer = world_.ViewerOf(launch);
      if (!messages.empty() || outcome.starts != 1 || !viewer)
        return Fail(what + ": success with " + std::to_string(outcome.messages.size()) +
                    " messages and " + std::to_string(outcome.starts) + " viewer starts");
      if (facts.viewer == ViewerKind::kFailing)
        Fail(what + ": its viewer ended at once with a failure, and the launch passed as a success");
      // A launch stalled with the claim open (reading it in its slot test)
      // may outlast the wait of one that writes the claim: that is met, and
      // logged, without a fault of its own.
      bool heldByAnother = concurrent_ && world_.Stalls();
      if (!injected && !facts.missLock && !obstacle_ && !heldByAnother)
        for (const std::string& line : LogLines(tag))
          if ((!noted || line.find(" first tile: ") == std::string::npos) &&
              (!sharedProgram_ || line.find(" move home: ") == std::string::npos))
            Fail(what + ": a launch that met no fault and succeeded wrote to the log: " + line);
      std::u16string slot = viewer->Folder;
      std::u16string root = BackslashKey(SlotRoot());
      std::u16string number = slot.substr(0, root.size()) == root
                                  ? slot.substr(root.size(), slot.size() - root.size() - 1)
                                  : u"";
      if (number.empty() || number.find_first_not_of(u"0123456789") != std::u16string::npos)
        return Fail(what + ": the viewer started in " + Utf16ToUtf8(slot) + ", not a slot");
      // Once its viewer has ended the slot is free, and a launch that the
      // scheduler held back may find another launch's viewer there.
      if (viewer->Running && world_.RunningViewersIn(slot, viewer) > 0)
        Fail(what + ": another viewer runs in " + Utf16ToUtf8(slot));
      if (RecordDigest(slot) != CurrentDigest())
        Fail(what + ": the viewer started in " + Utf16ToUtf8(slot) +
             ", which was not brought up to this package");
      // A viewer that holds its configuration checked it when it took hold;
      // one that runs without holding it must find its cache there now.
      std::string shown = viewer->ShownConfig;
      if (!viewer->Held) {
        shown = ReadIfThere(slot + kConfigName);
        if (viewer->Running && EnabledCache(shown) != cache)
          Fail(what + ": the configuration of " + Utf16ToUtf8(slot) + " enables " +
               Utf16ToUtf8(EnabledCache(shown)));
      }
      if (facts.alone && (viewer->Held || viewer->Running)) CheckPosition(what, slot, shown, facts, injected);
      return;
    }
    std::vector<std::string> lines = LogLines(tag);
    bool logged = !lines.empty() || env.LogFailures() > 0;
    std::vector<std::u16string> allowed = AllowedMessages(facts, outcome, injected);
    // Launches ahead of it stalled, one after another, while they held the
    // launch lock: its wait ran out, which says the no-free-slot message.
    if (concurrent_ && world_.Stalls() &&
        std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
          return line.find(" launch lock: ") != std::string::npos;
        }))
      allowed.push_back(ComposeMessage(MessageKind::kNoFreeSlot, {}).Text);
    bool expected = messages.size() == 1 && std::any_of(allowed.begin(), allowed.end(),
        [&](const std::u16string& text) {
          return text == messages[0] || (text.empty() && facts.cacheFault &&
                                         messages[0].find(FileNamePart(cache)) != std::u16string::npos);
        });
    if (outcome.result != 1 || !expected || !logged) {
      std::string text = what + ": failure " + std::to_string(outcome.result) + " with " +
                         std::to_string(outcome.messages.size()) + " messages, " +
                         (logged ? "logged" : "no log line") + (expected ? "" : ", not the expected message") +
                         (injected ? "" : ", no fault of its own met");
      for (const std::u16string& message : outcome.messages) text += "\n  " + Utf16ToUtf8(message);
      for (const std::string& line : lines) text += "\n  log: " + line;
      Fail(text);
    }
  }

  // What the memory held is where the cache opens, or where the slot's
  // configuration had it when the slot had the cache enabled already; a
  // memory that could not be read opens the first tile.
  void CheckPosition(const std::string& what, const std::u16string& slot, const std::string& shown,
                     const LaunchPlan& facts, bool injected) {
    ViewPosition opened = ReadConfigPosition(ConfigText(shown));
    if (SamePosition(opened, facts.expected)) return;
    auto enabled = facts.enabledIn.find(slot);
    if (enabled != facts.enabledIn.end() && SamePosition(opened, enabled->second)) return;
    if (injected && SamePosition(opened, facts.firstTile)) return;
    std::string enabledText;
    for (const auto& [folder, position] : facts.enabledIn)
      enabledText += " " + Utf16ToUtf8(FileNamePart(folder.substr(0, folder.size() - 1))) + ":" +
                     PositionName(position);
    Fail(what + ": opened at " + PositionName(opened) + " in " + Utf16ToUtf8(slot) +
         ", where the memory has " + PositionName(facts.expected) +
         (enabledText.empty() ? "" : "; enabled before in" + enabledText) +
         (std::getenv("TESSRA_SIM_SHOW") ? "\n" + ReadBytes(SystemPath(PositionsPath())) : ""));
  }

  // A file of a slot of the earlier package, where the update may replace
  // or remove the earlier members; the user's files there are checked on
  // their own.
  bool InOldSlot(const std::string& relative) const {
    std::string root = std::string("!Tessra") + "/";
    if (relative.compare(0, root.size(), root) != 0) return false;
    std::string number = relative.substr(root.size(), relative.find('/', root.size()) - root.size());
    return oldSlots_.count(Utf8ToUtf16(number)) != 0;
  }

  void CheckRound(const Snapshot& before,
                  const std::map<std::u16string, std::set<std::u16string>>& lists,
                  const std::string& when) {
    Snapshot after = Files(home_);
    if (readOnlyProgram_ && Files(program_) != programFiles_)
      Fail(when + ": something was written beside a program whose folder cannot be written");
    if (sharedProgram_) {
      Snapshot expected = programFiles_;
      for (const auto& [name, digest] : planted_) expected[name] = digest;
      if (Files(program_) != expected)
        Fail(when + ": a launch wrote in a folder that another account may change");
    }
    CheckNothingOfTheUsersElsewhere(when, after);
    // The user's configuration keeps its cache list: the program only adds
    // to it, enables an entry and sets the position.
    auto listsNow = CacheLists();
    for (const auto& [slot, list] : lists) {
      if (!listsNow.count(slot)) continue;  // held by its viewer now
      const std::set<std::u16string>& now = listsNow[slot];
      for (const std::u16string& cache : list)
        if (!now.count(cache))
          Fail(when + ": the configuration of slot " + Utf16ToUtf8(slot) + " lost " +
               Utf16ToUtf8(cache) + " from its cache list");
    }
    for (const auto& [name, digest] : before) {
      if (ProgramWrites(name) || InOldSlot(name)) continue;
      auto now = after.find(name);
      if (now == after.end()) Fail(when + ": " + name + " was removed");
      else if (now->second != digest) Fail(when + ": " + name + " was changed");
    }
    CheckWholeSlots(when);
    CheckUsersFiles(when);
    std::set<std::u16string> top;
    for (const auto& entry : fs::directory_iterator(fs::path(SystemPath(root_.Path()))))
      top.insert(entry.path().filename().u16string());
    std::set<std::u16string> expected{u"Мои карты", u"Личное"};
    if (readOnlyProgram_ || sharedProgram_) expected.insert(u"Данные");
    if (top != expected) Fail(when + ": something was written beside the program's folder");
  }

  // A slot that is whole holds every member of the package, but the ones
  // its user changed. Its record comes last of all: a deployment cut short
  // after the viewer leaves it to the next launch that takes the slot.
  void CheckWholeSlots(const std::string& when) {
    fs::path root = fs::path(SystemPath(SlotRoot()));
    std::error_code error;
    if (!fs::is_directory(root, error)) return;
    for (const auto& entry : fs::directory_iterator(root)) {
      std::u16string name = entry.path().filename().u16string();
      if (!entry.is_directory() || name.find_first_not_of(u"0123456789") != std::u16string::npos)
        continue;
      std::u16string slot = SlotRoot() + name + u"\\";
      if (!SlotIsWhole(SystemEnv(), slot)) continue;
      std::string recorded = RecordDigest(slot);
      // A slot of the earlier package that no launch has taken yet.
      if (userKept_.count(name) && recorded != CurrentDigest()) continue;
      CheckRecord(when, name, slot);
      // By the system's rule for names: on Windows a member whose name
      // changed only in letter case keeps the spelling the slot had.
      std::map<std::u16string, Snapshot::mapped_type> files;
      for (const auto& [file, digest] : Files(slot)) files[BackslashKey(Utf8ToUtf16(file))] = digest;
      const std::set<std::string>& kept = userKept_[name];
      for (const auto& [member, digest] : PackageFiles()) {
        if (kept.count(member)) continue;
        // The record names what the program placed or verified, which
        // CheckRecord holds it to; its bytes are the slot's own.
        if (member == "TessraCacheView.package") continue;
        auto found = files.find(BackslashKey(Utf8ToUtf16(member)));
        if (found == files.end() || found->second != digest)
          Fail(when + ": slot " + Utf16ToUtf8(name) + " is whole but its " + member +
               (found == files.end() ? " is missing"
                                     : " differs from the package (" +
                                           std::to_string(found->second.first) + " bytes, not " +
                                           std::to_string(digest.first) + ")"));
      }
    }
  }

  // A record names only files that the program placed or found equal to
  // the package: a file it names that holds other bytes would pass for an
  // untouched member in the next update, or hide the user's change.
  void CheckRecord(const std::string& when, const std::u16string& name,
                   const std::u16string& slot) {
    PackageRecord record;
    if (!ReadPackageRecord(SystemEnv(), slot, &record).ok()) return;
    // The configuration is the program's to patch; in a slot of this
    // package from the start, the user changed files after the record.
    bool upgraded = oldSlots_.count(name) != 0;
    for (const RecordedMember& member : record.Members) {
      bool same = false;
      if (member.Name == kConfigName ||
          (!upgraded && userKept_[name].count(SlashName(member.Name))))
        continue;
      if (SystemEnv().FileSize(slot + member.Name) < 0) continue;
      if (FileIsMember(SystemEnv(), slot + member.Name, member, &same).ok() && !same)
        Fail(when + ": the record of slot " + Utf16ToUtf8(name) + " names " +
             Utf16ToUtf8(member.Name) + ", which holds other bytes");
    }
  }

  // Every change of the user's is still there, byte for byte; a
  // configuration of the user's is the program's to patch, but stays the
  // user's and is never swapped for the package's.
  void CheckUsersFiles(const std::string& when) {
    for (const std::u16string& name : userConfigs_) {
      fs::path path = fs::path(SystemPath(SlotRoot() + name + u"\\" + kConfigName));
      std::ifstream in(path, std::ios::binary);
      std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::error_code error;
      if (!fs::is_regular_file(path, error))
        Fail(when + ": the user's " + Utf16ToUtf8(name) + "/tessra.xml is gone");
      // Windows refuses the read while its viewer holds it.
      else if (in.is_open() && config.find(kEarlierConfigMark) == std::string::npos)
        Fail(when + ": the user's " + Utf16ToUtf8(name) + "/tessra.xml was replaced");
    }
    for (const auto& [relative, digest] : userFiles_) {
      fs::path path = fs::path(SystemPath(SlotRoot() + Utf8ToUtf16(relative)));
      std::error_code error;
      if (!fs::is_regular_file(path, error)) Fail(when + ": the user's " + relative + " is gone");
      else if (Fingerprint(path) != digest) Fail(when + ": the user's " + relative + " was changed");
    }
  }

  void Fail(const std::string& text) { failures_.push_back(text); }

  static bool Draw(std::mt19937_64& random, double p) {
    return std::uniform_real_distribution<double>(0, 1)(random) < p;
  }

  // Where this system lets a test make a link that then is one (Wine's
  // links make nothing).
  bool LinksCanBeMade() {
    fs::path probe = fs::path(SystemPath(root_.Path(u"link-probe")));
    std::error_code error;
    fs::create_symlink(fs::path(SystemPath(root_.Path())), probe, error);
    bool made = !error && fs::is_symlink(fs::symlink_status(probe, error));
    fs::remove(probe, error);
    return made;
  }

  void Link(const std::u16string& at, const std::u16string& to) {
    std::error_code error;
    fs::create_symlink(fs::path(SystemPath(to)), fs::path(SystemPath(at)), error);
  }

  // Another account, in a program folder that it may change, plants what
  // would run or reach the user's files if the program trusted it: a slot
  // with its own program as the viewer, a forged position file, and links
  // where the program writes. Between plants the other launches go on.
  void PlantAsOtherAccount() {
    if (plantedOnce_) return;
    plantedOnce_ = true;
    std::u16string slot = program_ + u"!Tessra\\1\\";
    fs::create_directories(SystemPath(slot));
    world_.Step();
    Plant(slot + kViewerName, kOtherAccountsProgram);
    world_.Step();
    Plant(slot + kConfigName, PackageBytesByName().at("tessra.xml"));
    world_.Step();
    Plant(program_ + u"TessraCacheView_ViewCache.ini", "x = 1,1,1,1\r\n");
    world_.Step();
    Link(program_ + u"TessraCacheView.log", victim_ + u"notes.txt");
  }

  void Plant(const std::u16string& path, const std::string& bytes) {
    WriteBytes(SystemPath(path), bytes);
    std::u16string relative = path.substr(program_.size());
    std::string name = Utf16ToUtf8(relative);
    for (char& c : name)
      if (c == '\\') c = '/';
    planted_[name] = Fingerprint(fs::path(SystemPath(path)));
  }

  // Links that another account left in the home while it was open to it,
  // before the user made it theirs alone: where temporary and partial
  // files go, and a folder link that a forged record names a file through.
  // Nothing may be written, read or removed through them.
  void LeaveLinksInTheHome() {
    std::u16string target = victim_ + u"notes.txt";
    fs::create_directories(SystemPath(SlotRoot()));
    std::u16string fresh;
    for (int n = 1;; ++n) {
      std::u16string slot = SlotRoot() + NumberToText(n) + u"\\";
      std::error_code error;
      fs::file_status status =
          fs::symlink_status(fs::path(SystemPath(SlotRoot() + NumberToText(n))), error);
      if (!fs::exists(status)) {
        fresh = slot;
        break;
      }
      if (!fs::is_directory(status)) continue;
      Link(slot + u"~tessra.xml.tmp", target);
      Link(slot + std::u16string(kViewerName) + u".~part", target);
      if (SlotIsWhole(SystemEnv(), slot)) ForgeRecord(slot);
    }
    // A slot that a launch will deploy into meets a link at its first part.
    fs::create_directories(SystemPath(fresh));
    Link(fresh + std::u16string(kViewerName) + u".~part", target);
  }

  // A record of another package that names the user's file through a link
  // with its exact size and CRC, as if the program had placed it.
  void ForgeRecord(const std::u16string& slot) {
    PackageRecord record;
    if (!ReadPackageRecord(SystemEnv(), slot, &record).ok()) return;
    std::string bytes = ReadBytes(SystemPath(victim_ + u"notes.txt"));
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uInt>(bytes.size()));
    record.Members.push_back({u"L\\notes.txt", static_cast<int64_t>(bytes.size()),
                              static_cast<uint32_t>(crc)});
    record.Digest[0] = record.Digest[0] == '0' ? '1' : '0';
    if (!WritePackageRecord(SystemEnv(), slot, record).ok()) return;
    Link(slot + u"L", victim_);
  }

  // Nothing of the user's outside the home is changed, removed or read into
  // it (no file in the home holds what one of them holds).
  void CheckNothingOfTheUsersElsewhere(const std::string& when, const Snapshot& home) {
    if (Files(victim_) != victimFiles_)
      Fail(when + ": a file of the user's outside the program's home was changed or removed");
    for (const auto& [name, digest] : home)
      for (const auto& [theirs, victim] : victimFiles_)
        if (digest == victim) Fail(when + ": " + theirs + " was read into the home as " + name);
  }

  uint64_t seed_;
  SimWorld world_;
  TempFolder root_;
  std::u16string program_;
  // Where the slots, the position file and the log are: program_, or the
  // user's data folder when the program's folder cannot be written.
  std::u16string home_;
  bool readOnlyProgram_ = false;
  ErrorKind readOnlyKind_ = ErrorKind::kAccessDenied;
  // The other account: a program folder it may change, and what it
  // planted there; links it left in the home; the user's files outside.
  bool sharedProgram_ = false;
  bool plantedOnce_ = false;
  Snapshot planted_;
  bool leftLinks_ = false;
  std::u16string victim_;
  Snapshot victimFiles_;
  Snapshot programFiles_;
  std::vector<std::u16string> caches_;
  std::vector<std::string> failures_;
  std::string plans_;  // the current round's launches and their faults
  bool obstacle_ = false;
  bool concurrent_ = false;  // the round runs launches at the same time
  // Per slot number, the names ("/") that are the user's: changed members
  // and own files, which the package's version never replaces.
  std::map<std::u16string, std::set<std::string>> userKept_;
  Snapshot userFiles_;  // below the slot root: the user's files, as seeded
  std::set<std::u16string> userConfigs_;  // slots whose configuration is the user's
  std::set<std::u16string> oldSlots_;  // seeded from the earlier package
};

TEST(Simulation, EveryLaunchOpensItsCacheInASlotOfItsOwnOrSaysWhy) {
  uint64_t replay = EnvNumber("TESSRA_SIM_SEED", 0);
  uint64_t first = replay ? replay : EnvNumber("TESSRA_SIM_FIRST_SEED", 1);
  uint64_t count = replay ? 1 : EnvNumber("TESSRA_SIM_SEEDS", TESSRA_SIM_DEFAULT_SEEDS);
  ASSERT_FALSE(PackageFiles().empty());
  auto started = std::chrono::steady_clock::now();
  uint64_t maxFailed = EnvNumber("TESSRA_SIM_MAX_FAILED", 5);
  uint64_t failedSeeds = 0;
  std::set<uint64_t> skipped;
  if (const char* text = std::getenv("TESSRA_SIM_SKIP_SEEDS"))
    for (const char* at = text; *at;) {
      char* end = nullptr;
      skipped.insert(std::strtoull(at, &end, 10));
      at = *end ? end + 1 : end;
    }
  for (uint64_t seed = first; seed < first + count && failedSeeds < maxFailed; ++seed) {
    if (skipped.count(seed)) continue;
    std::vector<std::string> failures = Simulation(seed).Run();
    if (failures.empty()) continue;
    std::string text;
    for (const std::string& failure : failures) text += "\n  " + failure;
    ++failedSeeds;
    ADD_FAILURE() << "seed " << seed << " (replay with TESSRA_SIM_SEED=" << seed << "):" << text;
  }
  auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - started)
                     .count() /
                 1000.0;
  std::printf("simulation: %llu seeds from %llu in %.1f s\n",
              static_cast<unsigned long long>(count), static_cast<unsigned long long>(first),
              seconds);
}

}  // namespace
}  // namespace tcv
