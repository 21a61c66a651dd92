// A deterministic world for running many launches at once over real
// folders: one thread per launch, but only one of them runs at a time, and
// every call into the Env is a point where a seeded scheduler picks which
// launch goes on. Time is the world's own (NowMs, SleepMs): a launch that
// waits lets the others run and costs no real time.
//
// The world also simulates what the operating system holds for a launch:
// the launch lock (a launch waiting for it is simply not runnable), the
// processes of launches and viewers, and what reaches the disk. Its model of
// the disk is as unkind as a real one with delayed allocation (ext4, NTFS),
// where names and data reach the disk on their own schedules:
//   - a file's data is safe up to its size at its last File::Flush, or at
//     its last FlushWithFileSystem once the file system was flushed after
//     it; a new or truncated file starts with nothing safe;
//   - a new name (a created file, or a rename's target) is safe once the
//     file system was flushed (FlushFileSystem); so is a replacement
//     (ReplaceFileWith) asked only to be visible, while a durable one is
//     safe at once, as the seam promises; removals and new folders are safe
//     at once;
//   - at a crash of the machine, every file whose data is not all safe is
//     cut back to its safe size or to a seeded point above it, and each name
//     change that is not safe is kept or undone on its own, whatever became
//     of the data: a rename may survive with its file cut to nothing, and a
//     replacement undone brings back the file it replaced (cut as its data
//     was safe) while the new one goes back to its first name or is lost.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/EnvWrapper.h"
#include "tests/support/FaultInjectionEnv.h"

namespace tcv::test {

class SimWorld;

// One spelling per path for the world: "\" separators, and one letter case
// where the system's names ignore it (Windows), as its file system compares
// them.
std::u16string DiskKey(std::u16string path);

// How a simulated viewer behaves once started.
enum class ViewerKind {
  kNormal,   // holds its configuration soon after its start
  kSlow,     // holds it only after a long while
  kNoHold,   // runs without ever holding it
  kFailing,  // ends at once with a failure status
};

// A viewer that a launch started, as the world keeps it.
struct SimViewer {
  int Launch = -1;  // the launch that started it
  std::u16string Folder;
  std::u16string CachePath;  // the cache its launch asked for
  ViewerKind Kind = ViewerKind::kNormal;
  ProcessIdentity Process{};
  int64_t HoldAt = 0, EndAt = 0;  // world times
  bool Running = true;
  bool Held = false;
  std::string ShownConfig;  // its configuration as it read it at its hold
  std::unique_ptr<File> Hold;
};

// One launch's Env: its faults (a FaultInjectionEnv of its own, so that one
// launch's death leaves the others alone) under the world's scheduling,
// clock, lock, processes and disk model.
class LaunchEnv final : public EnvWrapper {
 public:
  LaunchEnv(SimWorld& world, int launch, FaultInjectionEnv& faults);

  int64_t FileSize(const std::u16string& path) override;
  Status OpenFile(const std::u16string& path, unsigned access, FileCreation creation,
                  unsigned share, std::unique_ptr<File>* file) override;
  Status CreatePrivateFile(const std::u16string& path, std::unique_ptr<File>* file) override;
  Status RemoveFile(const std::u16string& path) override;
  Status RemoveEmptyFolder(const std::u16string& path) override;
  Status ListFolder(const std::u16string& folder, std::vector<std::u16string>* names) override;
  Status CreateOneFolder(const std::u16string& path) override;
  Status CreatePrivateFolder(const std::u16string& path) override;
  Status ReplaceFileWith(const std::u16string& from, const std::u16string& to,
                         Durability durability = Durability::kDurable) override;
  Status RenameFile(const std::u16string& from, const std::u16string& to) override;
  Status FlushFileSystem(const std::u16string& folder) override;
  Status MakeExecutable(const std::u16string& path) override;
  Status StartProgram(const std::u16string& path, const std::u16string& folder,
                      std::unique_ptr<StartedProgram>* program) override;
  Status RunnerFor(const std::string& head, std::unique_ptr<ProgramRunner>* runner) override;
  bool ProcessRuns(const ProcessIdentity& who) override;
  ProcessIdentity CurrentProcess() override;
  Status LockAcrossProcesses(const std::u16string& lockFile, int timeoutMs,
                             std::unique_ptr<ProcessLock>* lock) override;
  std::u16string FullPath(const std::u16string& path) override;
  int64_t NowMs() override;
  void SleepMs(int ms) override;

