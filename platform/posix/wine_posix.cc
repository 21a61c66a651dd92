/*
 * Runs Windows programs through the wine found on PATH and uses its winepath tool to translate
 * paths. WineRunnerFor checks that a wine is there and fits the program, then hands out a
 * WineRunner. The runner's path methods go through AskWinepath, which spawns the tool, waits for
 * its end with WaitForEnd and only then reads its output with Drain. No wine location is kept
 * between calls: FindWine searches PATH anew for each step. SomeProcessWorksIn stands apart and
 * needs no wine, only /proc.
 */
#include "platform/posix/wine.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/posix/native_path.h"
#include "platform/posix/started_program_posix.h"
#include "platform/platform.h"

extern char** environ;

namespace tcv {
namespace {

// Making a new Wine prefix takes a quarter of a minute on a slow machine;
// a Wine that has not answered by then is not going to.
constexpr auto kWinepathPatience = std::chrono::minutes(3);
constexpr auto kExitPoll = std::chrono::milliseconds(2);

bool IsRunnableFile(const std::string& path) {
  struct stat st;
  // A folder usually has its execute bit set too, so access alone would accept a folder named
  // wine. stat follows links, so a link to a runnable file counts.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Waits for the child's end; false when the patience ran out first.
bool WaitForEnd(pid_t pid, int* status) {
  // A steady clock, so setting the system's time neither shortens nor stretches the wait.
  auto deadline = std::chrono::steady_clock::now() + kWinepathPatience;
  for (;;) {
    pid_t ended = waitpid(pid, status, WNOHANG);
    if (ended == pid) return true;
    // An interrupted call is tried again; after another error no status can be had, so false does
    // not only mean that time ran out.
    if (ended < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kExitPoll);
  }
}

// What the pipe holds now. Wine's service processes, started by the first
// Wine program of a session, inherit its output and keep the pipe open long
// after the answer: so the answer is read once winepath itself has ended,
// never up to the pipe's end.
std::string Drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    // The descriptor must not block: an empty pipe that is still open then gives an error, which
    // ends the loop just as the pipe's end does.
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) bytes.append(buffer, static_cast<size_t>(got));
    else if (got < 0 && errno == EINTR) continue;
    else return bytes;
  }
}

Status WinepathFailure(const std::u16string& path, const std::string& text) {
  return Status::Error(ErrorKind::kOther, "winepath", path, 0, text);
}

// Holds no state, so a wine that has left PATH since the runner was made shows as a NoWine failure
// of the call that needs it.
class WineRunner final : public ProgramRunner {
 public:
  bool ThroughWine() const override { return true; }

  Status Start(const std::u16string& path, const std::u16string& folder,
               std::unique_ptr<StartedProgram>* program) override {
    std::string wine = FindWine();
    if (wine.empty()) return NoWine("start program", path);
    return SpawnProgram({wine, NativePath(path)}, NativePath(folder), path, program);
  }

  // On failure seen still holds the path as it was given, since it is set before wine is asked.
  Status PathSeenBy(const std::u16string& path, std::u16string* seen) override {
    *seen = path;
    std::string answer;
    Status status = AskWinepath("-w", NativePath(path), path, &answer);
    if (status.ok()) *seen = Utf8ToUtf16(answer);
    return status;
  }

  // The reverse of PathSeenBy. The argument is a Windows path and goes in as plain UTF-8; the
  // answer is a native one and so goes through PathFromNative.
  Status PathFromSeenBy(const std::u16string& seen, std::u16string* path) override {
    *path = seen;
    std::string answer;
    Status status = AskWinepath("-u", Utf16ToUtf8(seen), seen, &answer);
    if (status.ok()) *path = PathFromNative(answer);
    return status;
  }

  bool FolderInUse(const std::u16string& folder) override {
    return SomeProcessWorksIn(NativePath(folder));
  }
};

}  // namespace

bool IsWindowsProgram(const std::string& head) {
  return head.size() >= 2 && head[0] == 'M' && head[1] == 'Z';
}

