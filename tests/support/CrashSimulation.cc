/*
 * Runs several launches against real files while time, scheduling, processes, locks and crashes
 * are simulated. Each launch is a thread whose LaunchEnv calls mostly pass through SimWorld::Step,
 * where PickNext decides who goes on, so one launch runs at a time. File changes happen on the
 * real disk and are also told to the world, which records in files_ and names_ what a crash could
 * take back. CrashMachine marks launches dead; RunLaunches damages the files through ApplyCrash
 * after joining the threads. The shared state is guarded by mutex_, which is not recursive, so
 * code running under it must not call methods that lock it.
 */
#include "tests/support/CrashSimulation.h"

#include <algorithm>
#include <thread>

#include "files/Text.h"
#include "files/WholeFile.h"
#include "platform/platform.h"
#include "tests/support/TempFolder.h"
#include "slots/DeploymentSlot.h"

namespace tcv::test {
namespace {

// Minus one marks a thread that is no launch, such as the one calling RunLaunches. Step and Sleep
// then move the clock without handing over a turn.
thread_local int tLaunch = -1;

// Ids that neither the system nor FaultInjectionEnv gives.
constexpr uint64_t kFirstWorldProcessId = kFirstSimulatedProcessId + (uint64_t{1} << 40);
// Compares later than any real time, so it drops out of each std::min that looks for the next
// event.
constexpr int64_t kNever = INT64_MAX;
// A viewer that finds its configuration held tries again this often.
constexpr int64_t kHoldRetryMs = 10;

std::u16string Key(const std::u16string& path) { return DiskKey(path); }

// The slot's number when path lies in a slot folder; empty otherwise.
std::u16string SlotOf(const std::u16string& path) {
  std::u16string key = Key(path);
  std::u16string root = Key(u"\\" + std::u16string(kSlotRootName) + u"\\");
  // The last match counts, in case the home itself lies below a folder of the same name.
  size_t at = key.rfind(root);
  if (at == std::u16string::npos) return u"";
  at += root.size();
  // When nothing follows the number, find gives npos and substr takes the rest, so a slot folder
  // and a file in it yield the same number: both ...\12 and ...\12\a.dll give 12.
  std::u16string number = key.substr(at, key.find(u'\\', at) - at);
  if (number.empty() || number.find_first_not_of(u"0123456789") != std::u16string::npos)
    return u"";
  return number;
}

// The closing separator makes a folder compare equal whether or not it was given with one, and
// lets TakeHold append a file name directly.
std::u16string FolderKey(const std::u16string& folder) {
  std::u16string key = Key(folder);
  if (key.empty() || key.back() != u'\\') key += u'\\';
  return key;
}

// The bytes of the file at path as the disk holds them, in *bytes, or
// nothing there when no file has the name; false when it cannot be read.
bool ReadFromDisk(const std::u16string& path, std::optional<std::string>* bytes) {
  bytes->reset();
  // A missing file is a success with *bytes left empty, which differs from an empty file, where
  // *bytes holds an empty string.
  if (SystemEnv().FileSize(path) == -1) return true;
  std::unique_ptr<File> file;
  std::string read;
  if (!SystemEnv()
           .OpenFile(path, kAccessRead, FileCreation::kOpenExisting,
                     kShareRead | kShareWrite | kShareDelete, &file)
           .ok() ||
      !ReadAll(*file, &read).ok())
    return false;
  *bytes = std::move(read);
  return true;
}

Status DeadError(const char* what, const std::u16string& path) {
  return SimulatedError(ErrorKind::kIo, what, path);
}

// A file of a launch: every call is a scheduling point, and what it writes
// and flushes goes into the world's disk model.
class LaunchFile final : public File {
 public:
  LaunchFile(LaunchEnv& env, std::u16string path, std::unique_ptr<File> base)
      : env_(env), path_(std::move(path)), base_(std::move(base)) {}

  // The failure is passed to Changed as no change: it can use up the slot's first failure but
  // cannot count as the disk having failed.
  Status Read(void* buffer, size_t count, size_t* got) override {
    *got = 0;
    Status status = env_.Step(Operation::kRead, path_);
    if (status.ok()) status = base_->Read(buffer, count, got);
    env_.Changed(path_, status, false);
    return status;
  }
  // Changing comes before the step so that the attempt itself is judged, even if the step then
  // fails. A death during the write replaces whatever status the base file gave.
  Status Write(const void* data, size_t count) override {
    env_.Changing(path_);
    Status status = env_.Step(Operation::kWrite, path_);
    env_.Changed(path_, status);
    if (!status.ok()) return status;
    status = base_->Write(data, count);
    // Told even when the base write failed, since part of the data may have reached the file.
    env_.World().Wrote(path_);
    env_.Changed(path_, status);
    // Step has already noted a failure of its own, so only one from the base file is noted here.
    if (!status.ok()) env_.NoteFailure(path_);
    return env_.Dead() ? DeadError("write", path_) : status;
  }
  Status WriteProgramData(const void* data, size_t count) override { return Write(data, count); }
  Status Seek(int64_t offset) override {
    Status status = env_.Step(Operation::kRead, path_);
    if (status.ok()) status = base_->Seek(offset);
    env_.Changed(path_, status, false);
    return status;
  }
  Status Truncate() override {
    Status status = env_.Step(Operation::kWrite, path_);
    if (!status.ok()) return status;
    status = base_->Truncate();
    int64_t size = 0;
    // The size is read back from the file because the cut happens at the current position, which
    // this class does not track.
    if (status.ok() && base_->Size(&size).ok()) env_.World().CutTo(path_, size);
    return status;
  }
  Status Size(int64_t* size) override {
    Status status = env_.Step(Operation::kRead, path_);
    if (status.ok()) status = base_->Size(size);
    env_.Changed(path_, status, false);
    return status;
  }
  // A plain flush makes the file's present length safe at once. The other kind records the length
  // as promised, and it becomes safe when FlushFileSystem is called.
  Status Flush() override { return FlushBy(&SimWorld::Flushed); }
  Status FlushWithFileSystem() override { return FlushBy(&SimWorld::Promised); }

