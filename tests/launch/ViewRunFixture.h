// A cache view run beside a fake executable in a real temporary folder, with
// the effects recorded and the file system behind a fault-injecting Env.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/Text.h"
#include "platform/platform.h"
#include "tests/support/FaultInjectionEnv.h"
#include "tests/support/SimulatedError.h"
#include "tests/support/TempFolder.h"
#include "launch/ViewRun.h"

namespace tcv {

using test::ReadBytes;
using test::SystemPath;
using test::TempFolder;
using test::WriteBytes;

inline const std::u16string kCacheErrorTitle = u"Ошибка просмотра кэша";
inline const std::u16string kViewerErrorTitle = u"Ошибка открытия программы Tessra";
inline const std::u16string kBrokenConfig =
    u"Не удается запустить программу Tessra для просмотра кэша, возможно нарушена структура "
    u"файла tessra.xml. Можно закрыть все запущенные копии программы Tessra, удалить папку "
    u"!Tessra и открыть кэш для просмотра снова.";

inline constexpr char kTilesTable[] =
    "PRAGMA page_size=16384;"
    "CREATE TABLE tiles (f1 INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, f2 INTEGER,"
    " f3 INTEGER, f4 INTEGER, f5 INTEGER, f7 INTEGER, f8 INTEGER, f10 DOUBLE, f11 INTEGER,"
    " f12 BLOB);"
    "CREATE UNIQUE INDEX i1 ON tiles (f2, f5, f3, f4);";

// Failures name the message kind they showed, not its number.
inline void PrintTo(MessageKind kind, std::ostream* out) {
  static const char* const kNames[] = {
      "kNone",          "kNoCachePath",      "kEmptyCache", "kMissingCache",
      "kCacheIsFolder", "kCacheUnreadable",  "kFirstTileUnknown", "kNoFreeSlot",
      "kBrokenConfig",  "kWineMissing",      "kCachePathUnseen",  "kViewerFailed",
      "kNoWritableHome", "kUntrustedHome"};
  *out << kNames[static_cast<int>(kind)];
}

struct Message {
  std::u16string Title, Text;
  bool Information;
};

struct Start {
  std::u16string Path, Folder;
};

class Recorder final : public ViewEffects {
 public:
  void ShowMessage(const std::u16string& title, const std::u16string& text,
                   bool information) override {
    Messages.push_back({title, text, information});
    Order.push_back("message");
  }
  Status StartViewer(ProgramRunner&, const std::u16string& path, const std::u16string& folder,
                     std::unique_ptr<StartedProgram>*) override {
    Starts.push_back({path, folder});
    Order.push_back("start");
    return StartFailure;
  }
  Status StartFailure;  // what every start gives; ok unless a test sets it
  std::vector<Message> Messages;
  std::vector<Start> Starts;
  std::vector<std::string> Order;  // "message" and "start", as they came
};

class ViewRunTest : public testing::Test {
 protected:
  // A real tile cache beside the executable; sql runs after the tables exist.
  std::u16string MakeCache(const std::u16string& name, const std::string& sql,
                           const char* schema = kTilesTable) {
    sqlite3* db = nullptr;
    sqlite3_open(folder_.Utf8(name).c_str(), &db);
    std::string script = std::string(schema) + sql;
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return folder_.Path(name);
  }

  // A cache whose first tile is level 9, column 309, row 160, layer 2.
  std::u16string SampleCache(const std::u16string& name = u"Moscow.cache") {
    return MakeCache(name,
                     "INSERT INTO tiles (f2, f3, f4, f5) VALUES (9, 309, 160, 2);"
                     "INSERT INTO tiles (f2, f3, f4, f5) VALUES (10, 618, 321, 2);");
  }

