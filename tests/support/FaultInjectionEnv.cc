/*
 * Puts a layer over a base Env that makes chosen calls fail as a test has arranged, and otherwise
 * lets the base do the real work. A disk call typically asks CheckProtected first, then Check,
 * which counts and records it and applies death and the rules; the base acts only when both agree.
 * Opened files and runners come back wrapped, and their reads, writes, starts and path conversions
 * return to the same Check through the Before methods. The settings are shared under mutex_, which
 * is not recursive, so a method must release it before it calls Check, CheckProtected, SecurityOf
 * or Died. The wrappers keep a reference to the env, so it must outlive them.
 */
#include "tests/support/FaultInjectionEnv.h"

#include <atomic>

namespace tcv::test {
namespace {

// The names go into the text of simulated errors. The switch has no default case, so compilers can
// warn when an enumerator has no name here; the last return serves only values outside the cases.
const char* NameOf(Operation operation) {
  switch (operation) {
    case Operation::kOpen: return "open";
    case Operation::kRead: return "read";
    case Operation::kWrite: return "write";
    case Operation::kRemove: return "remove";
    case Operation::kCreateFolder: return "create folder";
    case Operation::kReplace: return "replace";
    case Operation::kMakeExecutable: return "make executable";
    case Operation::kStart: return "start program";
    case Operation::kRename: return "rename";
    case Operation::kLock: return "lock";
    case Operation::kConvertPath: return "winepath";
    case Operation::kTestFolder: return "test folder";
  }
  return "operation";
}

// True for truncating an existing file as well, so such an open meets the protected folders even
// when its access has no write bit.
bool Creates(FileCreation creation) { return creation != FileCreation::kOpenExisting; }

// An open file whose reads and writes ask the env before they reach the base file. It owns the
// base file but only refers to the env.
class FaultFile final : public File {
 public:
  FaultFile(FaultInjectionEnv& env, std::u16string path, std::unique_ptr<File> base)
      : env_(env), path_(std::move(path)), base_(std::move(base)) {}

  Status Read(void* buffer, size_t count, size_t* got) override {
    *got = 0;
    // BeforeRead may lower allowed, which gives a short but successful read; the failure then
    // comes with the next one.
    size_t allowed = count;
    Status status = env_.BeforeRead(path_, delivered_, count, &allowed);
    if (!status.ok()) return status;
    status = base_->Read(buffer, allowed, got);
    // Counts the bytes handed out since this open. Seek does not lower it, so reading the same
    // bytes twice uses up a read limit twice, while opening the file again starts from zero.
    delivered_ += static_cast<int64_t>(*got);
    return status;
  }

  Status Write(const void* data, size_t count) override {
    size_t allowed = count;
    Status status = env_.BeforeWrite(path_, count, &allowed);
    // A refused write may still have a part to store, as on a disk that fills up midway: with 10
    // bytes left, a write of 25 puts 10 in the base file and then returns the no-space status. An
    // error of the base itself goes first.
    if (allowed > 0) {
      Status written = base_->Write(data, allowed);
      if (!written.ok()) return written;
    }
    return status;
  }

  // Through Write, so that its faults apply.
  Status WriteProgramData(const void* data, size_t count) override { return Write(data, count); }
  // From here on the calls go straight to the base file: they meet no rule and appear in neither
  // the counts nor the calls.
  Status Seek(int64_t offset) override { return base_->Seek(offset); }
  Status Truncate() override { return base_->Truncate(); }
  Status Size(int64_t* size) override { return base_->Size(size); }
  Status Flush() override { return base_->Flush(); }
  Status FlushWithFileSystem() override { return base_->FlushWithFileSystem(); }

 private:
  FaultInjectionEnv& env_;
  std::u16string path_;
  std::unique_ptr<File> base_;
  // Kept per open file, and compared with the limit of FailReadsAfter.
  int64_t delivered_ = 0;
};

// A runner whose starts and path conversions meet the env's faults. Without
// a base it is the simulated Wine: programs start by themselves, paths are
// shown on kSimulatedWineDrive, and the folders set aside are in use.
class FaultRunner final : public ProgramRunner {
 public:
  // A null base selects the simulated Wine in each method below; RunnerFor decides which it is.
  FaultRunner(FaultInjectionEnv& env, std::unique_ptr<ProgramRunner> base)
      : env_(env), base_(std::move(base)) {}

  bool ThroughWine() const override { return base_ ? base_->ThroughWine() : true; }