  // A failure "for a while": operation on paths holding pathPart fails with
  // kind until the world's clock reaches untilMs.
  void FailUntil(Operation operation, std::u16string pathPart, ErrorKind kind, int64_t untilMs);
  // The lock is not had in time: the launch goes on without it.
  void MissTheLock() { missLock_ = true; }
  // When the launch dies (FaultInjectionEnv::DieAfterChanges), the whole
  // machine goes down with it.
  void CrashAtDeath() { crashAtDeath_ = true; }
  // Opens or writes of the failure log that failed: a line that could not
  // be recorded.
  int LogFailures() const { return logFailures_; }
  void NoteFailure(const std::u16string& path);
  // A launch that makes more than limit folders is stopped (it dies) and
  // the world notes it: it is filling the disk with slots.
  void LimitFolders(int limit) { folderLimit_ = limit; }

  // How many failures this launch's faults made up.
  int Injected() const { return faults_.Injected() + windowsMet_; }

  // For the files this Env opens: a scheduling point, and the launch's
  // death and windowed faults.
  Status Step(Operation operation, const std::u16string& path);
  // Around every change: a failure of the disk (no space, read-only) in one
  // slot ends the slot search, so a change in another slot after it is a
  // finding.
  void Changing(const std::u16string& path);
  // A failed read counts as the slot's first failure, never as the disk's.
  void Changed(const std::u16string& path, const Status& status, bool change = true);
  SimWorld& World() { return world_; }
  int Launch() const { return launch_; }
  bool Dead();

 private:
  Status CreateFolder(const std::u16string& path, bool isPrivate);
  struct Window {
    Operation operation;
    std::u16string pathPart;
    ErrorKind kind;
    int64_t until;
  };

  SimWorld& world_;
  int launch_;
  FaultInjectionEnv& faults_;
  std::vector<Window> windows_;
  bool missLock_ = false;
  bool crashAtDeath_ = false;
  bool reportedDeath_ = false;
  int logFailures_ = 0;
  int folderLimit_ = INT32_MAX;
  int windowsMet_ = 0;
  std::u16string diskFailedIn_;  // the slot where the disk failed, if it did
  std::set<std::u16string> slotsFailed_;  // slots where a change failed
  bool reportedGoingOn_ = false;
  int foldersMade_ = 0;
};

class SimWorld {
 public:
  explicit SimWorld(uint64_t seed);
  ~SimWorld();

  std::mt19937_64& Random() { return random_; }
  // A number in [low, high].
  int64_t Between(int64_t low, int64_t high);
  bool Chance(double p);
  // Whether this round stalls launches now and then: one stalled while it
  // holds a file open may hold it past any wait of another.
  bool Stalls() const { return stallChance_ > 0; }

  // Runs each body on a thread of its own as launch number i (its index),
  // one at a time in the scheduler's order; returns when all have returned.
  // The round ends with a crash when CrashMachine was called in it.
  void RunLaunches(const std::vector<std::function<void(int launch)>>& bodies);

  // Scheduling points, from a launch's thread: one step of time, or a pause
  // (the launch is not runnable until the clock has reached its end).
  void Step();
  void Sleep(int64_t ms);
  int64_t Now();

  // The launch lock on file path: waits (not runnable) while another live
  // launch holds it.
  // false when timeoutMs passed first.
  bool TakeLock(const std::u16string& path, int timeoutMs);
  void ReleaseLock(const std::u16string& path, int launch);

  // The process of the launch running on this thread, made on first use;
  // it runs until the launch returns or dies.
  ProcessIdentity LaunchProcess(int launch);
  bool ProcessRuns(const ProcessIdentity& who);
  // The launch has died: its process ends, its lock goes.
  void LaunchDied(int launch);
  // The machine goes down: every launch dies, every viewer ends, and the
  // disk loses what was not safe (applied when the round has ended).
  void CrashMachine();
  bool Crashed() const;