 private:
  // What the world's disk makes of a flush. The real disk is never cut, so
  // the base file is not flushed: that only cost the simulation disk time.
  Status FlushBy(void (SimWorld::*note)(const std::u16string&, int64_t)) {
    Status status = env_.Step(Operation::kWrite, path_);
    if (!status.ok()) return status;
    int64_t size = 0;
    if (base_->Size(&size).ok()) (env_.World().*note)(path_, size);
    return env_.Dead() ? DeadError("flush", path_) : status;
  }

  LaunchEnv& env_;
  std::u16string path_;
  std::unique_ptr<File> base_;
};

class WorldLock final : public ProcessLock {
 public:
  WorldLock(SimWorld& world, std::u16string path, int launch)
      : world_(world), path_(std::move(path)), launch_(launch) {}
  // The world checks that this launch is still the holder, so a late release cannot take the lock
  // from a launch that got it after this one died.
  ~WorldLock() override { world_.ReleaseLock(path_, launch_); }

 private:
  SimWorld& world_;
  std::u16string path_;
  int launch_;
};

}  // namespace

// A system whose names ignore letter case is the one whose separator is "\".
std::u16string DiskKey(std::u16string path) {
  // Only ASCII letters are folded. ApplyCrash opens, renames and removes files by these keys, so a
  // key must remain a path that reaches the same file.
  bool foldCase = Separator() == u'\\';
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
    if (foldCase && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return path;
}

// ---------------------------------------------------------------------------
// A viewer as its launch sees it.
class SimProgram final : public StartedProgram {
 public:
  SimProgram(SimWorld& world, SimViewer& viewer, int exitCode)
      : world_(world), viewer_(viewer), exitCode_(exitCode) {}

  // Sleeps to the timeout or the viewer's end, whichever is first: at time 100 with timeout 500
  // and an end at 300 it sleeps 200. With no time left to wait it still takes a step, so a launch
  // that polls in a loop moves the clock and lets others run.
  bool WaitForExit(int timeoutMs) override {
    int64_t now = world_.Now(), holdAt = 0, endAt = 0;
    world_.ViewerTimes(viewer_, &holdAt, &endAt);
    int64_t until = std::min(now + timeoutMs, endAt);
    if (until > now) world_.Sleep(until - now);
    else world_.Step();
    return !world_.ProcessRuns(viewer_.Process);
  }
  // Returns at once for the kinds that take no hold. The hold time is read once; if the viewer
  // finds its configuration held and tries again later, this wait is not extended.
  void WaitUntilReady(int timeoutMs) override {
    if (viewer_.Kind != ViewerKind::kNormal && viewer_.Kind != ViewerKind::kSlow) return;
    int64_t now = world_.Now(), holdAt = 0, endAt = 0;
    world_.ViewerTimes(viewer_, &holdAt, &endAt);
    int64_t until = std::min({now + timeoutMs, holdAt, endAt});
    if (until > now) world_.Sleep(until - now);
  }
  ProcessIdentity Identity() const override { return viewer_.Process; }
  int ExitCode() const override { return exitCode_; }

 private:
  SimWorld& world_;
  SimViewer& viewer_;
  int exitCode_;
};

// ---------------------------------------------------------------------------

LaunchEnv::LaunchEnv(SimWorld& world, int launch, FaultInjectionEnv& faults)
    : EnvWrapper(&faults), world_(world), launch_(launch), faults_(faults) {}

// The first call after a death also tells the world, once, either that this launch ended or that
// the whole machine crashed. A crash brought about by another launch makes this one dead too. It
// locks the world's mutex, so it must not be called with that held.
bool LaunchEnv::Dead() {
  if (faults_.Died() && !reportedDeath_) {
    reportedDeath_ = true;
    if (crashAtDeath_) world_.CrashMachine();
    else world_.LaunchDied(launch_);
  }
  return faults_.Died() || world_.Crashed();
}

// The failure applies while the clock is below untilMs, not at it. pathPart is matched as a plain
// substring of the path as the caller spelled it, with letter case counting.
void LaunchEnv::FailUntil(Operation operation, std::u16string pathPart, ErrorKind kind,
                          int64_t untilMs) {
  windows_.push_back({operation, std::move(pathPart), kind, untilMs});
}

// Checks that a launch does not turn to another slot once the disk has failed in one. Paths
// outside the slots are ignored, and a launch adds at most one such finding.
void LaunchEnv::Changing(const std::u16string& path) {
  std::u16string slot = SlotOf(path);
  if (diskFailedIn_.empty() || slot.empty() || slot == diskFailedIn_ || reportedGoingOn_) return;
  reportedGoingOn_ = true;
  world_.AddFinding("launch " + std::to_string(launch_) + " went on to slot " +
                    Utf16ToUtf8(slot) + " after the disk failed in slot " +
                    Utf16ToUtf8(diskFailedIn_));
}

// A deployment reports the first failure it met; only when that one is the
// disk's must the search end there.
void LaunchEnv::Changed(const std::u16string& path, const Status& status, bool change) {
  std::u16string slot = SlotOf(path);
  // The insert lets just the first failure of each slot through. If slot 3 first meets a sharing
  // violation and then a full disk, the second is ignored and diskFailedIn_ stays empty. Failures
  // of a dead launch do not count.
  if (status.ok() || Dead() || slot.empty() || !slotsFailed_.insert(slot).second) return;
  if (change && (status.kind() == ErrorKind::kNoSpace || status.kind() == ErrorKind::kReadOnly) &&
      diskFailedIn_.empty())
    diskFailedIn_ = slot;
}

void LaunchEnv::NoteFailure(const std::u16string& path) {
  // Counts failures on log files alone; the suffix is compared with letter case.
  if (path.size() >= 4 && path.compare(path.size() - 4, 4, u".log") == 0) ++logFailures_;
}

// The world's step comes first because other launches may run during it: the death and the time
// are looked at afterwards, when this launch has its turn again. The first matching window sets
// the error and ends the matching, so one call meets at most one window.
Status LaunchEnv::Step(Operation operation, const std::u16string& path) {
  world_.Step();
  Status status;
  if (Dead()) status = DeadError("operation", path);
  int64_t now = world_.Now();
  for (const Window& window : windows_)
    if (status.ok() && window.operation == operation && now < window.until &&
        path.find(window.pathPart) != std::u16string::npos) {
      status = SimulatedError(window.kind, "simulated", path);
      ++windowsMet_;
    }
  if (!status.ok()) NoteFailure(path);
  return status;
}

// A dead launch sees a missing file, as this call has no other way to fail.
int64_t LaunchEnv::FileSize(const std::u16string& path) {
  world_.Step();
  return Dead() ? -1 : EnvWrapper::FileSize(path);
}

Status LaunchEnv::OpenFile(const std::u16string& path, unsigned access, FileCreation creation,
                           unsigned share, std::unique_ptr<File>* file) {
  file->reset();
  if (access & kAccessWrite) Changing(path);
  Status status = Step(Operation::kOpen, path);
  // Asked after the step, since another launch may have created the file while this one waited.
  // There is no further scheduling point in this method before the open, so the answer still holds
  // when Created is told.
  bool existed = target()->FileSize(path) != -1;
  std::unique_ptr<File> opened;
  // As the system keeps a running program's file from being written.
  if (status.ok() && (access & kAccessWrite) && Key(FileNamePart(path)) == Key(kViewerName) &&
      world_.RunningViewersIn(FolderPart(path), nullptr) > 0)
    status = SimulatedError(ErrorKind::kSharingViolation, "open", path);
  if (status.ok()) status = EnvWrapper::OpenFile(path, access, creation, share, &opened);
  // Replaces even a success. The file just opened is closed when the method returns, and the
  // caller gets none.
  if (Dead()) status = DeadError("open", path);
  if (access & kAccessWrite) Changed(path, status);
  if (!status.ok()) NoteFailure(path);
  if (!status.ok()) return status;
  if (access & kAccessWrite) {
    // For these two modes the old content is gone, so Created starts the file's safe length
    // afresh.
    bool truncated = creation == FileCreation::kCreateAlways ||
                     creation == FileCreation::kTruncateExisting;
    world_.Created(path, !existed, truncated);
  }
  *file = std::make_unique<LaunchFile>(*this, path, std::move(opened));
  return Status::Ok();
}

Status LaunchEnv::CreatePrivateFile(const std::u16string& path, std::unique_ptr<File>* file) {
  file->reset();
  Changing(path);
  Status status = Step(Operation::kOpen, path);
  bool existed = target()->FileSize(path) != -1;
  std::unique_ptr<File> created;
  if (status.ok()) status = EnvWrapper::CreatePrivateFile(path, &created);
  if (Dead()) status = DeadError("create", path);
  Changed(path, status);
  if (!status.ok()) return status;
  world_.Created(path, !existed, true);
  *file = std::make_unique<LaunchFile>(*this, path, std::move(created));
  return Status::Ok();
}

// The world is told what really happened to the file before a death turns the result into an
// error. The replacing and renaming methods below keep the same order.
Status LaunchEnv::RemoveFile(const std::u16string& path) {
  Status status = Step(Operation::kRemove, path);
  if (status.ok()) status = EnvWrapper::RemoveFile(path);
  if (status.ok()) world_.Removed(path);
  return Dead() ? DeadError("remove", path) : status;
}

// A removed name is gone for the disk model at once: a crash that brought
// it back would leave what the next deployment's plan removes again.
Status LaunchEnv::RemoveEmptyFolder(const std::u16string& path) {
  Status status = Step(Operation::kRemove, path);
  if (status.ok()) status = EnvWrapper::RemoveEmptyFolder(path);
  return Dead() ? DeadError("remove", path) : status;
}

Status LaunchEnv::ListFolder(const std::u16string& folder, std::vector<std::u16string>* names) {
  names->clear();
  Status status = Step(Operation::kRead, folder);
  if (status.ok()) status = EnvWrapper::ListFolder(folder, names);
  if (!status.ok()) NoteFailure(folder);
  return Dead() ? DeadError("list", folder) : status;
}

Status LaunchEnv::CreateOneFolder(const std::u16string& path) { return CreateFolder(path, false); }

Status LaunchEnv::CreatePrivateFolder(const std::u16string& path) {
  return CreateFolder(path, true);
}

Status LaunchEnv::CreateFolder(const std::u16string& path, bool isPrivate) {
  Changing(path);
  Status status = Step(Operation::kCreateFolder, path);
  // With a limit of 50 the 51st folder adds a finding and makes the launch die, so a search for a
  // free slot that never ends cannot keep the round going.
  if (status.ok() && ++foldersMade_ > folderLimit_) {
    world_.AddFinding("launch " + std::to_string(launch_) + " made more than " +
                      std::to_string(folderLimit_) + " folders, the last " + Utf16ToUtf8(path));
    faults_.DieAfterChanges(0);
  }
  if (status.ok())
    status = isPrivate ? EnvWrapper::CreatePrivateFolder(path) : EnvWrapper::CreateOneFolder(path);
  Changed(path, status);
  return Dead() ? DeadError("create folder", path) : status;
}

// A replacement that is only visible keeps what it replaced, for a crash
// that undoes it. A target that cannot be read (a holder refuses it, which
// refuses the replacement too) leaves the replacement safe at once.
Status LaunchEnv::ReplaceFileWith(const std::u16string& from, const std::u16string& to,
                                  Durability durability) {
  Changing(to);
  Status status = Step(Operation::kReplace, to);
  bool pending = durability == Durability::kVisible;
  std::optional<std::string> old;
  // The old content must be read before the replacement, which takes it from the disk.
  if (status.ok() && pending) pending = ReadFromDisk(to, &old);
  if (status.ok()) status = EnvWrapper::ReplaceFileWith(from, to, durability);
  if (status.ok()) world_.Replaced(from, to, pending, old);
  Changed(to, status);
  return Dead() ? DeadError("replace", to) : status;
}

Status LaunchEnv::RenameFile(const std::u16string& from, const std::u16string& to) {
  Changing(to);
  Status status = Step(Operation::kRename, to);
  if (status.ok()) status = EnvWrapper::RenameFile(from, to);
  if (status.ok()) world_.Renamed(from, to);
  Changed(to, status);
  return Dead() ? DeadError("rename", to) : status;
}

Status LaunchEnv::FlushFileSystem(const std::u16string& folder) {
  // Only the world's disk is flushed, as for files.
  Status status = Step(Operation::kRename, folder);
  // A dead launch must not reach FileSystemFlushed, which would make data and names safe that the
  // crash may still take.
  if (Dead()) return DeadError("flush file system", folder);
  if (status.ok()) world_.FileSystemFlushed();
  return status;
}

Status LaunchEnv::MakeExecutable(const std::u16string& path) {
  Changing(path);
  Status status = Step(Operation::kMakeExecutable, path);
  if (status.ok()) status = EnvWrapper::MakeExecutable(path);
  Changed(path, status);
  return Dead() ? DeadError("make executable", path) : status;
}

Status LaunchEnv::StartProgram(const std::u16string& path, const std::u16string&,
                               std::unique_ptr<StartedProgram>*) {
  // Launches start their viewer through ViewEffects, which the simulation
  // provides; a real start here would escape the world.
  return SimulatedError(ErrorKind::kAccessDenied, "start program", path);
}

Status LaunchEnv::RunnerFor(const std::string& head, std::unique_ptr<ProgramRunner>* runner) {
  world_.Step();
  if (Dead()) return DeadError("find runner", u"");
  return EnvWrapper::RunnerFor(head, runner);
}

// The simulated ids are unknown to the real system, so the world answers. A launch does not see
// its own death here; its other calls tell it.
bool LaunchEnv::ProcessRuns(const ProcessIdentity& who) {
  world_.Step();
  return world_.ProcessRuns(who);
}

ProcessIdentity LaunchEnv::CurrentProcess() { return world_.LaunchProcess(launch_); }

Status LaunchEnv::LockAcrossProcesses(const std::u16string& lockFile, int timeoutMs,
                                      std::unique_ptr<ProcessLock>* lock) {
  lock->reset();
  // The lock file is made as the system's lock makes it.
  std::unique_ptr<File> file;
  Status status = Step(Operation::kLock, lockFile);
  // Lets the fault injector act before the lock file is touched.
  if (status.ok()) status = faults_.BeforeLock(lockFile);
  if (status.ok())
    status = EnvWrapper::OpenFile(lockFile, kAccessRead, FileCreation::kOpenAlways,
                                  kShareRead | kShareWrite | kShareDelete, &file);
  if (Dead()) return DeadError("lock", lockFile);
  if (!status.ok()) return status;
  // The handle was needed just to make the file. The lock itself lives in the world's map, where
  // PickNext can see who waits for it.
  file.reset();
  // A lock that is to be missed still costs the full timeout, as a real wait would.
  if (missLock_) {
    world_.Sleep(timeoutMs);
    return SimulatedError(ErrorKind::kSharingViolation, "lock", lockFile);
  }
  if (!world_.TakeLock(Key(lockFile), timeoutMs))
    return SimulatedError(ErrorKind::kSharingViolation, "lock", lockFile);
  // No WorldLock is made here although the map may name this launch as holder. That blocks nobody,
  // because LockFree treats a dead launch's lock as free.
  if (Dead()) return DeadError("lock", lockFile);
  *lock = std::make_unique<WorldLock>(world_, Key(lockFile), launch_);
  return Status::Ok();
}

std::u16string LaunchEnv::FullPath(const std::u16string& path) {
  world_.Step();
  return EnvWrapper::FullPath(path);
}

int64_t LaunchEnv::NowMs() { return world_.Now(); }

void LaunchEnv::SleepMs(int ms) { world_.Sleep(ms); }

// ---------------------------------------------------------------------------

SimWorld::SimWorld(uint64_t seed) : random_(seed) {}

// Ending the viewers closes the configuration files they hold open.
SimWorld::~SimWorld() { EndAllViewers(); }

std::vector<std::string> SimWorld::TakeFindings() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> findings;
  findings.swap(findings_);
  return findings;
}

void SimWorld::AddFinding(const std::string& finding) {
  std::lock_guard<std::mutex> lock(mutex_);
  findings_.push_back(finding);
}

// Both ends are included. It takes no lock because PlanSchedule, Step and ApplyCrash call it with
// mutex_ held; that mutex also keeps the order of draws steady for a seed.
int64_t SimWorld::Between(int64_t low, int64_t high) {
  return std::uniform_int_distribution<int64_t>(low, high)(random_);
}

bool SimWorld::Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

int SimWorld::CurrentLaunch() { return tLaunch; }

void SimWorld::RunLaunches(const std::vector<std::function<void(int launch)>>& bodies) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.assign(bodies.size(), Thread{});
    PlanSchedule();
    launchProcesses_.clear();
    deadLaunches_.clear();
    locks_.clear();
    // No launch may start until PickNext below has made its choice. A thread that starts late
    // loses nothing, since WaitForTurn looks at current_ before it waits.
    current_ = -1;
  }
  std::vector<std::thread> threads;
  for (size_t i = 0; i < bodies.size(); ++i) {
    threads.emplace_back([this, &bodies, i] {
      int me = static_cast<int>(i);
      tLaunch = me;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        WaitForTurn(lock, me);
      }
      bodies[i](me);
      std::unique_lock<std::mutex> lock(mutex_);
      // Marked done before PickNext, which then skips this launch and treats its locks as free.
      threads_[i].state = State::kDone;
      auto process = launchProcesses_.find(me);
      if (process != launchProcesses_.end()) running_.erase(process->second.Id);
      PickNext(lock);
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    PickNext(lock);
    turn_.wait(lock, [this] {
      return std::all_of(threads_.begin(), threads_.end(),
                         [](const Thread& t) { return t.state == State::kDone; });
    });
  }
  // The threads use bodies by reference and may hold open files, so they must have ended before
  // the crash cuts files and before this method returns.
  for (std::thread& thread : threads) thread.join();
  std::lock_guard<std::mutex> lock(mutex_);
  if (crashed_) ApplyCrash();
  crashed_ = false;
  // Between rounds the system has written everything out.
  files_.clear();
  names_.clear();
}