  Status Start(const std::u16string& path, const std::u16string& folder,
               std::unique_ptr<StartedProgram>* program) override {
    Status status = env_.BeforeStart(path);
    if (!status.ok()) return status;
    // Goes to the env's target and not to the env's own StartProgram, which would run Check again:
    // one start would be counted twice and could use up two of a rule's times.
    return base_ ? base_->Start(path, folder, program)
                 : env_.target()->StartProgram(path, folder, program);
  }

  Status PathSeenBy(const std::u16string& path, std::u16string* seen) override {
    *seen = path;
    // The output already holds the path as given, so a caller that goes on after a failed
    // conversion has the unconverted path and not an empty one.
    Status status = env_.BeforeConvert(path);
    if (!status.ok()) return status;
    if (base_) return base_->PathSeenBy(path, seen);
    *seen = kSimulatedWineDrive + path;
    return Status::Ok();
  }

  Status PathFromSeenBy(const std::u16string& seen, std::u16string* path) override {
    *path = seen;
    Status status = env_.BeforeConvert(seen);
    if (!status.ok()) return status;
    if (base_) return base_->PathFromSeenBy(seen, path);
    std::u16string drive = kSimulatedWineDrive;
    // A path without the simulated drive in front comes back unchanged. One shorter than the
    // prefix is no problem, as compare stops at the end of the string and finds them different.
    if (seen.compare(0, drive.size(), drive) == 0) *path = seen.substr(drive.size());
    return Status::Ok();
  }

  bool FolderInUse(const std::u16string& folder) override {
    // In the simulation a folder is in use exactly while SimulateWineProgramIn has it marked as
    // working.
    return base_ ? base_->FolderInUse(folder) : env_.SimulatedWineWorksIn(folder);
  }

 private:
  FaultInjectionEnv& env_;
  std::unique_ptr<ProgramRunner> base_;
};

}  // namespace

FaultInjectionEnv::FaultInjectionEnv(Env& base) : EnvWrapper(&base) {}

// The rule applies to paths that contain pathPart anywhere. It fires the given number of times and
// is then spent; a negative number never runs out.
void FaultInjectionEnv::Fail(Operation operation, std::u16string pathPart, ErrorKind kind,
                             int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back({operation, std::move(pathPart), kind, times, std::nullopt});
}

void FaultInjectionEnv::FailEndingIn(Operation operation, std::u16string pathEnd,
                                     ErrorKind kind, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The last value sets atEnd, which makes Check compare the end of the path instead of searching
  // all of it.
  rules_.push_back({operation, std::move(pathEnd), kind, times, std::nullopt, true});
}

void FaultInjectionEnv::FailFor(Operation operation, std::u16string pathPart, ErrorKind kind,
                                std::chrono::milliseconds duration) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The count of -1 never runs down, so only the deadline ends this rule. It is measured on the
  // real steady clock, not on the NowMs of an Env.
  rules_.push_back({operation, std::move(pathPart), kind, -1,
                    std::chrono::steady_clock::now() + duration});
}

// The room only shrinks: each write takes its size off, even over old bytes, and removing files
// gives nothing back. Zero refuses new files and folders as well as writes.
void FaultInjectionEnv::SetSpaceLeft(int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  spaceLeft_ = bytes;
}

// With n = 3 two writes pass, the third fails for lack of space, and later ones pass again. Zero
// turns it off.
void FaultInjectionEnv::FailNthWrite(int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  writesUntilFailure_ = n;
}

// There is one such limit at a time; a second call replaces both the path part and the number of
// bytes.
void FaultInjectionEnv::FailReadsAfter(std::u16string pathPart, int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  readPathPart_ = std::move(pathPart);
  readLimit_ = bytes;
}

// With 2, two changes go through and the third call that would change the disk kills the env; with
// 0 or less it is dead at once. A positive number also revives an env that had died.
void FaultInjectionEnv::DieAfterChanges(int changes) {
  std::lock_guard<std::mutex> lock(mutex_);
  changesUntilDeath_ = changes;
  died_ = changes <= 0;
  if (died_) runningProcesses_.clear();
}

