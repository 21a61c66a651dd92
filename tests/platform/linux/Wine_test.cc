// Windows programs on Linux, with a stand-in for wine on PATH that records
// how it was called: the seam finds wine on PATH, hands it the program and
// Linux names as their own bytes, and takes Wine's answer as it prints it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/ProgramRunner.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"
#include "platform/posix/wine.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// winepath answers "-w NAME" with "W:" and the name, "-u NAME" with the
// name after its first two characters, and "-w" of a name holding "none"
// with nothing; a program run is recorded with its folder in "called".
constexpr char kFakeWine[] =
    "#!/bin/sh\n"
    "if [ \"$1\" = winepath.exe ]; then\n"
    "  case \"$3\" in *none*) exit 0 ;; esac\n"
    "  if [ \"$2\" = -w ]; then printf 'W:%s\\r\\n' \"$3\"; else printf '%s\\n' \"${3#??}\"; fi\n"
    "  echo 'remarks go elsewhere' >&2\n"
    "  exit 0\n"
    "fi\n"
    "printf '%s|%s|%s\\n' \"$#\" \"$1\" \"$(pwd)\" > \"${0%/*}/called\"\n";

class WineOnPath : public testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", ("/nonexistent-folder::" + Native(bin_.Path())).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  static std::string Native(const std::u16string& path) { return NativePath(path); }

  void InstallWine(const char* script = kFakeWine) {
    std::string wine = Native(bin_.Path(u"wine"));
    WriteBytes(bin_.Path(u"wine"), script);
    chmod(wine.c_str(), 0755);
  }

  Env& env_ = SystemEnv();
  TempFolder bin_;
  TempFolder work_;
  std::string oldPath_;
};

TEST_F(WineOnPath, AWindowsProgramNeedsWineAndFailsWithoutIt) {
  std::unique_ptr<ProgramRunner> runner;
  Status status = env_.RunnerFor("MZ", &runner);
  EXPECT_TRUE(test::FailsWith(ErrorKind::kNotFound, status));
  EXPECT_NE(status.ToString().find("wine"), std::string::npos) << status.ToString();
  // A file named wine that cannot be run is no wine.
  WriteBytes(bin_.Path(u"wine"), kFakeWine);
  EXPECT_FALSE(env_.RunnerFor("MZ\x90", &runner).ok());

  InstallWine();
  ASSERT_TRUE(test::IsOk(env_.RunnerFor("MZ\x90", &runner)));
  EXPECT_TRUE(runner->ThroughWine());
}

TEST_F(WineOnPath, PathsGoToWinepathAsTheirBytesAndComeBackAsPrinted) {
  InstallWine();
  // A name that is not UTF-8 reaches Wine with its own byte.
  std::u16string path = PathFromNative("/maps/Москва \xff.cache");
  std::u16string seen, back;
  std::unique_ptr<ProgramRunner> wine, native;
  ASSERT_TRUE(test::IsOk(env_.RunnerFor("MZ", &wine)));
  ASSERT_TRUE(test::IsOk(env_.RunnerFor("#!", &native)));
  ASSERT_TRUE(test::IsOk(wine->PathSeenBy(path, &seen)));
  EXPECT_EQ(seen, Utf8ToUtf16("W:/maps/Москва \xff.cache"));
  ASSERT_TRUE(test::IsOk(wine->PathFromSeenBy(u"Z:/maps/Москва.cache", &back)));
  EXPECT_EQ(back, u"/maps/Москва.cache");
  EXPECT_TRUE(test::IsOk(native->PathSeenBy(path, &seen)));
  EXPECT_EQ(seen, path);

  Status nothing = wine->PathSeenBy(u"/none", &seen);
  EXPECT_FALSE(nothing.ok());
  EXPECT_EQ(nothing.path(), u"/none");
}