// A priority-based random schedule, after PCT: each launch runs until it
// waits, in an order drawn once, with a few points where the running launch
// drops below all others; such schedules hit races of several steps far
// more often than a fair coin at every step. Some rounds also stall a launch
// now and then for long, as a loaded machine does.
void SimWorld::PlanSchedule() {
  std::vector<int> order(threads_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::shuffle(order.begin(), order.end(), random_);
  // Priorities run from 1 up to the number of launches. lowestPriority_ starts at 0 and goes down
  // by one with each use, so a demoted launch is below those demoted earlier as well.
  for (size_t i = 0; i < order.size(); ++i) threads_[static_cast<size_t>(order[i])].priority = static_cast<int>(i) + 1;
  lowestPriority_ = 0;
  steps_ = 0;
  changePoints_.clear();
  // The horizon is a power of two from 8 to 8192 steps, so that both short and long rounds have a
  // chance of a change point falling within them. A point past the end of the round has no effect.
  int64_t horizon = int64_t{1} << Between(3, 13);
  for (int64_t n = Between(0, 3); n > 0; --n) changePoints_.insert(Between(1, horizon));
  stallChance_ = Chance(0.3) ? 1.0 / static_cast<double>(Between(50, 1000)) : 0;
}

// The caller sets its state and calls PickNext first; otherwise nobody might hold the turn. The
// wait gives up the mutex, and becoming runnable again ends a sleep or a lock wait.
void SimWorld::WaitForTurn(std::unique_lock<std::mutex>& lock, int me) {
  turn_.wait(lock, [this, me] { return current_ == me; });
  threads_[me].state = State::kRunnable;
}

// A launch that died or finished frees its locks without releasing them, as a system does for a
// process that has ended.
bool SimWorld::LockFree(const std::u16string& path) const {
  auto holder = locks_.find(path);
  if (holder == locks_.end()) return true;
  int launch = holder->second;
  return deadLaunches_.count(launch) != 0 || threads_[launch].state == State::kDone;
}

// Must be called with mutex_ held. It takes the ready launch of highest priority; if there is
// none, the clock jumps to the next event. At time 100 with sleepers due at 150 and 400 and a
// viewer ending at 120, the clock goes to 120, the viewer ends, then it goes to 150 and the first
// sleeper runs.
void SimWorld::PickNext(std::unique_lock<std::mutex>&) {
  // At a change point the launch that ran goes below every other.
  if (changePoints_.count(++steps_) && current_ >= 0)
    threads_[static_cast<size_t>(current_)].priority = lowestPriority_--;
  for (;;) {
    // Done on each pass, before the launches are looked at, so the one chosen finds the viewers as
    // they are at this time.
    RunDueViewerEvents();
    std::vector<int> ready;
    bool anyLeft = false;
    int64_t next = NextEventTime();
    for (size_t i = 0; i < threads_.size(); ++i) {
      Thread& t = threads_[i];
      switch (t.state) {
        case State::kDone: continue;
        case State::kRunnable: ready.push_back(static_cast<int>(i)); break;
        case State::kSleeping:
          if (t.wake <= clock_) ready.push_back(static_cast<int>(i));
          else next = std::min(next, t.wake);
          break;
        case State::kWaitingLock:
          // A waiter is ready when the lock is free or its time is up; TakeLock finds out
          // afterwards which it was.
          if (LockFree(t.lockPath) || t.wake <= clock_) ready.push_back(static_cast<int>(i));
          else next = std::min(next, t.wake);
          break;
      }
      anyLeft = true;
    }
    if (!ready.empty()) {
      int pick = ready.front();
      for (int i : ready)
        if (threads_[static_cast<size_t>(i)].priority > threads_[static_cast<size_t>(pick)].priority)
          pick = i;
      Thread& t = threads_[static_cast<size_t>(pick)];
      // The lock is handed over together with the turn, so no other launch can take it before the
      // waiter runs. A waiter whose time ran out with the lock still held gets nothing here.
      if (t.state == State::kWaitingLock && LockFree(t.lockPath)) locks_[t.lockPath] = pick;
      current_ = pick;
      turn_.notify_all();
      return;
    }
    if (!anyLeft) {
      current_ = -1;
      turn_.notify_all();
      return;
    }
    // No launch is ready and nothing is due. After the finding, the wake times are set to now, so
    // the waits end and the round can finish.
    if (next == kNever) {
      findings_.push_back("the launches wait for each other for ever");
      for (Thread& t : threads_)
        if (t.state != State::kDone) t.wake = clock_;
      continue;
    }
    // Keeps the clock from running backwards.
    clock_ = std::max(clock_, next);
  }
}

void SimWorld::Step() {
  std::unique_lock<std::mutex> lock(mutex_);
  int me = tLaunch;
  // Each step costs a millisecond, so a loop that only makes calls still reaches its deadline.
  ++clock_;
  if (me < 0) return;
  // A stall is a sleep the launch did not ask for. The state must be set before PickNext, which
  // then passes over this launch.
  if (stallChance_ > 0 && Chance(stallChance_)) {
    threads_[static_cast<size_t>(me)].state = State::kSleeping;
    threads_[static_cast<size_t>(me)].wake = clock_ + Between(50, 20000);
  }
  PickNext(lock);
  WaitForTurn(lock, me);
}

void SimWorld::Sleep(int64_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  int me = tLaunch;
  // Outside a launch the clock jumps over the whole time at once and viewer events run a single
  // time at the end. Settle goes from event to event instead.
  if (me < 0) {
    clock_ += std::max<int64_t>(ms, 1);
    RunDueViewerEvents();
    return;
  }
  threads_[me].state = State::kSleeping;
  // At least one millisecond passes even for a sleep of zero, so a retry loop cannot stand still
  // in time.
  threads_[me].wake = clock_ + std::max<int64_t>(ms, 1);
  PickNext(lock);
  WaitForTurn(lock, me);
}

int64_t SimWorld::Now() {
  std::lock_guard<std::mutex> lock(mutex_);
  return clock_;
}

// The path must already be a key, since the map compares it exactly. A free lock is taken without
// giving up the turn.
bool SimWorld::TakeLock(const std::u16string& path, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  int me = tLaunch;
  if (LockFree(path)) {
    locks_[path] = me;
    return true;
  }
  threads_[me].state = State::kWaitingLock;
  threads_[me].lockPath = path;
  threads_[me].wake = clock_ + timeoutMs;
  PickNext(lock);
  WaitForTurn(lock, me);
  // Being woken does not tell whether the lock was won; the map does, because PickNext writes the
  // new holder there.
  auto holder = locks_.find(path);
  return holder != locks_.end() && holder->second == me;
}

void SimWorld::ReleaseLock(const std::u16string& path, int launch) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto holder = locks_.find(path);
  // Nobody needs waking: the waiters are looked at again at the next PickNext.
  if (holder != locks_.end() && holder->second == launch) locks_.erase(holder);
}