  // Starts a simulated viewer; its process and times come from the seed.
  // The returned program is the launch's view of it.
  std::unique_ptr<StartedProgram> StartViewer(int launch, const std::u16string& folder,
                                              const std::u16string& cachePath, ViewerKind kind);
  // Every viewer that runs now in folder, but the one named.
  int RunningViewersIn(const std::u16string& folder, const SimViewer* except) const;
  const SimViewer* ViewerOf(int launch) const;
  // A viewer's hold and end times, as they stand now.
  void ViewerTimes(const SimViewer& viewer, int64_t* holdAt, int64_t* endAt) const;
  // Ends every viewer (the user closes them), releasing their holds.
  void EndAllViewers();
  // Lets time pass outside any launch until pending viewer events are done.
  void Settle(int64_t ms);

  // Findings the world made itself (a viewer that opened another cache than
  // its launch's, a deadlock); empty when none.
  std::vector<std::string> TakeFindings();
  void AddFinding(const std::string& finding);

  // Disk model: what the launches did.
  void Created(const std::u16string& path, bool isNew, bool truncated);
  void Wrote(const std::u16string& path);
  void Flushed(const std::u16string& path, int64_t size);
  void Promised(const std::u16string& path, int64_t size);
  void CutTo(const std::u16string& path, int64_t size);
  void Renamed(const std::u16string& from, const std::u16string& to);
  // A replacement is pending when it was asked only to be visible; old is
  // what the name held then (nothing when no file had it).
  void Replaced(const std::u16string& from, const std::u16string& to, bool pending,
                const std::optional<std::string>& old);
  void Removed(const std::u16string& path);
  void FileSystemFlushed();

  // The launch on this thread; -1 outside the launches.
  static int CurrentLaunch();

  // What each launch's viewer saw in its configuration when it took hold:
  // the enabled cache's path; set by the viewer.
  using ConfigReader = std::function<std::u16string(const std::string& config)>;
  void SetConfigReader(ConfigReader reader) { readConfig_ = std::move(reader); }

 private:
  enum class State { kRunnable, kSleeping, kWaitingLock, kDone };
  struct Thread {
    State state = State::kRunnable;
    int64_t wake = 0;
    std::u16string lockPath;
    int priority = 0;
  };
  struct FileState {
    int64_t safeSize = 0;
    int64_t promisedSize = 0;  // safe at the next flush of the file system
  };
  // A name given since the file system was last flushed: a created file
  // (from empty), a rename, or a replacement with what it replaced.
  struct PendingName {
    std::u16string from, to;
    bool fromWasNew;
    bool replacement = false;
    // A replacement's names as the launch spelled them, for putting its
    // files back under their own spelling where the keys ignore case.
    std::u16string fromPath, toPath;
    bool hadOld = false;     // a file had the name before the replacement
    bool oldWasNew = false;  // and that file's name was not safe either
    std::string oldBytes;
    int64_t oldSafeSize = 0;
  };
  bool DropPendingNamesOf(const std::u16string& key);
  void UndoReplacement(const PendingName& name);

  void PlanSchedule();
  void PickNext(std::unique_lock<std::mutex>& lock);
  void WaitForTurn(std::unique_lock<std::mutex>& lock, int me);
  bool LockFree(const std::u16string& path) const;
  void RunDueViewerEvents();
  int64_t NextEventTime() const;
  void EndViewer(SimViewer& viewer);
  void TakeHold(SimViewer& viewer);
  void ApplyCrash();

  mutable std::mutex mutex_;
  std::condition_variable turn_;
  std::mt19937_64 random_;
  int64_t clock_ = 0;
  std::vector<Thread> threads_;
  int current_ = -1;
  // The schedule of the round (PlanSchedule).
  int lowestPriority_ = 0;
  int64_t steps_ = 0;
  std::set<int64_t> changePoints_;
  double stallChance_ = 0;
  bool crashed_ = false;
  std::map<std::u16string, int> locks_;  // lock file → holding launch
  std::map<int, ProcessIdentity> launchProcesses_;
  std::set<int> deadLaunches_;
  std::set<uint64_t> running_;  // simulated process ids
  uint64_t processesMade_ = 0;
  std::vector<std::unique_ptr<SimViewer>> viewers_;
  std::vector<std::string> findings_;
  ConfigReader readConfig_;
  // The disk model.
  std::map<std::u16string, FileState> files_;
  std::vector<PendingName> names_;
};

}  // namespace tcv::test