TEST_F(WineOnPath, AWindowsProgramIsStartedThroughWineInItsFolder) {
  InstallWine();
  std::u16string program = work_.Path(u"viewer.exe");
  WriteBytes(program, "MZ and the rest");
  std::unique_ptr<ProgramRunner> wine;
  ASSERT_TRUE(test::IsOk(env_.RunnerFor("MZ", &wine)));
  std::unique_ptr<StartedProgram> started;
  ASSERT_TRUE(test::IsOk(wine->Start(program, work_.Path(), &started)));
  EXPECT_TRUE(started->WaitForExit(10000));
  std::string folder = Native(work_.Path());
  folder.pop_back();
  EXPECT_EQ(ReadBytes(bin_.Path(u"called")), "1|" + Native(program) + "|" + folder + "\n");

  // Without wine the start fails and names it.
  (void)env_.RemoveFile(bin_.Path(u"wine"));
  EXPECT_TRUE(
      test::FailsWith(ErrorKind::kNotFound, wine->Start(program, work_.Path(), nullptr)));
}

// A program's head with a PE header at offset pe and the given machine.
std::string PeHead(uint16_t machine, uint32_t pe = 0x80) {
  std::string head(0x200, '\0');
  head[0] = 'M';
  head[1] = 'Z';
  for (int i = 0; i < 4; ++i) head[0x3C + i] = static_cast<char>(pe >> (8 * i));
  if (uint64_t{pe} + 6 <= head.size()) {
    head.replace(pe, 4, std::string("PE\0\0", 4));
    head[pe + 4] = static_cast<char>(machine & 0xff);
    head[pe + 5] = static_cast<char>(machine >> 8);
  }
  return head;
}

TEST(PeMachine, IsReadFromTheHeaderOrIsUnknown) {
  EXPECT_EQ(PeMachine(PeHead(kMachineI386)), kMachineI386);
  EXPECT_EQ(PeMachine(PeHead(kMachineAmd64)), kMachineAmd64);
  EXPECT_EQ(PeMachine("MZ\x90"), 0) << "too short";
  EXPECT_EQ(PeMachine(PeHead(kMachineI386, 0x1000)), 0) << "header beyond the head";
  EXPECT_EQ(PeMachine(PeHead(kMachineI386, 0xFFFFFFFE)), 0) << "offset past the end";
  std::string notPe = PeHead(kMachineI386);
  notPe[0x80] = 'N';
  EXPECT_EQ(PeMachine(notPe), 0);
}

TEST_F(WineOnPath, AProgramOfAMachineThatThisWineLacksIsRefusedAndSaysWhatIsMissing) {
  TempFolder loaders;
  std::string folder = Native(loaders.Path());
  auto Install = [&](const char16_t* name) {
    WriteBytes(loaders.Path(name), "#!/bin/sh\n");
    chmod(NativePath(loaders.Path(name)).c_str(), 0755);
  };
  // Neither loader: a layout that cannot be told, as before.
  EXPECT_TRUE(test::IsOk(WineCanRun(kMachineI386, folder)));
  Install(u"wine64");
  Status refused = WineCanRun(kMachineI386, folder);
  EXPECT_TRUE(test::FailsWith(ErrorKind::kNotFound, refused));
  EXPECT_NE(refused.ToString().find("32-bit Wine is not installed"), std::string::npos)
      << refused.ToString();
  EXPECT_TRUE(test::IsOk(WineCanRun(kMachineAmd64, folder)));
  EXPECT_TRUE(test::IsOk(WineCanRun(0, folder))) << "an unknown machine is not refused";
  Install(u"wine");
  EXPECT_TRUE(test::IsOk(WineCanRun(kMachineI386, folder)));
  (void)env_.RemoveFile(loaders.Path(u"wine64"));
  EXPECT_TRUE(test::FailsWith(ErrorKind::kNotFound, WineCanRun(kMachineAmd64, folder)));
}

}  // namespace
}  // namespace tcv
