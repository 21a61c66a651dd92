// The program without a display: message boxes go to standard error as the
// title and the text, each followed by a line break.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/posix/native_path.h"
#include "tests/e2e/ProgramRun.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace tcv::test {
namespace {

std::vector<char*> EnvironmentWithoutDisplay() {
  std::vector<char*> environment;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "DISPLAY=", 8) == 0 || std::strncmp(*e, "WAYLAND_DISPLAY=", 16) == 0)
      continue;
    environment.push_back(*e);
  }
  environment.push_back(nullptr);
  return environment;
}

// One message per run at most: every message but the notice about an unknown
// first tile ends the run, and nothing else is shown after that notice.
std::vector<ShownMessage> ParseMessages(const std::string& errorOutput) {
  if (errorOutput.empty()) return {};
  size_t titleEnd = errorOutput.find('\n');
  ShownMessage message;
  message.Title = Utf8ToUtf16(errorOutput.substr(0, titleEnd));
  std::string text = errorOutput.substr(titleEnd + 1);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  message.Text = Utf8ToUtf16(text);
  return {message};
}

}  // namespace

std::vector<std::vector<ShownMessage>> RunProgramsAtOnce(
    const std::u16string& program, const std::vector<std::u16string>& arguments,
    const std::u16string& outputFolder) {
  std::string path = NativePath(program);
  std::vector<char*> environment = EnvironmentWithoutDisplay();
  std::vector<pid_t> pids(arguments.size(), 0);
  for (size_t i = 0; i < arguments.size(); ++i) {
    // As typed: a "\" in an argument is the program's to read.
    std::string arg = Utf16ToUtf8(arguments[i]), number = std::to_string(i);
    std::string out = Utf16ToUtf8(outputFolder) + "stdout" + number + ".txt";
    std::string err = Utf16ToUtf8(outputFolder) + "stderr" + number + ".txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {path.data(), arg.data(), nullptr};
    if (posix_spawn(&pids[i], path.c_str(), &actions, nullptr, argv, environment.data()) != 0)
      pids[i] = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  std::vector<std::vector<ShownMessage>> shown(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (pids[i] == 0) {
      shown[i] = {{u"(not started)", u""}};
      continue;
    }
    int status = 0;
    waitpid(pids[i], &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      shown[i] = {{u"(exit code not 0)", u""}};
      continue;
    }
    shown[i] = ParseMessages(
        ReadBytes(outputFolder + u"stderr" + Utf8ToUtf16(std::to_string(i)) + u".txt"));
  }
  return shown;
}

std::filesystem::path FsPath(const std::u16string& path) {
  return std::filesystem::path(NativePath(path));
}

std::vector<ShownMessage> RunProgram(const std::u16string& program,
                                     const std::u16string& argument,
                                     const std::u16string& outputFolder) {
  return RunProgramsAtOnce(program, {argument}, outputFolder)[0];
}

}  // namespace tcv::test