ProcessIdentity SimWorld::LaunchProcess(int launch) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = launchProcesses_.find(launch);
  if (found != launchProcesses_.end()) return found->second;
  // Ids come from one counter shared with the viewers and are not used twice, even across rounds.
  // The identity is made when first asked for and then stays the same for the round.
  ProcessIdentity process{kFirstWorldProcessId + processesMade_, processesMade_ + 1};
  ++processesMade_;
  launchProcesses_[launch] = process;
  // A launch that is already dead still gets an identity but does not count as running.
  if (!deadLaunches_.count(launch) && !crashed_) running_.insert(process.Id);
  return process;
}

bool SimWorld::ProcessRuns(const ProcessIdentity& who) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Start times are unique here, so the id alone tells.
  return running_.count(who.Id) != 0;
}

void SimWorld::LaunchDied(int launch) {
  std::lock_guard<std::mutex> lock(mutex_);
  deadLaunches_.insert(launch);
  auto process = launchProcesses_.find(launch);
  if (process != launchProcesses_.end()) running_.erase(process->second.Id);
}

// Leaves the files alone, because the launches' threads are still unwinding. Ending the viewers
// closes their holds, which would otherwise keep ApplyCrash from opening those files.
void SimWorld::CrashMachine() {
  std::lock_guard<std::mutex> lock(mutex_);
  crashed_ = true;
  for (size_t i = 0; i < threads_.size(); ++i) deadLaunches_.insert(static_cast<int>(i));
  for (auto& viewer : viewers_)
    if (viewer->Running) EndViewer(*viewer);
  running_.clear();
}