ProcessIdentity FaultInjectionEnv::CurrentProcess() {
  // Unique across every Env of the test program, as a claim left by one
  // outlives it.
  static std::atomic<uint64_t> made{0};
  // Each call makes a new simulated process, so two calls give two identities. The number also
  // serves as the second part of the identity, which tells apart processes even where ids are
  // compared with it.
  uint64_t number = ++made;
  std::lock_guard<std::mutex> lock(mutex_);
  ProcessIdentity process{kFirstSimulatedProcessId + number, number};
  // A dead env still gives out an identity, but one that ProcessRuns reports as ended.
  if (!died_) runningProcesses_.insert(process.Id);
  return process;
}

bool FaultInjectionEnv::ProcessRuns(const ProcessIdentity& who) {
  // Ids below the simulated range belong to real processes, which only the base can answer for.
  if (who.Id < kFirstSimulatedProcessId) return EnvWrapper::ProcessRuns(who);
  std::lock_guard<std::mutex> lock(mutex_);
  return runningProcesses_.count(who.Id) != 0;
}

// Ends the simulated processes without killing the env: its calls go on working, and
// CurrentProcess can add new running ones.
void FaultInjectionEnv::EndProcesses() {
  std::lock_guard<std::mutex> lock(mutex_);
  runningProcesses_.clear();
}

bool FaultInjectionEnv::Died() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return died_;
}

// Leaves three states for RunnerFor: never called means the base looks for a runner, true means
// the simulated Wine, and false means none is found.
void FaultInjectionEnv::SimulateWine(bool installed) {
  std::lock_guard<std::mutex> lock(mutex_);
  wineInstalled_ = installed;
}

void FaultInjectionEnv::ProtectFolder(std::u16string folder, ErrorKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  protected_.emplace_back(std::move(folder), kind);
}

namespace {

// Applied both when a setting is stored and when it is looked up, so a folder written with and
// without a closing separator is the same entry.
std::u16string WithoutSeparators(std::u16string path) {
  while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  return path;
}

}  // namespace

void FaultInjectionEnv::SetSecurity(std::u16string path, FolderSecurity security) {
  std::lock_guard<std::mutex> lock(mutex_);
  security_.emplace_back(WithoutSeparators(std::move(path)), security);
}

// Null means that no security was set for this path, and the callers then ask the base. The
// comparison is exact apart from closing separators: letter case counts, and a folder's setting
// does not reach what is inside it.
const FolderSecurity* FaultInjectionEnv::SecurityOf(const std::u16string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::u16string key = WithoutSeparators(path);
  for (const auto& [where, security] : security_)
    if (where == key) return &security;
  return nullptr;
}

Status FaultInjectionEnv::ReadFolderSecurity(const std::u16string& path,
                                             FolderSecurity* security) {
  const FolderSecurity* set = SecurityOf(path);
  if (!set) return target()->ReadFolderSecurity(path, security);
  *security = *set;
  return Status::Ok();
}

bool FaultInjectionEnv::IsLink(const std::u16string& path) {
  const FolderSecurity* set = SecurityOf(path);
  return set ? set->IsLink : target()->IsLink(path);
}

// Compares the start of the path as plain text, so the folder must be spelled as the callers spell
// it. When several entries fit, the first one added gives the error. A refusal here comes before
// Check and so leaves no trace in the counts, the calls or the changes.
Status FaultInjectionEnv::CheckProtected(Operation operation, const std::u16string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [folder, kind] : protected_)
    if (path.compare(0, folder.size(), folder) == 0)
      return SimulatedError(kind, NameOf(operation), path);
  return Status::Ok();
}

// Takes back the failures but keeps the set securities, the Wine simulation, the counts and the
// recorded calls. Processes that ended with the env's death stay ended, though the env itself
// works again.
void FaultInjectionEnv::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.clear();
  protected_.clear();
  spaceLeft_.reset();
  writesUntilFailure_ = 0;
  readLimit_.reset();
  changesUntilDeath_.reset();
  died_ = false;
}

int FaultInjectionEnv::Count(Operation operation) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_[static_cast<int>(operation)];
}

std::vector<std::pair<Operation, std::u16string>> FaultInjectionEnv::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

int FaultInjectionEnv::Changes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return changes_;
}