std::string FindWine() {
  const char* list = std::getenv("PATH");
  if (!list) return {};
  std::string folders = list;
  // The bound includes the size itself, so that a trailing colon yields its empty entry: "/a:"
  // gives "/a" at 0, then "." at 3, and ends at 4.
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty entry is the current folder, as for the shell.
    std::string folder = end > start ? folders.substr(start, end - start) : ".";
    std::string candidate = folder + "/wine";
    if (IsRunnableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

Status WineCanRun(uint16_t machine, const std::string& loaderFolder) {
  bool has32 = IsRunnableFile(loaderFolder + "wine");
  bool has64 = IsRunnableFile(loaderFolder + "wine64");
  if (!has32 && !has64) return Status::Ok();
  // Only a known machine without its own loader is refused: with wine64 alone, i386 fails here,
  // while amd64 reaches the Ok at the end.
  if (machine == kMachineI386 && !has32)
    return Status::Error(ErrorKind::kNotFound, "find wine", Utf8ToUtf16(loaderFolder + "wine"),
                         ENOENT, "32-bit Wine is not installed");
  if (machine == kMachineAmd64 && !has64)
    return Status::Error(ErrorKind::kNotFound, "find wine", Utf8ToUtf16(loaderFolder + "wine64"),
                         ENOENT, "64-bit Wine is not installed");
  return Status::Ok();
}

Status WineRunnerFor(const std::string& head, std::unique_ptr<ProgramRunner>* runner) {
  runner->reset();
  // This must be asked separately, because WineCanRun also succeeds when it finds no loader at
  // all.
  if (FindWine().empty()) return NoWine("find wine", u"wine");
  Status fits = WineCanRun(PeMachine(head), kDebianWineLoaders);
  if (!fits.ok()) return fits;
  *runner = std::make_unique<WineRunner>();
  return Status::Ok();
}

Status NoWine(const std::string& what, const std::u16string& path) {
  return Status::Error(ErrorKind::kNotFound, what, path, ENOENT,
                       "a Windows program, and no wine is on PATH");
}

Status AskWinepath(const char* option, const std::string& argument, const std::u16string& path,
                   std::string* answer) {
  answer->clear();
  std::string wine = FindWine();
  if (wine.empty()) return NoWine("winepath", path);
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of programs started meanwhile on other threads. The
  // child's copy on descriptor 1, made by dup2 below, does not carry the flag and stays open.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return SystemError("winepath", path, errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  // Wine's own remarks are no answer.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // argv takes writable strings, so these copies own the text until the spawn has returned.
  std::string program = wine, tool = "winepath.exe", flag = option, name = argument;
  char* argv[] = {program.data(), tool.data(), flag.data(), name.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns its error number; errno is not the place to look.
  int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (error != 0) {
    close(pipeFds[0]);
    return SystemError("winepath", path, error);
  }
  int status = 0;
  bool ended = WaitForEnd(pid, &status);
  // Without this, Drain would block for as long as a Wine service process holds the write end.
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  std::string printed = Drain(pipeFds[0]);
  close(pipeFds[0]);
  if (!ended) return WinepathFailure(path, "wine gave no answer in time");
  // The exit code means something only after a normal exit, so a death by signal is ruled out
  // first.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return WinepathFailure(path, "wine winepath.exe ended with an error");
  // Cuts at the line feed, then drops the carriage return before it: "Z:\tmp\r\n" becomes
  // "Z:\tmp".
  size_t lineEnd = printed.find('\n');
  if (lineEnd != std::string::npos) printed.resize(lineEnd);
  if (!printed.empty() && printed.back() == '\r') printed.pop_back();
  if (printed.empty()) return WinepathFailure(path, "wine gave no name for the path");
  *answer = printed;
  return Status::Ok();
}

bool SomeProcessWorksIn(const std::string& nativeFolder) {
  char real[PATH_MAX];
  // The system names working folders with every link resolved.
  if (!realpath(nativeFolder.c_str(), real)) return false;
  std::string folder = real;
  DIR* processes = opendir("/proc");
  if (!processes) return false;
  bool found = false;
  while (dirent* entry = readdir(processes)) {
    // Only the entries of /proc that are named by a number are processes.
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::string link = std::string("/proc/") + entry->d_name + "/cwd";
    char target[PATH_MAX];
    // Other users' processes cannot be looked at; they cannot work in
    // this user's slots either.
    ssize_t length = readlink(link.c_str(), target, sizeof target);
    // readlink adds no terminating zero, so the length it returns bounds the text. A process that
    // ended since the listing is skipped here too.
    if (length <= 0) continue;
    std::string cwd(target, static_cast<size_t>(length));
    // The character after the prefix must be a separator: for "/tmp/a", "/tmp/a/b" matches and
    // "/tmp/ab" does not. The root needs its own case, as it already ends in the slash.
    if (cwd.compare(0, folder.size(), folder) == 0 &&
        (cwd.size() == folder.size() || cwd[folder.size()] == '/' || folder == "/")) {
      found = true;
      break;
    }
  }
  closedir(processes);
  return found;
}

}  // namespace tcv