bool SimWorld::Crashed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return crashed_;
}

std::unique_ptr<StartedProgram> SimWorld::StartViewer(int launch, const std::u16string& folder,
                                                      const std::u16string& cachePath,
                                                      ViewerKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto viewer = std::make_unique<SimViewer>();
  viewer->Launch = launch;
  viewer->Folder = FolderKey(folder);
  viewer->CachePath = cachePath;
  viewer->Kind = kind;
  viewer->Process = {kFirstWorldProcessId + processesMade_, processesMade_ + 1};
  ++processesMade_;
  running_.insert(viewer->Process.Id);
  auto between = [this](int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(random_);
  };
  switch (kind) {
    case ViewerKind::kNormal: viewer->HoldAt = clock_ + between(1, 40); break;
    case ViewerKind::kSlow: viewer->HoldAt = clock_ + between(200, 9000); break;
    case ViewerKind::kNoHold:
    // A viewer that never holds needs no case of its own elsewhere: its hold is simply never due.
    case ViewerKind::kFailing: viewer->HoldAt = kNever; break;
  }
  // A failing viewer ends within 50 ms. Of the others one in four runs until it is ended from
  // outside, and the rest end after 20 to 60000 ms, which may be before a slow one takes its hold.
  viewer->EndAt = kind == ViewerKind::kFailing ? clock_ + between(0, 50)
                  : between(0, 3) == 0         ? kNever
                                               : clock_ + between(20, 60000);
  int exitCode = kind == ViewerKind::kFailing ? static_cast<int>(between(1, 255)) : 0;
  // The reference stays valid when viewers_ grows, because the vector holds pointers. It ends with
  // EndAllViewers, so the StartedProgram must not be used after that.
  SimViewer& made = *viewer;
  viewers_.push_back(std::move(viewer));
  return std::make_unique<SimProgram>(*this, made, exitCode);
}

