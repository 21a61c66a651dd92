// The executable, its arguments and program start on Linux.
#include <spawn.h>
#include <unistd.h>

#include <climits>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

extern char** environ;

namespace tcv {

std::u16string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return Utf8ToUtf16(std::string(buffer, static_cast<size_t>(n)));
}

std::vector<std::u16string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToUtf16(argv[i]));
  return arguments;
}

bool StartProgram(const std::u16string& path, const std::u16string& folder) {
  std::string program = NativePath(path), workdir = NativePath(folder);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Its own session, so the viewer outlives a closing terminal like a
  // program started from a desktop does.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  int status = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return status == 0;
}

}  // namespace tcv
