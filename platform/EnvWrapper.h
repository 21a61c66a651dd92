// An Env that hands every call on to another one. An environment that
// changes a few operations of a real one (a test's fault injection, a
// recording) derives from this and overrides only those.
#pragma once

#include <memory>
#include <string>

#include "platform/Env.h"

namespace tcv {

// Only calls made on the wrapper reach an override in a derived class. Calls the target makes on
// itself stay in the target: with NowMs overridden, a target that reads its own NowMs while
// waiting in LockAcrossProcesses still gets its own time.
class EnvWrapper : public Env {
 public:
  // The target is borrowed: it must be non-null and outlive the wrapper, since the forwarding
  // calls dereference it unchecked and nothing here deletes it.
  explicit EnvWrapper(Env* target) : target_(target) {}

  // The environment every call goes to.
  Env* target() const { return target_; }

  int64_t FileSize(const std::u16string& path) override { return target_->FileSize(path); }
  // The target fills *file directly and nothing is put around it here, so changing reads or writes
  // takes an override that replaces *file after the call.
  Status OpenFile(const std::u16string& path, unsigned access, FileCreation creation,
                  unsigned share, std::unique_ptr<File>* file) override {
    return target_->OpenFile(path, access, creation, share, file);
  }
  Status CreatePrivateFile(const std::u16string& path, std::unique_ptr<File>* file) override {
    return target_->CreatePrivateFile(path, file);
  }
  Status CreatePrivateFolder(const std::u16string& path) override {
    return target_->CreatePrivateFolder(path);
  }
  Status ReadFolderSecurity(const std::u16string& path, FolderSecurity* security) override {
    return target_->ReadFolderSecurity(path, security);
  }
  bool IsLink(const std::u16string& path) override { return target_->IsLink(path); }
  Status RemoveFile(const std::u16string& path) override { return target_->RemoveFile(path); }
  Status RemoveEmptyFolder(const std::u16string& path) override {
    return target_->RemoveEmptyFolder(path);
  }
  Status ListFolder(const std::u16string& folder, std::vector<std::u16string>* names) override {
    return target_->ListFolder(folder, names);
  }
  std::u16string FileNameKey(const std::u16string& name) override {
    return target_->FileNameKey(name);
  }
  Status CreateOneFolder(const std::u16string& path) override {
    return target_->CreateOneFolder(path);
  }
  Status TestCanCreateIn(const std::u16string& folder) override {
    return target_->TestCanCreateIn(folder);
  }
  // A default argument comes from the static type at the call, so this one applies only to calls
  // through EnvWrapper; keep it in step with Env's declaration.
  Status ReplaceFileWith(const std::u16string& from, const std::u16string& to,
                         Durability durability = Durability::kDurable) override {
    return target_->ReplaceFileWith(from, to, durability);
  }
  Status RenameFile(const std::u16string& from, const std::u16string& to) override {
    return target_->RenameFile(from, to);
  }
  Status FlushFileSystem(const std::u16string& folder) override {
    return target_->FlushFileSystem(folder);
  }
  Status MakeExecutable(const std::u16string& path) override {
    return target_->MakeExecutable(path);
  }
  Status StartProgram(const std::u16string& path, const std::u16string& folder,
                      std::unique_ptr<StartedProgram>* program = nullptr) override {
    return target_->StartProgram(path, folder, program);
  }
  // A runner that the target builds around itself, as with NativeRunner(*this), starts programs
  // through the target's StartProgram. A derived class that overrides StartProgram must override
  // this too for such starts to reach it.
  Status RunnerFor(const std::string& head, std::unique_ptr<ProgramRunner>* runner) override {
    return target_->RunnerFor(head, runner);
  }
  bool ProcessRuns(const ProcessIdentity& who) override { return target_->ProcessRuns(who); }
  ProcessIdentity CurrentProcess() override { return target_->CurrentProcess(); }
  Status LockAcrossProcesses(const std::u16string& lockFile, int timeoutMs,
                             std::unique_ptr<ProcessLock>* lock) override {
    return target_->LockAcrossProcesses(lockFile, timeoutMs, lock);
  }
  std::u16string FullPath(const std::u16string& path) override {
    return target_->FullPath(path);
  }
  // A simulated clock needs SleepMs overridden as well: with this one frozen alone, a loop that
  // sleeps until a deadline would really wait and never finish.
  int64_t NowMs() override { return target_->NowMs(); }
  void SleepMs(int ms) override { target_->SleepMs(ms); }

 private:
  Env* target_;
};

}  // namespace tcv