int SimWorld::RunningViewersIn(const std::u16string& folder, const SimViewer* except) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::u16string key = FolderKey(folder);
  int count = 0;
  for (const auto& viewer : viewers_)
    if (viewer.get() != except && viewer->Running && viewer->Folder == key) ++count;
  return count;
}

const SimViewer* SimWorld::ViewerOf(int launch) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Searched from the newest, so a launch that started several viewers gets its last; null when it
  // started none. Viewers that have ended are found too.
  for (auto it = viewers_.rbegin(); it != viewers_.rend(); ++it)
    if ((*it)->Launch == launch) return it->get();
  return nullptr;
}

// Read under the lock because TakeHold moves HoldAt when it has to try again.
void SimWorld::ViewerTimes(const SimViewer& viewer, int64_t* holdAt, int64_t* endAt) const {
  std::lock_guard<std::mutex> lock(mutex_);
  *holdAt = viewer.HoldAt;
  *endAt = viewer.EndAt;
}

// The caller holds mutex_. Dropping Hold closes the real file, so launches can open the
// configuration again; what the viewer showed stays for later checks.
void SimWorld::EndViewer(SimViewer& viewer) {
  viewer.Running = false;
  viewer.Hold.reset();
  running_.erase(viewer.Process.Id);
}

void SimWorld::EndAllViewers() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& viewer : viewers_)
    if (viewer->Running) EndViewer(*viewer);
  viewers_.clear();
}

