// A stand-in for the Tessra viewer, packed into the default viewer package
// as "TessraGPS_multi.exe". It behaves as the cache viewer expects of the
// real one: while it runs it holds its folder's "tessra.xml" open without
// sharing, so a DeploymentSlot in use is skipped. It records what it was
// started with and which process it is, one line appended to
// "standin-record.txt" in its folder and the same line on standard output,
// and it ends when a file named "quit" appears in its folder, or after a
// minute.
//
// Tests make it behave as real viewers sometimes do with a file
// "standin-behaviour.txt" in the folder that holds the slot root: a line
// "open-after-ms N" makes it open its configuration only after N ms (a first
// start behind a virus scan), "exit N" makes it end at once with status N (a
// viewer that cannot run here).
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/Text.h"
#include "files/WholeFile.h"
#include "platform/platform.h"
#include "tools/standin_viewer/ConfigSummary.h"

namespace {

using namespace tcv;

constexpr auto kLifetime = std::chrono::minutes(1);
// The launch looks at the configuration now and then; on a loaded machine
// a look may stay open for long.
constexpr auto kOpenPatience = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(50);

std::u16string RecordLine(const std::vector<std::u16string>& arguments,
                          const std::u16string& folder, const std::u16string& config) {
  std::u16string line = u"viewer\tprogram=" + ExecutablePath();
  line += u"\targuments=" + NumberToText(static_cast<int64_t>(arguments.size()));
  for (const auto& argument : arguments) line += u"\targument=" + argument;
  line += u"\tfolder=" + folder;
  line += u"\tcache=" + standin::EnabledCache(config);
  for (const char16_t* tag : {u"Level", u"CurViewMode", u"CX", u"CY"})
    line += u"\t" + std::u16string(tag) + u"=" + standin::ElementText(config, tag);
  // Whoever stops us learns from it when we are gone.
  ProcessIdentity process = SystemEnv().CurrentProcess();
  line += u"\tprocess=" + Utf8ToUtf16(std::to_string(process.Id) + " " +
                                      std::to_string(process.StartTime));
  return line;
}

// A stand-in has nobody to tell about a record it could not write; the
// tests that read the record notice.
void AppendLine(Env& env, const std::u16string& path, const std::string& line) {
  std::unique_ptr<File> file;
  if (!env.OpenFile(path, kAccessRead | kAccessWrite, FileCreation::kOpenAlways, kShareRead, &file)
           .ok())
    return;
  int64_t size = 0;
  if (file->Size(&size).ok() && file->Seek(size).ok()) (void)file->Write(line.data(), line.size());
}

struct Behaviour {
  int openAfterMs = 0;
  int exitAtOnce = -1;  // -1: run as usual
};

Behaviour ReadBehaviour(Env& env, const std::u16string& slotFolder) {
  Behaviour behaviour;
  std::string bytes;
  if (!ReadWholeFile(env, slotFolder + u"..\\..\\standin-behaviour.txt", &bytes).ok())
    return behaviour;
  int value = 0;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (std::sscanf(line.c_str(), "open-after-ms %d", &value) == 1) behaviour.openAfterMs = value;
    if (std::sscanf(line.c_str(), "exit %d", &value) == 1) behaviour.exitAtOnce = value;
    at = end + 1;
  }
  return behaviour;
}

void WaitForQuit(Env& env, const std::u16string& quitPath) {
  auto deadline = std::chrono::steady_clock::now() + kLifetime;
  while (env.FileSize(quitPath) < 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(kPollInterval);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::u16string> arguments = CommandLineArguments(argc, argv);
  std::u16string folder = CurrentFolder();
  std::u16string inFolder = folder + u"\\";

  // Held from before the record is written until the end, so whoever sees
  // the record knows the slot is taken.
  Env& env = SystemEnv();
  Behaviour behaviour = ReadBehaviour(env, inFolder);
  if (behaviour.exitAtOnce >= 0) return behaviour.exitAtOnce;
  std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.openAfterMs));
  std::unique_ptr<File> config;
  std::u16string text;
  std::string bytes;
  // The program that started us looks at the configuration now and then to
  // learn when we hold it; a look may meet our open, so it is tried again,
  // as a viewer that found its file busy for a moment would.
  auto deadline = std::chrono::steady_clock::now() + kOpenPatience;
  Status opened;
  while (!(opened = env.OpenFile(inFolder + u"tessra.xml", kAccessRead,
                                 FileCreation::kOpenExisting, kShareNone, &config))
              .ok() &&
         opened.kind() == ErrorKind::kSharingViolation &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (opened.ok() && ReadAll(*config, &bytes).ok()) text = Utf8ToUtf16(bytes);

  std::string line = Utf16ToUtf8(RecordLine(arguments, folder, text)) + "\n";
  AppendLine(env, inFolder + u"standin-record.txt", line);
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);

  WaitForQuit(env, inFolder + u"quit");
  config.reset();
  // Removing "quit" tells whoever asked that the configuration is released.
  // Whoever asked waits for "quit" to vanish; if it cannot be removed they
  // time out, which is what they should see.
  (void)env.RemoveFile(inFolder + u"quit");
  return 0;
}
