// The process entry: picks the run mode from the argument count, and
// always ends with exit code 0.
#include "about/AboutWindow.h"
#include "app/Version.h"
#include "app/SystemEffects.h"
#include "cache/CacheProbe.h"
#include "files/FailureLog.h"
#include "platform/platform.h"
#include "launch/ViewRun.h"

namespace tcv {
namespace {

void RunCacheView(Env& env, const std::u16string& cachePath, const std::u16string& versionText) {
  ViewRequest request;
  request.CachePath = cachePath;
  request.FirstTile = CacheProbe(env, cachePath, true);
  request.VersionText = versionText;
  request.ExecutablePath = ExecutablePath();
  request.UserDataFolder = UserDataFolder();
  // The log's place is the home's, which the run chooses first.
  FailureLog log(env, u"", Utf16ToUtf8(versionText));
  SystemEffects effects;
  ViewRun(env, effects, log, request);
}

}  // namespace
}  // namespace tcv

int main(int argc, char** argv) {
  using namespace tcv;
  PrepareProcess();
  std::u16string versionText = MakeVersionText();
  AboutFonts aboutFonts = LoadAboutFonts();

  std::vector<std::u16string> arguments = CommandLineArguments(argc, argv);
  if (arguments.size() == 1) {
    // The viewer runs in its slot folder: a path relative to ours would name
    // another file there. The full path is also the key of its memory.
    RunCacheView(SystemEnv(), SystemEnv().FullPath(arguments[0]), versionText);
  } else {
    RunAboutWindow(aboutFonts);
  }
  return 0;
}