// Goes from one viewer event to the next without passing the end: with 100 ms to go and an event
// in 30, the clock stops at 30 and then at 100. Sleeping launches are not considered, so this is
// for the time between rounds.
void SimWorld::Settle(int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t until = clock_ + ms;
  while (clock_ < until) {
    int64_t next = std::min(NextEventTime(), until);
    clock_ = std::max(clock_ + 1, next);
    RunDueViewerEvents();
  }
}

void SimWorld::TakeHold(SimViewer& viewer) {
  std::unique_ptr<File> file;
  // Opened directly on the real disk, past LaunchEnv: a step from here would lock mutex_ a second
  // time. Sharing nothing is what makes the hold, and any handle a launch has open can refuse it.
  Status status = SystemEnv().OpenFile(viewer.Folder + u"tessra.xml",
                                       kAccessRead | kAccessWrite, FileCreation::kOpenExisting,
                                       kShareNone, &file);
  if (!status.ok()) {
    viewer.HoldAt = clock_ + kHoldRetryMs;  // as a viewer tries again
    return;
  }
  // Set once and not cleared when the viewer ends, so the hold is neither tried nor counted as an
  // event again.
  viewer.Held = true;
  char block[4096];
  size_t got = 0;
  while (file->Read(block, sizeof block, &got).ok() && got > 0) viewer.ShownConfig.append(block, got);
  // Without a reader the expected path is taken as shown, and the comparison below cannot fail.
  std::u16string shown = readConfig_ ? readConfig_(viewer.ShownConfig) : viewer.CachePath;
  viewer.Hold = std::move(file);
  if (shown != viewer.CachePath)
    findings_.push_back("the viewer of launch " + std::to_string(viewer.Launch) + " in " +
                        Utf16ToUtf8(viewer.Folder) + " opened " + Utf16ToUtf8(shown) +
                        " instead of " + Utf16ToUtf8(viewer.CachePath));
}

void SimWorld::RunDueViewerEvents() {
  for (auto& owned : viewers_) {
    SimViewer& viewer = *owned;
    if (!viewer.Running) continue;
    // The clock may have jumped past both times, so their order decides. With the end at 100 and
    // the hold at 300 the viewer ends without reading; with the hold at 100 and the end at 300 it
    // first reads and checks its configuration and then ends below.
    if (viewer.EndAt <= clock_ && viewer.EndAt <= viewer.HoldAt) {
      EndViewer(viewer);
      continue;
    }
    if (!viewer.Held && viewer.HoldAt <= clock_) TakeHold(viewer);
    if (viewer.EndAt <= clock_) EndViewer(viewer);
  }
}

int64_t SimWorld::NextEventTime() const {
  int64_t next = kNever;
  for (const auto& viewer : viewers_) {
    if (!viewer->Running) continue;
    next = std::min(next, viewer->EndAt);
    // A viewer that has its hold leaves HoldAt in the past; counting it would keep the clock from
    // moving on.
    if (!viewer->Held) next = std::min(next, viewer->HoldAt);
  }
  return next;
}

// --- the disk model ----------------------------------------------------------

bool SimWorld::DropPendingNamesOf(const std::u16string& key) {
  auto end = std::remove_if(names_.begin(), names_.end(),
                            [&](const PendingName& n) { return n.to == key; });
  bool dropped = end != names_.end();
  names_.erase(end, names_.end());
  return dropped;
}

void SimWorld::Created(const std::u16string& path, bool isNew, bool truncated) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::u16string key = Key(path);
  // The empty first name marks a creation: undoing it can only remove the file, as there is no
  // name to go back to.
  if (isNew) names_.push_back({u"", key, true});
  // A file that existed before and is first met here counts as safe in its present length.
  if (isNew || truncated) files_[key] = FileState();
  else if (!files_.count(key)) files_[key].safeSize = SystemEnv().FileSize(path);
}

void SimWorld::Wrote(const std::u16string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::u16string key = Key(path);
  // A known file needs no change: ApplyCrash compares the real length with the safe one, so bytes
  // added past it are at risk without being recorded.
  if (!files_.count(key)) files_[key].safeSize = 0;
}

void SimWorld::Flushed(const std::u16string& path, int64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[Key(path)].safeSize = size;
}

void SimWorld::Promised(const std::u16string& path, int64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[Key(path)].promisedSize = size;
}

void SimWorld::CutTo(const std::u16string& path, int64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  FileState& file = files_[Key(path)];
  // Regrown data must not count as safe: a file flushed at 80 bytes, cut to 10 and written up to
  // 50 again is safe only up to 10.
  file.safeSize = std::min(file.safeSize, size);
  file.promisedSize = std::min(file.promisedSize, size);
}

// The name it had goes with the file: a rename that is lost takes the file
// back there, or away when that name was not safe either.
void SimWorld::Renamed(const std::u16string& from, const std::u16string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::u16string fromKey = Key(from), toKey = Key(to);
  auto file = files_.find(fromKey);
  if (file != files_.end()) {
    files_[toKey] = file->second;
    files_.erase(fromKey);
  }
  // The unsafe creation of the old name is folded into the rename. A file created as a.tmp and
  // renamed to a leaves one entry, and a crash may leave it as a, as a.tmp or not at all.
  bool fromWasNew = DropPendingNamesOf(fromKey);
  names_.push_back({fromKey, toKey, fromWasNew});
}

