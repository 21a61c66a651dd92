#include "platform/posix/started_program_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/posix/descriptor.h"

extern char** environ;

namespace tcv {
namespace {

// The exit status the way a shell reports it: a death by a signal is a
// failure as well, 128 + the signal.
int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

class PosixProgram final : public StartedProgram {
 public:
  // A process descriptor becomes readable when the child ends; kernels
  // before 5.3 have none, and then the wait looks every few milliseconds.
  explicit PosixProgram(pid_t pid)
      : pid_(pid),
        identity_(IdentityOf(static_cast<uint64_t>(pid))),
        exitFd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}

  bool WaitForExit(int timeoutMs) override {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Reaped()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (exitFd_.valid()) {
        pollfd ended{exitFd_.get(), POLLIN, 0};
        poll(&ended, 1, static_cast<int>(left.count()));
      } else {
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
      }
    }
    return true;
  }
  void WaitUntilReady(int) override {}
  ProcessIdentity Identity() const override { return identity_; }
  int ExitCode() const override { return exitCode_; }

 private:
  bool Reaped() {
    if (exited_) return true;
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) exitCode_ = ExitStatusOf(status);
    exited_ = done == pid_ || (done < 0 && errno == ECHILD);
    return exited_;
  }

  pid_t pid_;
  ProcessIdentity identity_;
  Descriptor exitFd_;
  bool exited_ = false;
  int exitCode_ = -1;  // until reaped, or when another waiter reaped it
};

}  // namespace

Status SpawnProgram(std::vector<std::string> argv, const std::string& workdir,
                    const std::u16string& path, std::unique_ptr<StartedProgram>* started) {
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  pid_t pid = 0;
  int error = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return SystemError("start program", path, error);
  if (started) *started = std::make_unique<PosixProgram>(pid);
  return Status::Ok();
}

// Field 22 of /proc/<pid>/stat is the start time in clock ticks since boot;
// the fields are counted after the name, which is in parentheses and may
// hold anything, parentheses and blanks included.
ProcessIdentity IdentityOf(uint64_t pid) {
  ProcessIdentity identity{pid, 0};
  // Read plainly: streams set up locales first, which cost more than the
  // read itself on every launch.
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return identity;
  char buffer[1024];
  ssize_t got = read(file.get(), buffer, sizeof buffer - 1);
  if (got <= 0) return identity;
  buffer[got] = '\0';
  const char* at = strrchr(buffer, ')');
  if (!at) return identity;
  ++at;
  for (int number = 3; number <= 22; ++number) {
    while (*at == ' ') ++at;
    if (*at == '\0') return identity;
    // A zombie has ended; only its parent has not looked yet.
    if (number == 3 && (*at == 'Z' || *at == 'X' || *at == 'x')) return identity;
    if (number == 22) identity.StartTime = std::strtoull(at, nullptr, 10);
    while (*at != ' ' && *at != '\0') ++at;
  }
  return identity;
}

bool ProcessRunsNow(const ProcessIdentity& who) {
  if (who.Id == 0 || who.StartTime == 0) return false;
  return IdentityOf(who.Id).StartTime == who.StartTime;
}

}  // namespace tcv