// The order matters: the call is recorded first, then death, then the rules, and last the change
// count. A call refused by death or a rule is therefore still seen by Count and Calls, but spends
// no change.
Status FaultInjectionEnv::Check(Operation operation, const std::u16string& path,
                                bool changesDisk) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_[static_cast<int>(operation)];
  calls_.emplace_back(operation, path);
  if (died_) return SimulatedError(ErrorKind::kIo, NameOf(operation), path);
  auto now = std::chrono::steady_clock::now();
  for (Rule& rule : rules_) {
    // A rule is spent at zero, while a negative count stays in force.
    if (rule.operation != operation || rule.remaining == 0) continue;
    if (rule.until && now >= *rule.until) continue;
    // The size test comes first because the subtraction would wrap for a path shorter than the
    // ending. For the ending "b.txt" and the path "a/b.txt" the comparison starts at 7 - 5 = 2.
    if (rule.atEnd ? path.size() < rule.pathPart.size() ||
                         path.compare(path.size() - rule.pathPart.size(), std::u16string::npos,
                                      rule.pathPart) != 0
                   : path.find(rule.pathPart) == std::u16string::npos)
      continue;
    // Only the first rule that fits is used up, so two rules for the same path fire one after the
    // other in the order they were added.
    if (rule.remaining > 0) --rule.remaining;
    ++injected_;
    return SimulatedError(rule.kind, NameOf(operation), path);
  }
  if (changesDisk) {
    // An unset counter means no death is planned, which is not the same as zero, where the next
    // change is fatal.
    if (changesUntilDeath_) {
      if (*changesUntilDeath_ <= 0) {
        died_ = true;
        runningProcesses_.clear();
        return SimulatedError(ErrorKind::kIo, NameOf(operation), path);
      }
      --*changesUntilDeath_;
    }
    // Counted before the base acts, so a change that the base then refuses is in the number too.
    ++changes_;
  }
  return Status::Ok();
}

Status FaultInjectionEnv::BeforeWrite(const std::u16string& path, size_t count,
                                      size_t* allowed) {
  *allowed = 0;
  // Comes before the lock below because Check takes mutex_ itself. A write it refuses does not
  // bring the Nth failure nearer, and nothing of it is stored.
  Status status = Check(Operation::kWrite, path, true);
  if (!status.ok()) return status;
  std::lock_guard<std::mutex> lock(mutex_);
  if (writesUntilFailure_ > 0 && --writesUntilFailure_ == 0) {
    ++injected_;
    return SimulatedError(ErrorKind::kNoSpace, "write", path);
  }
  *allowed = count;
  if (spaceLeft_) {
    // A write that fits exactly succeeds and leaves zero; the next one with any bytes fails with
    // nothing allowed.
    if (static_cast<int64_t>(count) > *spaceLeft_) {
      *allowed = static_cast<size_t>(*spaceLeft_);
      *spaceLeft_ = 0;
      ++injected_;
      return SimulatedError(ErrorKind::kNoSpace, "write", path);
    }
    *spaceLeft_ -= static_cast<int64_t>(count);
  }
  return Status::Ok();
}

Status FaultInjectionEnv::BeforeRead(const std::u16string& path, int64_t deliveredSoFar,
                                     size_t count, size_t* allowed) {
  *allowed = count;
  Status status = Check(Operation::kRead, path, false);
  if (!status.ok()) return status;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!readLimit_ || path.find(readPathPart_) == std::u16string::npos) return Status::Ok();
  // With a limit of 100 and 80 bytes delivered, a read of 64 is cut to 20 and succeeds; the next
  // has nothing left and fails.
  int64_t left = *readLimit_ - deliveredSoFar;
  if (left <= 0) return SimulatedError(ErrorKind::kIo, "read", path);
  if (static_cast<int64_t>(count) > left) *allowed = static_cast<size_t>(left);
  return Status::Ok();
}

Status FaultInjectionEnv::OpenFile(const std::u16string& path, unsigned access,
                                   FileCreation creation, unsigned share,
                                   std::unique_ptr<File>* file) {
  file->reset();
  // Asked before the open, since afterwards the file exists either way. The open counts as a
  // change when it makes the file (size -1 means nothing is there) or empties it; merely opening
  // an existing file cannot trigger a planned death.
  bool changes = Creates(creation) && target()->FileSize(path) == -1;
  changes = changes || creation == FileCreation::kCreateAlways ||
            creation == FileCreation::kTruncateExisting;
  // Reading from a protected folder stays possible; only opens that could write or create are
  // refused.
  if ((access & kAccessWrite) || Creates(creation)) {
    Status refused = CheckProtected(Operation::kOpen, path);
    if (!refused.ok()) return refused;
  }
  Status status = Check(Operation::kOpen, path, changes);
  if (!status.ok()) return status;
  // A new file takes room on a full disk too.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tests only that some room is left and takes none: with 1 byte left the file is still
    // created, and its writes then run into the limit.
    if (changes && spaceLeft_ && *spaceLeft_ <= 0 && target()->FileSize(path) == -1) {
      ++injected_;
      return SimulatedError(ErrorKind::kNoSpace, "open", path);
    }
  }
  std::unique_ptr<File> opened;
  // Opened into a local first, so the caller's pointer stays empty if the base fails and never
  // holds an unwrapped file.
  status = target()->OpenFile(path, access, creation, share, &opened);
  if (!status.ok()) return status;
  *file = std::make_unique<FaultFile>(*this, path, std::move(opened));
  return Status::Ok();
}

