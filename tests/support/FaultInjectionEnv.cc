#include "tests/support/FaultInjectionEnv.h"

namespace tcv::test {
namespace {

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
  }
  return "operation";
}

bool Creates(FileCreation creation) { return creation != FileCreation::kOpenExisting; }

class FaultFile final : public File {
 public:
  FaultFile(FaultInjectionEnv& env, std::u16string path, std::unique_ptr<File> base)
      : env_(env), path_(std::move(path)), base_(std::move(base)) {}

  Status Read(void* buffer, size_t count, size_t* got) override {
    *got = 0;
    size_t allowed = count;
    Status status = env_.BeforeRead(path_, delivered_, count, &allowed);
    if (!status.ok()) return status;
    status = base_->Read(buffer, allowed, got);
    delivered_ += static_cast<int64_t>(*got);
    return status;
  }

  Status Write(const void* data, size_t count) override {
    size_t allowed = count;
    Status status = env_.BeforeWrite(path_, count, &allowed);
    if (allowed > 0) {
      Status written = base_->Write(data, allowed);
      if (!written.ok()) return written;
    }
    return status;
  }

  // Through Write, so that its faults apply.
  Status WriteProgramData(const void* data, size_t count) override { return Write(data, count); }
  Status Seek(int64_t offset) override { return base_->Seek(offset); }
  Status Truncate() override { return base_->Truncate(); }
  Status Size(int64_t* size) override { return base_->Size(size); }
  Status Flush() override { return base_->Flush(); }

 private:
  FaultInjectionEnv& env_;
  std::u16string path_;
  std::unique_ptr<File> base_;
  int64_t delivered_ = 0;
};

}  // namespace

FaultInjectionEnv::FaultInjectionEnv(Env& base) : base_(base) {}

void FaultInjectionEnv::Fail(Operation operation, std::u16string pathPart, ErrorKind kind,
                             int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back({operation, std::move(pathPart), kind, times, std::nullopt});
}

void FaultInjectionEnv::FailFor(Operation operation, std::u16string pathPart, ErrorKind kind,
                                std::chrono::milliseconds duration) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back({operation, std::move(pathPart), kind, -1,
                    std::chrono::steady_clock::now() + duration});
}

void FaultInjectionEnv::SetSpaceLeft(int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  spaceLeft_ = bytes;
}

void FaultInjectionEnv::FailNthWrite(int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  writesUntilFailure_ = n;
}

void FaultInjectionEnv::FailReadsAfter(std::u16string pathPart, int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  readPathPart_ = std::move(pathPart);
  readLimit_ = bytes;
}

void FaultInjectionEnv::DieAfterChanges(int changes) {
  std::lock_guard<std::mutex> lock(mutex_);
  changesUntilDeath_ = changes;
  died_ = changes <= 0;
}

bool FaultInjectionEnv::Died() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return died_;
}

void FaultInjectionEnv::SimulateWine(bool installed) {
  std::lock_guard<std::mutex> lock(mutex_);
  wineInstalled_ = installed;
}

void FaultInjectionEnv::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.clear();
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

Status FaultInjectionEnv::Check(Operation operation, const std::u16string& path,
                                bool changesDisk) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_[static_cast<int>(operation)];
  calls_.emplace_back(operation, path);
  if (died_) return SimulatedError(ErrorKind::kIo, NameOf(operation), path);
  auto now = std::chrono::steady_clock::now();
  for (Rule& rule : rules_) {
    if (rule.operation != operation || rule.remaining == 0) continue;
    if (rule.until && now >= *rule.until) continue;
    if (path.find(rule.pathPart) == std::u16string::npos) continue;
    if (rule.remaining > 0) --rule.remaining;
    return SimulatedError(rule.kind, NameOf(operation), path);
  }
  if (changesDisk) {
    if (changesUntilDeath_) {
      if (*changesUntilDeath_ <= 0) {
        died_ = true;
        return SimulatedError(ErrorKind::kIo, NameOf(operation), path);
      }
      --*changesUntilDeath_;
    }
    ++changes_;
  }
  return Status::Ok();
}

Status FaultInjectionEnv::BeforeWrite(const std::u16string& path, size_t count,
                                      size_t* allowed) {
  *allowed = 0;
  Status status = Check(Operation::kWrite, path, true);
  if (!status.ok()) return status;
  std::lock_guard<std::mutex> lock(mutex_);
  if (writesUntilFailure_ > 0 && --writesUntilFailure_ == 0)
    return SimulatedError(ErrorKind::kNoSpace, "write", path);
  *allowed = count;
  if (spaceLeft_) {
    if (static_cast<int64_t>(count) > *spaceLeft_) {
      *allowed = static_cast<size_t>(*spaceLeft_);
      *spaceLeft_ = 0;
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
  int64_t left = *readLimit_ - deliveredSoFar;
  if (left <= 0) return SimulatedError(ErrorKind::kIo, "read", path);
  if (static_cast<int64_t>(count) > left) *allowed = static_cast<size_t>(left);
  return Status::Ok();
}

int64_t FaultInjectionEnv::FileSize(const std::u16string& path) { return base_.FileSize(path); }

Status FaultInjectionEnv::OpenFile(const std::u16string& path, unsigned access,
                                   FileCreation creation, unsigned share,
                                   std::unique_ptr<File>* file) {
  file->reset();
  bool changes = Creates(creation) && base_.FileSize(path) == -1;
  changes = changes || creation == FileCreation::kCreateAlways ||
            creation == FileCreation::kTruncateExisting;
  Status status = Check(Operation::kOpen, path, changes);
  if (!status.ok()) return status;
  // A new file takes room on a full disk too.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (changes && spaceLeft_ && *spaceLeft_ <= 0 && base_.FileSize(path) == -1)
      return SimulatedError(ErrorKind::kNoSpace, "open", path);
  }
  std::unique_ptr<File> opened;
  status = base_.OpenFile(path, access, creation, share, &opened);
  if (!status.ok()) return status;
  *file = std::make_unique<FaultFile>(*this, path, std::move(opened));
  return Status::Ok();
}

Status FaultInjectionEnv::CreatePrivateFile(const std::u16string& path,
                                            std::unique_ptr<File>* file) {
  file->reset();
  Status status = Check(Operation::kOpen, path, true);
  if (!status.ok()) return status;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spaceLeft_ && *spaceLeft_ <= 0 && base_.FileSize(path) == -1)
      return SimulatedError(ErrorKind::kNoSpace, "create", path);
  }
  std::unique_ptr<File> created;
  status = base_.CreatePrivateFile(path, &created);
  if (!status.ok()) return status;
  *file = std::make_unique<FaultFile>(*this, path, std::move(created));
  return Status::Ok();
}