// A pending replacement of a name whose earlier replacement is pending too
// undoes both at once: what the name held before the first comes back.
void SimWorld::Replaced(const std::u16string& from, const std::u16string& to, bool pending,
                        const std::optional<std::string>& old) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::u16string fromKey = Key(from), toKey = Key(to);
  PendingName name{fromKey, toKey, false};
  name.replacement = true;
  name.fromPath = from;
  name.toPath = to;
  auto earlier = std::find_if(names_.begin(), names_.end(),
                              [&](const PendingName& n) { return n.to == toKey; });
  // With v1 safe, then v2 and v3 put in its place without a flush, the entry for v3 keeps the
  // bytes of v1, and undoing it brings back v1 and not v2.
  if (earlier != names_.end() && earlier->replacement) {
    name.hadOld = earlier->hadOld;
    name.oldWasNew = earlier->oldWasNew;
    name.oldBytes = earlier->oldBytes;
    name.oldSafeSize = earlier->oldSafeSize;
  } else if (old) {
    name.hadOld = true;
    // The replaced file had itself just been created or renamed to this name, so a crash may lose
    // it as well.
    name.oldWasNew = earlier != names_.end();
    name.oldBytes = *old;
    auto state = files_.find(toKey);
    name.oldSafeSize = static_cast<int64_t>(old->size());
    // Must come before files_[toKey] is overwritten below, while the entry still describes the old
    // file.
    if (state != files_.end()) name.oldSafeSize = std::min(name.oldSafeSize, state->second.safeSize);
  }
  auto file = files_.find(fromKey);
  if (file != files_.end()) {
    files_[toKey] = file->second;
    files_.erase(fromKey);
  } else {
    // Nothing is recorded for the new file, so its data counts as safe, and the old file's entry
    // must not be applied to it.
    files_.erase(toKey);
  }
  // From here on earlier is invalid, because dropping names changes the vector; everything needed
  // from it has been copied.
  name.fromWasNew = DropPendingNamesOf(fromKey);
  DropPendingNamesOf(toKey);
  // A replacement that is not pending adds nothing, and with the earlier entries dropped the name
  // is safe.
  if (pending) names_.push_back(std::move(name));
}

void SimWorld::Removed(const std::u16string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::u16string key = Key(path);
  // A later file of the same name must not inherit this one's lengths or pending names.
  files_.erase(key);
  DropPendingNamesOf(key);
}

// The simulated disk is one file system: every name is safe now, and every
// file's data up to what it promised.
void SimWorld::FileSystemFlushed() {
  std::lock_guard<std::mutex> lock(mutex_);
  names_.clear();
  // The larger value is taken, so a promise made before a longer plain flush does not reduce what
  // is safe.
  for (auto& [path, file] : files_) file.safeSize = std::max(file.safeSize, file.promisedSize);
}

// Data first, by the names files have now; then each unsafe name change,
// the last first, is kept or undone on its own.
void SimWorld::ApplyCrash() {
  Env& disk = SystemEnv();
  for (const auto& [path, state] : files_) {
    int64_t size = disk.FileSize(path);
    // Also skips a file that no longer exists, whose size is -1.
    if (size <= state.safeSize) continue;
    // Half the time all unsafe data goes, otherwise a random part: with 100 bytes safe of 500, the
    // cut is at 100 or anywhere from 100 to 500.
    int64_t cut = Chance(0.5) ? state.safeSize : Between(state.safeSize, size);
    std::unique_ptr<File> file;
    if (disk.OpenFile(path, kAccessWrite, FileCreation::kOpenExisting,
                      kShareRead | kShareWrite | kShareDelete, &file)
            .ok() &&
        file->Seek(cut).ok())
      (void)file->Truncate();
  }
  // Newest first, so that after a was renamed to b and b to c, undoing the second puts the file
  // where undoing the first looks for it.
  for (auto it = names_.rbegin(); it != names_.rend(); ++it) {
    if (Chance(0.5)) continue;
    if (it->replacement) {
      UndoReplacement(*it);
      continue;
    }
    // An undo before this one, or a change not recorded here, may have left nothing under this
    // name.
    if (disk.FileSize(it->to) < 0) continue;
    // A file whose first name was not safe either may be left under it or
    // lost altogether.
    bool back = !it->from.empty() && disk.FileSize(it->from) == -1 &&
                (!it->fromWasNew || Chance(0.5));
    // Going back needs a free earlier name; if another file has it by now, this one is removed
    // instead of overwriting it.
    if (back) (void)disk.RenameFile(it->to, it->from);
    else (void)disk.RemoveFile(it->to);
  }
}

// The new file leaves the name as a lost rename would; then the file it
// replaced is back, cut where its data was not safe, unless its own name
// was not safe either and is lost with it.
void SimWorld::UndoReplacement(const PendingName& name) {
  Env& disk = SystemEnv();
  if (disk.FileSize(name.toPath) >= 0) {
    bool back = disk.FileSize(name.fromPath) == -1 && (!name.fromWasNew || Chance(0.5));
    if (back) (void)disk.RenameFile(name.toPath, name.fromPath);
    else (void)disk.RemoveFile(name.toPath);
  }
  // Stops when the name held nothing before, or when the old file's own name was unsafe and the
  // draw loses it too.
  if (!name.hadOld || (name.oldWasNew && Chance(0.5))) return;
  std::string bytes = name.oldBytes;
  int64_t size = static_cast<int64_t>(bytes.size());
  if (size > name.oldSafeSize)
    bytes.resize(static_cast<size_t>(Chance(0.5) ? name.oldSafeSize
                                                 : Between(name.oldSafeSize, size)));
  std::unique_ptr<File> file;
  // The old file is written anew from the remembered bytes. The open alone creates it, so an old
  // file that was empty or cut to nothing still comes back, as an empty one.
  if (disk.OpenFile(name.toPath, kAccessWrite, FileCreation::kCreateAlways,
                    kShareRead | kShareWrite | kShareDelete, &file)
          .ok() &&
      !bytes.empty())
    (void)file->Write(bytes.data(), bytes.size());
}

}  // namespace tcv::test
