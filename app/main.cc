// The process entry: sets up ProgramState, picks the run mode from the
// argument count, and always ends with exit code 0.
#include "about/AboutWindow.h"
#include "app/ProgramState.h"
#include "app/SystemEffects.h"
#include "cache/CacheProbe.h"
#include "files/FailureLog.h"
#include "platform/platform.h"
#include "launch/ViewRun.h"

namespace tcv {
namespace {

void RunCacheView(Env& env, ProgramState& state) {
  ProbeResult probe = CacheProbe(env, state.CachePath, false);
  state.ProbeFailed = probe.Found ? 0 : 1;

  ViewRequest request;
  request.CachePath = state.CachePath;
  request.ProbeFailed = state.ProbeFailed != 0;
  request.ProbeCause = probe.Cause;
  request.VersionText = state.VersionText;
  request.ExecutablePath = ExecutablePath();
  request.UserDataFolder = UserDataFolder();
  FailureLog log(env, FailureLog::PathFor(request.ExecutablePath),
                 Utf16ToUtf8(state.VersionText));
  SystemEffects effects;
  ViewRun(env, effects, log, request);
}

}  // namespace
}  // namespace tcv

int main(int argc, char** argv) {
  using namespace tcv;
  PrepareProcess();
  ProgramState state;
  state.VersionText = MakeVersionText();
  AboutFonts aboutFonts = LoadAboutFonts();

  std::vector<std::u16string> arguments = CommandLineArguments(argc, argv);
  if (arguments.size() == 1) {
    // The viewer runs in its slot folder: a path relative to ours would name
    // another file there. The full path is also the key of its memory.
    state.CachePath = SystemEnv().FullPath(arguments[0]);
    RunCacheView(SystemEnv(), state);
  } else {
    RunAboutWindow(aboutFonts);
  }
  return 0;
}
