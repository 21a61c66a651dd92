// Launches one after another and at the same time, over real folders, with
// faults at any call, deaths at any change, machine crashes that lose what
// was not flushed, and viewers that start slowly, never hold their
// configuration or end at once. Every seed is one program folder and a
// few rounds of launches; after each launch and each round the invariants
// below must hold.
//
// TESSRA_SIM_SEED=N replays one seed; TESSRA_SIM_SEEDS=N runs N seeds from
// TESSRA_SIM_FIRST_SEED (default 1).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/FailureLog.h"
#include "files/Text.h"
#include "platform/platform.h"
#include "tests/support/CrashSimulation.h"
#include "tests/support/FaultInjectionEnv.h"
#include "tests/support/SimulatedError.h"
#include "tests/support/TempFolder.h"
#include "viewing/DeploymentSlot.h"
#include "viewing/ViewRun.h"
#include "viewing/ViewerConfig.h"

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
    if (!entry.is_regular_file()) continue;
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
// to a new package gets a new record and members' new versions beside them.
// (Seeds all run one package; a round that first deploys slots from another
// package would cover the update here too.)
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
    SlotProblem problem = ReadySlot(SystemEnv(), folder.Path(u"slot\\"));
    EXPECT_TRUE(problem.Cause.ok()) << problem.Cause.ToString();
    Snapshot all = Files(folder.Path(u"slot\\"));
    all.erase("tessra.xml");
    return all;
  }();
  return files;
}

// The cache that a configuration enables, as the viewer reads it.
std::u16string EnabledCache(const std::string& bytes) {
  std::string text = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
  return ReadActiveEntry(Utf8ToUtf16(text)).Path;
}