Status FaultInjectionEnv::RemoveFile(const std::u16string& path) {
  Status status = Check(Operation::kRemove, path, true);
  return status.ok() ? base_.RemoveFile(path) : status;
}

Status FaultInjectionEnv::CreateOneFolder(const std::u16string& path) {
  // Asking for a folder that exists changes nothing.
  Status status = Check(Operation::kCreateFolder, path, base_.FileSize(path) != -2);
  if (!status.ok()) return status;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spaceLeft_ && *spaceLeft_ <= 0 && base_.FileSize(path) == -1)
      return SimulatedError(ErrorKind::kNoSpace, "create folder", path);
  }
  return base_.CreateOneFolder(path);
}

Status FaultInjectionEnv::ReplaceFileWith(const std::u16string& from, const std::u16string& to) {
  Status status = Check(Operation::kReplace, to, true);
  return status.ok() ? base_.ReplaceFileWith(from, to) : status;
}

Status FaultInjectionEnv::RenameFile(const std::u16string& from, const std::u16string& to) {
  Status status = Check(Operation::kRename, to, true);
  return status.ok() ? base_.RenameFile(from, to) : status;
}

Status FaultInjectionEnv::FlushFolder(const std::u16string& folder) {
  return Died() ? SimulatedError(ErrorKind::kIo, "flush folder", folder)
                : base_.FlushFolder(folder);
}

Status FaultInjectionEnv::MakeExecutable(const std::u16string& path) {
  Status status = Check(Operation::kMakeExecutable, path, true);
  return status.ok() ? base_.MakeExecutable(path) : status;
}

Status FaultInjectionEnv::StartProgram(const std::u16string& path, const std::u16string& folder,
                                       std::unique_ptr<StartedProgram>* program) {
  Status status = Check(Operation::kStart, path, false);
  return status.ok() ? base_.StartProgram(path, folder, program) : status;
}

Status FaultInjectionEnv::LockAcrossProcesses(const std::u16string& key,
                                              const std::u16string& lockFile, int timeoutMs,
                                              std::unique_ptr<ProcessLock>* lock) {
  Status status = Check(Operation::kLock, lockFile, false);
  return status.ok() ? base_.LockAcrossProcesses(key, lockFile, timeoutMs, lock) : status;
}

Status FaultInjectionEnv::RunnerFor(const std::string& head, ProgramRunner* runner) {
  std::optional<bool> installed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    installed = wineInstalled_;
  }
  if (!installed) return base_.RunnerFor(head, runner);
  *runner = ProgramRunner::kWine;
  if (*installed) return Status::Ok();
  *runner = ProgramRunner::kSystem;
  return SimulatedError(ErrorKind::kNotFound, "find wine", u"wine");
}

Status FaultInjectionEnv::PathSeenBy(ProgramRunner runner, const std::u16string& path,
                                     std::u16string* seen) {
  *seen = path;
  Status status = Check(Operation::kConvertPath, path, false);
  if (!status.ok()) return status;
  if (runner != ProgramRunner::kWine) return Status::Ok();
  if (!Simulated()) return base_.PathSeenBy(runner, path, seen);
  *seen = kSimulatedWineDrive + path;
  return Status::Ok();
}

Status FaultInjectionEnv::PathFromSeenBy(ProgramRunner runner, const std::u16string& seen,
                                         std::u16string* path) {
  *path = seen;
  Status status = Check(Operation::kConvertPath, seen, false);
  if (!status.ok()) return status;
  if (runner != ProgramRunner::kWine) return Status::Ok();
  if (!Simulated()) return base_.PathFromSeenBy(runner, seen, path);
  std::u16string drive = kSimulatedWineDrive;
  if (seen.compare(0, drive.size(), drive) == 0) *path = seen.substr(drive.size());
  return Status::Ok();
}

void FaultInjectionEnv::SimulateWineProgramIn(const std::u16string& folder, bool working) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (working) wineFolders_.insert(folder);
  else wineFolders_.erase(folder);
}

bool FaultInjectionEnv::FolderInUse(ProgramRunner runner, const std::u16string& folder) {
  if (!Simulated()) return base_.FolderInUse(runner, folder);
  std::lock_guard<std::mutex> lock(mutex_);
  return runner == ProgramRunner::kWine && wineFolders_.count(folder) > 0;
}

bool FaultInjectionEnv::Simulated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wineInstalled_.has_value();
}

std::u16string FaultInjectionEnv::FullPath(const std::u16string& path) {
  return base_.FullPath(path);
}

}  // namespace tcv::test