Status FaultInjectionEnv::CreatePrivateFile(const std::u16string& path,
                                            std::unique_ptr<File>* file) {
  file->reset();
  if (Status refused = CheckProtected(Operation::kOpen, path); !refused.ok()) return refused;
  // Always passed as a change, unlike OpenFile, which looks first whether the file is there.
  Status status = Check(Operation::kOpen, path, true);
  if (!status.ok()) return status;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spaceLeft_ && *spaceLeft_ <= 0 && target()->FileSize(path) == -1) {
      ++injected_;
      return SimulatedError(ErrorKind::kNoSpace, "create", path);
    }
  }
  std::unique_ptr<File> created;
  status = target()->CreatePrivateFile(path, &created);
  if (!status.ok()) return status;
  *file = std::make_unique<FaultFile>(*this, path, std::move(created));
  return Status::Ok();
}

Status FaultInjectionEnv::RemoveFile(const std::u16string& path) {
  if (Status refused = CheckProtected(Operation::kRemove, path); !refused.ok()) return refused;
  Status status = Check(Operation::kRemove, path, true);
  return status.ok() ? target()->RemoveFile(path) : status;
}

Status FaultInjectionEnv::RemoveEmptyFolder(const std::u16string& path) {
  if (Status refused = CheckProtected(Operation::kRemove, path); !refused.ok()) return refused;
  Status status = Check(Operation::kRemove, path, true);
  return status.ok() ? target()->RemoveEmptyFolder(path) : status;
}

// Reading a folder's names fails as reading a file does.
Status FaultInjectionEnv::ListFolder(const std::u16string& folder,
                                     std::vector<std::u16string>* names) {
  names->clear();
  Status status = Check(Operation::kRead, folder, false);
  return status.ok() ? target()->ListFolder(folder, names) : status;
}

Status FaultInjectionEnv::CreateOneFolder(const std::u16string& path) {
  return CreateFolder(path, false);
}

Status FaultInjectionEnv::CreatePrivateFolder(const std::u16string& path) {
  return CreateFolder(path, true);
}

Status FaultInjectionEnv::CreateFolder(const std::u16string& path, bool isPrivate) {
  // Asking for a folder that exists changes nothing.
  if (target()->FileSize(path) != -2) {
    Status refused = CheckProtected(Operation::kCreateFolder, path);
    if (!refused.ok()) return refused;
  }
  // An existing folder (size -2) can still meet a rule and is counted as a call, but it spends no
  // change.
  Status status = Check(Operation::kCreateFolder, path, target()->FileSize(path) != -2);
  if (!status.ok()) return status;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spaceLeft_ && *spaceLeft_ <= 0 && target()->FileSize(path) == -1) {
      ++injected_;
      return SimulatedError(ErrorKind::kNoSpace, "create folder", path);
    }
  }
  return isPrivate ? target()->CreatePrivateFolder(path) : target()->CreateOneFolder(path);
}

Status FaultInjectionEnv::TestCanCreateIn(const std::u16string& folder) {
  if (Status refused = CheckProtected(Operation::kTestFolder, folder); !refused.ok()) return refused;
  Status status = Check(Operation::kTestFolder, folder, false);
  return status.ok() ? target()->TestCanCreateIn(folder) : status;
}

Status FaultInjectionEnv::ReplaceFileWith(const std::u16string& from, const std::u16string& to,
                                          Durability durability) {
  // Both names are checked, since a replacement alters the folder it takes the file from as well
  // as the one it puts it in. Rules and recorded calls see only the target, so a rule on the
  // source's name does not fire.
  if (Status refused = CheckProtected(Operation::kReplace, to); !refused.ok()) return refused;
  if (Status refused = CheckProtected(Operation::kReplace, from); !refused.ok()) return refused;
  Status status = Check(Operation::kReplace, to, true);
  return status.ok() ? target()->ReplaceFileWith(from, to, durability) : status;
}

