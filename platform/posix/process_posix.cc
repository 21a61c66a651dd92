// The executable and its arguments on Linux.
#include <unistd.h>

#include <climits>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace tcv {

// Linux loads only the libraries the program was linked with, from the
// system's paths.
void PrepareProcess() {}

std::u16string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return PathFromNative(std::string(buffer, static_cast<size_t>(n)));
}

std::u16string CurrentFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? PathFromNative(buffer) : std::u16string();
}

std::vector<std::u16string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  // Arguments are mostly paths, which must keep every byte.
  for (int i = 1; i < argc; ++i) arguments.push_back(PathFromNative(argv[i]));
  return arguments;
}

}  // namespace tcv
