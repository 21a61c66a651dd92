// The process entry: sets up ProgramState, picks the run mode from the
// argument count, and always ends with exit code 0.
#include "about/AboutWindow.h"
#include "app/ProgramState.h"
#include "cache/CacheProbe.h"
#include "files/SettingsFile.h"
#include "platform/platform.h"
#include "viewing/ViewRun.h"

int main(int argc, char** argv) {
  using namespace tcv;
  ProgramState& state = State();
  state = ProgramState();
  state.VersionText = MakeVersionText();
  AboutFonts aboutFonts = LoadAboutFonts();

  std::vector<std::u16string> arguments = CommandLineArguments(argc, argv);
  if (arguments.size() == 1) {
    state.ProbeFailed = 0;
    state.CachePath = arguments[0];
    if (!CacheProbe(false)) state.ProbeFailed = 1;
    ViewRun();
  } else {
    RunAboutWindow(aboutFonts);
  }
  // Releases a settings file that a run left current.
  CloseSettings();
  return 0;
}