std::u16string EnabledCacheOf(File& file) {
  std::string bytes;
  char block[4096];
  size_t got = 0;
  while (file.Read(block, sizeof block, &got).ok() && got > 0) bytes.append(block, got);
  return EnabledCache(bytes);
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

// A launch's effects: its messages (a user reads them for a while), and its
// viewer, started in the world.
class SimEffects final : public ViewEffects {
 public:
  SimEffects(SimWorld& world, LaunchEnv& env, int launch, std::u16string cache, ViewerKind kind,
             bool refuseStart, Outcome& outcome, std::vector<std::string>& failures)
      : world_(world), env_(env), launch_(launch), cache_(std::move(cache)), kind_(kind),
        refuseStart_(refuseStart), outcome_(outcome), failures_(failures) {}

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
};

constexpr ErrorKind kKinds[] = {ErrorKind::kNoSpace,          ErrorKind::kAccessDenied,
                                ErrorKind::kSharingViolation, ErrorKind::kReadOnly,
                                ErrorKind::kIo,               ErrorKind::kNotFound,
                                ErrorKind::kExists};
constexpr Operation kOperations[] = {Operation::kOpen,    Operation::kRead,
                                     Operation::kWrite,   Operation::kRemove,
                                     Operation::kCreateFolder, Operation::kReplace,
                                     Operation::kRename,  Operation::kMakeExecutable};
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

template <typename T, size_t N>
const T& Pick(SimWorld& world, const T (&items)[N]) {
  return items[static_cast<size_t>(world.Between(0, N - 1))];
}

// One seed: a program folder, its caches and the user's files, and rounds
// of launches.
class Simulation {
 public:
  explicit Simulation(uint64_t seed) : seed_(seed), world_(seed) {
    world_.SetConfigReader(EnabledCacheOf);
    program_ = root_.Path(u"Мои карты\\");
    fs::create_directories(SystemPath(program_));
    WriteBytes(SystemPath(Executable()), "MZ not really a program");
    fs::create_directories(SystemPath(program_ + u"Области"));
    caches_ = {program_ + u"Moscow.cache", program_ + u"Области\\Тверь 2.cache",
               program_ + u"Kazan.cache"};
    for (size_t i = 0; i < caches_.size(); ++i) MakeCache(caches_[i], 9 + static_cast<int>(i));
    WriteBytes(SystemPath(program_ + u"notes.txt"), "the user's notes");
  }

  std::vector<std::string> Run() {
    SeedUsersFiles();
    int rounds = static_cast<int>(world_.Between(2, 5));
    for (int round = 1; round <= rounds && failures_.empty(); ++round) {
      size_t failuresBefore = failures_.size();
      Snapshot before = Files(program_);
      RunRound(round, true);
      CheckRound(before, "round " + std::to_string(round));
      before = Files(program_);
      RunRound(round, false);
      CheckRound(before, "the clean launch after round " + std::to_string(round));
      if (failures_.size() > failuresBefore) Fail("what the launches met:" + plans_);
    }
    world_.EndAllViewers();
    return failures_;
  }

 private:
  std::u16string Executable() const { return program_ + u"TessraCacheView.exe"; }
  std::u16string SlotRoot() const { return program_ + u"!Tessra\\"; }
  std::u16string LogPath() const { return program_ + u"TessraCacheView.log"; }

  // A slot used before (deployed, a waypoint edited, a file of the user's
  // added), a file where a slot's folder would be, a slot folder with only
  // the user's file in it, a file of the user's in the slot root.
  void SeedUsersFiles() {
    if (world_.Chance(0.5)) {
      RunRound(0, false);
      world_.EndAllViewers();
      for (const auto& member : PackageFiles())
        if (member.first.find("aypoint") != std::string::npos)
          WriteBytes(SystemPath(SlotRoot() + u"1\\" + Utf8ToUtf16(member.first)),
                     "<gpx>the user's own waypoints</gpx>");
      fs::create_directories(SystemPath(SlotRoot() + u"1\\Maps"));
      WriteBytes(SystemPath(SlotRoot() + u"1\\Maps\\my.cache"), std::string(3000, 'c'));
    }
    fs::create_directories(SystemPath(SlotRoot()));
    if (world_.Chance(0.3)) WriteBytes(SystemPath(SlotRoot() + u"2"), "not a slot");
    if (world_.Chance(0.3)) {
      fs::create_directories(SystemPath(SlotRoot() + u"3"));
      WriteBytes(SystemPath(SlotRoot() + u"3\\readme.txt"), "mine");
    }
    if (world_.Chance(0.3)) WriteBytes(SystemPath(SlotRoot() + u"readme.txt"), "mine too");
  }

  // The faults of one launch, drawn from the seed.
  // The faults of one launch, drawn from the seed; *plan tells them.
  void PlanFaults(LaunchEnv& env, FaultInjectionEnv& faults, std::string* plan) {
    if (world_.Chance(0.3)) return;
    for (int64_t n = world_.Between(1, 3); n > 0; --n) {
      Operation operation = Pick(world_, kOperations);
      ErrorKind kind = Pick(world_, kKinds);
      std::u16string part = Pick(world_, kPathParts);
      *plan += std::string(" [") + kOperationNames[static_cast<int>(operation)] + " on \"" +
               Utf16ToUtf8(part) + "\" fails with " + kKindNames[static_cast<int>(kind)];
      switch (world_.Between(0, 3)) {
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
    if (world_.Chance(0.05)) {
      env.MissTheLock();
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
    std::vector<std::function<void(int)>> bodies;
    for (int i = 0; i < launches; ++i)
      bodies.push_back([this, round, faulty](int launch) { Launch(round, launch, faulty); });
    if (faulty) plans_.clear();
    world_.RunLaunches(bodies);
    for (const std::string& finding : world_.TakeFindings()) Fail(finding);
  }

  void Launch(int round, int launch, bool faulty) {
    FaultInjectionEnv faults(SystemEnv());
    LaunchEnv env(world_, launch, faults);
    std::u16string cache = caches_[static_cast<size_t>(world_.Between(0, 2))];
    ViewerKind kind = faulty ? DrawViewer() : ViewerKind::kNormal;
    bool refuseStart = faulty && world_.Chance(0.03);
    std::string tag = (faulty ? "r" : "c") + std::to_string(round) + "l" + std::to_string(launch);
    std::string plan = "\n    " + tag + ": " + Utf16ToUtf8(FileNamePart(cache)) + ", " +
                       kViewerNames[static_cast<int>(kind)] + (refuseStart ? ", not started" : "");
    if (faulty) PlanFaults(env, faults, &plan);
    plans_ += plan;
    env.LimitFolders(kFolderLimit);
    Outcome outcome;
    SimEffects effects(world_, env, launch, cache, kind, refuseStart, outcome, failures_);
    FailureLog log(env, LogPath(), tag);
    ViewRequest request;
    request.CachePath = cache;
    request.VersionText = u"версия 1.0.7";
    request.ExecutablePath = Executable();
    outcome.result = ViewRun(env, effects, log, request);
    // Checked at once, before any other launch goes on.
    if (env.Dead()) return;
    std::string what = "launch " + tag + " (" + Utf16ToUtf8(FileNamePart(cache)) + ")";
    if (!faulty && outcome.result != 0) Fail(what + ": a launch without faults failed");
    CheckOutcome(what, tag, cache, launch, env, outcome);
  }

  // Either the cache in a viewer in a slot of its own, or one message and
  // its log line.
  void CheckOutcome(const std::string& what, const std::string& tag, const std::u16string& cache,
                    int launch, LaunchEnv& env, const Outcome& outcome) {
    if (outcome.result == 0) {
      const SimViewer* viewer = world_.ViewerOf(launch);
      if (!outcome.messages.empty() || outcome.starts != 1 || !viewer)
        return Fail(what + ": success with " + std::to_string(outcome.messages.size()) +
                    " messages and " + std::to_string(outcome.starts) + " viewer starts");
      std::u16string slot = viewer->Folder;
      std::u16string root = SlotRoot();
      for (char16_t& c : root)
        if (c == u'/') c = u'\\';
      std::u16string number = slot.substr(0, root.size()) == root
                                  ? slot.substr(root.size(), slot.size() - root.size() - 1)
                                  : u"";
      if (number.empty() || number.find_first_not_of(u"0123456789") != std::u16string::npos)
        return Fail(what + ": the viewer started in " + Utf16ToUtf8(slot) + ", not a slot");
      if (world_.RunningViewersIn(slot, viewer) > 0)
        Fail(what + ": another viewer runs in " + Utf16ToUtf8(slot));
      // A viewer that holds its configuration checked it when it took hold;
      // one that runs without holding it must find its cache there now.
      if (viewer->Running && !viewer->Held) {
        std::unique_ptr<File> file;
        Status opened = SystemEnv().OpenFile(slot + kConfigName, kAccessRead,
                                             FileCreation::kOpenExisting,
                                             kShareRead | kShareWrite | kShareDelete, &file);
        std::u16string enabled = opened.ok() ? EnabledCacheOf(*file) : u"";
        if (enabled != cache)
          Fail(what + ": the configuration of " + Utf16ToUtf8(slot) + " enables " +
               Utf16ToUtf8(enabled) + " (" + opened.ToString() + ")");
      }
      return;
    }
    std::string log = ReadBytes(SystemPath(LogPath()));
    bool logged = log.find(" " + tag + " ") != std::string::npos || env.LogFailures() > 0;
    if (outcome.result != 1 || outcome.messages.size() != 1 || !logged) {
      std::string text = what + ": failure " + std::to_string(outcome.result) + " with " +
                         std::to_string(outcome.messages.size()) + " messages, " +
                         (logged ? "logged" : "no log line");
      for (const std::u16string& message : outcome.messages) text += "\n  " + Utf16ToUtf8(message);
      Fail(text);
    }
  }

  void CheckRound(const Snapshot& before, const std::string& when) {
    Snapshot after = Files(program_);
    for (const auto& [name, digest] : before) {
      if (ProgramWrites(name)) continue;
      auto now = after.find(name);
      if (now == after.end()) Fail(when + ": " + name + " was removed");
      else if (now->second != digest) Fail(when + ": " + name + " was changed");
    }
    CheckWholeSlots(when);
    std::set<std::u16string> top;
    for (const auto& entry : fs::directory_iterator(fs::path(SystemPath(root_.Path()))))
      top.insert(entry.path().filename().u16string());
    if (top != std::set<std::u16string>{u"Мои карты"})
      Fail(when + ": something was written beside the program's folder");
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
      Snapshot files = Files(slot);
      for (const auto& [member, digest] : PackageFiles()) {
        if (name == u"1" && member.find("aypoint") != std::string::npos) continue;
        auto found = files.find(member);
        if (found == files.end() && member == "TessraCacheView.package") continue;
        if (found == files.end() || found->second != digest)
          Fail(when + ": slot " + Utf16ToUtf8(name) + " is whole but its " + member +
               (found == files.end() ? " is missing" : " differs from the package"));
      }
    }
  }

  void Fail(const std::string& text) { failures_.push_back(text); }

  uint64_t seed_;
  SimWorld world_;
  TempFolder root_;
  std::u16string program_;
  std::vector<std::u16string> caches_;
  std::vector<std::string> failures_;
  std::string plans_;  // the current round's launches and their faults
};

TEST(Simulation, EveryLaunchOpensItsCacheInASlotOfItsOwnOrSaysWhy) {
  uint64_t replay = EnvNumber("TESSRA_SIM_SEED", 0);
  uint64_t first = replay ? replay : EnvNumber("TESSRA_SIM_FIRST_SEED", 1);
  uint64_t count = replay ? 1 : EnvNumber("TESSRA_SIM_SEEDS", TESSRA_SIM_DEFAULT_SEEDS);
  ASSERT_FALSE(PackageFiles().empty());
  auto started = std::chrono::steady_clock::now();
  int failedSeeds = 0;
  for (uint64_t seed = first; seed < first + count && failedSeeds < 5; ++seed) {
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