  // As the entry does it: the path, then the start-up probe's verdict.
  ViewOutcome Run(const std::u16string& cachePath, int probeFailed = 0,
                  const Status& probeCause = Status::Ok()) {
    ViewRequest request;
    request.CachePath = cachePath;
    // As the entry probes at start-up, or a probe that found nothing.
    if (probeFailed == 0) request.FirstTile = CacheProbe(SystemEnv(), cachePath, true);
    else request.FirstTile.Cause = probeCause;
    request.VersionText = u"версия 1.0.7";
    request.ExecutablePath = Executable();
    request.UserDataFolder = userData_;
    ViewOutcome outcome = ViewRun(env_, effects_, log_, request);
    env_.EndProcesses();  // the launch's process ends with it
    return outcome;
  }

  int64_t FileSize(const std::u16string& path) { return SystemEnv().FileSize(path); }
  std::unique_ptr<File> Hold(const std::u16string& path, unsigned share = kShareNone) {
    std::unique_ptr<File> file;
    EXPECT_TRUE(
        SystemEnv().OpenFile(path, kAccessRead, FileCreation::kOpenExisting, share, &file).ok());
    return file;
  }
  std::u16string LogPath() const { return folder_.Path(u"TessraCacheView.log"); }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::string log = ReadBytes(SystemPath(LogPath()));
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find("\r\n", at);
      if (end == std::string::npos) end = log.size();
      lines.push_back(log.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

  // The log's lines as a test compares them whole: without the time and
  // version in front or the system's error code behind, the test's folder
  // written "<folder>\".
  std::vector<std::string> LogEntries() const {
    std::vector<std::string> entries;
    std::string folder = Utf16ToUtf8(folder_.Path(u""));
    for (std::string line : LogLines()) {
      size_t version = line.find(" версия 1.0.7 ");
      if (version != std::string::npos) line.erase(0, version + std::string(" версия 1.0.7 ").size());
      size_t code = line.rfind(" (code ");
      if (code != std::string::npos && line.back() == ')') line.erase(code);
      for (size_t at = line.find(folder); at != std::string::npos; at = line.find(folder, at))
        line.replace(at, folder.size(), "<folder>\\");
      entries.push_back(line);
    }
    return entries;
  }

  std::u16string Executable() const { return folder_.Path(u"TessraCacheView.exe"); }
  std::u16string Slot(int n, const std::u16string& root = u"!Tessra") const {
    return folder_.Path(root + u"\\" + NumberToText(n) + u"\\");
  }
  std::string Config(int n) const { return ReadBytes(SystemPath(Slot(n) + u"tessra.xml")); }
  std::u16string ConfigText(int n) const { return Utf8ToUtf16(Config(n)); }
  std::u16string Element(int n, const std::u16string& tag) const {
    std::u16string text = ConfigText(n);
    size_t open = text.find(u"<" + tag + u">");
    size_t close = text.find(u"</" + tag + u">");
    if (open == std::u16string::npos || close == std::u16string::npos) return u"(none)";
    size_t from = open + tag.size() + 2;
    return close < from ? std::u16string() : text.substr(from, close - from);
  }
  void ExpectViewAt(int slot, const char16_t* level, const char16_t* mode, const char16_t* x,
                    const char16_t* y) const {
    EXPECT_EQ(Element(slot, u"Level"), level);
    EXPECT_EQ(Element(slot, u"CurViewMode"), mode);
    EXPECT_EQ(Element(slot, u"CX"), x);
    EXPECT_EQ(Element(slot, u"CY"), y);
  }
  void ExpectStartedIn(int slot) const {
    ASSERT_EQ(effects_.Starts.size(), 1u);
    EXPECT_EQ(effects_.Starts[0].Path, Slot(slot) + u"TessraGPS_multi.exe");
    EXPECT_EQ(effects_.Starts[0].Folder, Slot(slot));
  }

  TempFolder folder_;
  test::FaultInjectionEnv env_{SystemEnv()};
  Recorder effects_;
  std::u16string userData_;  // none unless a test gives one
  FailureLog log_{env_, LogPath(), "версия 1.0.7"};
};

}  // namespace tcv