Status FaultInjectionEnv::RenameFile(const std::u16string& from, const std::u16string& to) {
  if (Status refused = CheckProtected(Operation::kRename, to); !refused.ok()) return refused;
  if (Status refused = CheckProtected(Operation::kRename, from); !refused.ok()) return refused;
  // As with a replacement, the target's path is the one that rules are matched against.
  Status status = Check(Operation::kRename, to, true);
  return status.ok() ? target()->RenameFile(from, to) : status;
}

Status FaultInjectionEnv::FlushFileSystem(const std::u16string& folder) {
  // Only death stops this call; it has no Operation of its own, so no rule can name it and it is
  // not counted.
  return Died() ? SimulatedError(ErrorKind::kIo, "flush file system", folder)
                : target()->FlushFileSystem(folder);
}

Status FaultInjectionEnv::MakeExecutable(const std::u16string& path) {
  if (Status refused = CheckProtected(Operation::kMakeExecutable, path); !refused.ok()) return refused;
  Status status = Check(Operation::kMakeExecutable, path, true);
  return status.ok() ? target()->MakeExecutable(path) : status;
}

Status FaultInjectionEnv::StartProgram(const std::u16string& path, const std::u16string& folder,
                                       std::unique_ptr<StartedProgram>* program) {
  Status status = Check(Operation::kStart, path, false);
  return status.ok() ? target()->StartProgram(path, folder, program) : status;
}

Status FaultInjectionEnv::LockAcrossProcesses(const std::u16string& lockFile, int timeoutMs,
                                              std::unique_ptr<ProcessLock>* lock) {
  // Any security set for the lock file refuses it, whatever the setting says.
  if (SecurityOf(lockFile))
    return SimulatedError(ErrorKind::kUntrusted, NameOf(Operation::kLock), lockFile);
  // A protected folder stops the lock only when its file would have to be created there; an
  // existing lock file can still be locked.
  if (target()->FileSize(lockFile) == -1) {
    Status refused = CheckProtected(Operation::kLock, lockFile);
    if (!refused.ok()) return refused;
  }
  Status status = Check(Operation::kLock, lockFile, false);
  return status.ok() ? target()->LockAcrossProcesses(lockFile, timeoutMs, lock) : status;
}

Status FaultInjectionEnv::RunnerFor(const std::string& head,
                                    std::unique_ptr<ProgramRunner>* runner) {
  runner->reset();
  std::optional<bool> installed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied out so that mutex_ is free while the base looks for its runner.
    installed = wineInstalled_;
  }
  if (installed && !*installed) return SimulatedError(ErrorKind::kNotFound, "find wine", u"wine");
  std::unique_ptr<ProgramRunner> base;
  // With the simulated Wine the base is never asked, and the null base tells FaultRunner to
  // simulate.
  if (!installed) {
    Status status = target()->RunnerFor(head, &base);
    if (!status.ok()) return status;
  }
  *runner = std::make_unique<FaultRunner>(*this, std::move(base));
  return Status::Ok();
}

// Together with BeforeConvert, the way FaultRunner reaches Check. Neither a start nor a conversion
// counts as a change of the disk.
Status FaultInjectionEnv::BeforeStart(const std::u16string& path) {
  return Check(Operation::kStart, path, false);
}

Status FaultInjectionEnv::BeforeConvert(const std::u16string& path) {
  return Check(Operation::kConvertPath, path, false);
}

Status FaultInjectionEnv::BeforeLock(const std::u16string& lockFile) {
  return Check(Operation::kLock, lockFile, false);
}

// Covers failures from rules, from the space limit and from FailNthWrite. Refusals by death,
// protected folders or the read limit are not in the number.
int FaultInjectionEnv::Injected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return injected_;
}

// Folders are kept as given and looked up exactly, so the same spelling is needed here and in the
// question. Marking one twice is the same as once, and clearing an unmarked one does nothing.
void FaultInjectionEnv::SimulateWineProgramIn(const std::u16string& folder, bool working) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (working) wineFolders_.insert(folder);
  else wineFolders_.erase(folder);
}

bool FaultInjectionEnv::SimulatedWineWorksIn(const std::u16string& folder) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wineFolders_.count(folder) > 0;
}


}  // namespace tcv::test
