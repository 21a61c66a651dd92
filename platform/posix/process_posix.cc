// The executable and its arguments on Linux.
#include <unistd.h>

#include <climits>

#include "platform/platform.h"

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

}  // namespace tcv
