// Processes as the seam sees them: a started program's identity and exit
// status, and the launch lock held across processes. The other process is
// the helper program beside this test, ordered through files in its folder.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "files/Text.h"
#include "platform/platform.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

// The helper started in its own folder with the given order files; it
// answers in "ready" and ends, with the status of "exit.txt", at "quit".
class Helper {
 public:
  explicit Helper(const std::string& lockPath = "", int exitCode = 0) {
    if (!lockPath.empty()) test::WriteBytes(folder_.Path(u"lock.txt"), lockPath + "\n");
    test::WriteBytes(folder_.Path(u"exit.txt"), std::to_string(exitCode));
    std::u16string helper = FolderPart(ExecutablePath()) + Utf8ToUtf16(SHARE_HOLDER_NAME);
    started_ = SystemEnv().StartProgram(helper, folder_.Path(), &program_);
  }
  ~Helper() {
    if (program_ && !program_->WaitForExit(0)) Quit();
  }
  const Status& Started() const { return started_; }
  StartedProgram& Program() { return *program_; }
  std::string Answer() const {
    for (int i = 0; started_.ok() && i < 1500; ++i) {
      std::string answer = test::ReadBytes(folder_.Path(u"ready"));
      if (!answer.empty()) return answer;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "no answer";
  }
  bool Quit() {
    test::WriteBytes(folder_.Path(u"quit"), "");
    return program_->WaitForExit(30000);
  }

 private:
  test::TempFolder folder_;
  Status started_;
  std::unique_ptr<StartedProgram> program_;
};

TEST(ProcessIdentity, NamesTheProcessWhileItRunsAndNoLaterOne) {
  Helper helper("", 7);
  ASSERT_TRUE(test::IsOk(helper.Started()));
  ASSERT_EQ(helper.Answer(), "held");
  ProcessIdentity who = helper.Program().Identity();
  EXPECT_NE(who.Id, 0u);
  EXPECT_NE(who.StartTime, 0u);
  EXPECT_TRUE(SystemEnv().ProcessRuns(who));
  // The same id with another start time is a process that reused the id.
  EXPECT_FALSE(SystemEnv().ProcessRuns({who.Id, who.StartTime + 1}));
  EXPECT_FALSE(SystemEnv().ProcessRuns({who.Id, 0}));

  ASSERT_TRUE(helper.Quit());
  EXPECT_EQ(helper.Program().ExitCode(), 7);
  EXPECT_FALSE(SystemEnv().ProcessRuns(who));
}

TEST(ProcessIdentity, ASuccessfulExitIsZero) {
  Helper helper;
  ASSERT_TRUE(test::IsOk(helper.Started()));
  ASSERT_EQ(helper.Answer(), "held");
  ASSERT_TRUE(helper.Quit());
  EXPECT_EQ(helper.Program().ExitCode(), 0);
}

// The slot test counts on it: a running program's own file cannot be opened
// for writing, from the program's start on, and can again once it ended.
TEST(StartedProgram, ItsFileCannotBeOpenedForWritingWhileItRuns) {
  test::TempFolder folder;
  std::u16string copy = folder.Path(Utf8ToUtf16(SHARE_HOLDER_NAME));
  test::WriteBytes(copy, test::ReadBytes(FolderPart(ExecutablePath()) +
                                         Utf8ToUtf16(SHARE_HOLDER_NAME)));
  ASSERT_TRUE(test::IsOk(SystemEnv().MakeExecutable(copy)));
  test::WriteBytes(folder.Path(u"exit.txt"), "0");
  std::unique_ptr<StartedProgram> program;
  ASSERT_TRUE(test::IsOk(SystemEnv().StartProgram(copy, folder.Path(), &program)));
  auto openForWriting = [&] {
    std::unique_ptr<File> file;
    return SystemEnv().OpenFile(copy, kAccessWrite, FileCreation::kOpenExisting,
                                kShareRead | kShareWrite | kShareDelete, &file);
  };
  EXPECT_TRUE(test::FailsWith(ErrorKind::kSharingViolation, openForWriting()));
  for (int i = 0; i < 1500 && test::ReadBytes(folder.Path(u"ready")).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(test::FailsWith(ErrorKind::kSharingViolation, openForWriting()));
  test::WriteBytes(folder.Path(u"quit"), "");
  ASSERT_TRUE(program->WaitForExit(30000));
  EXPECT_TRUE(test::IsOk(openForWriting()));
}

// Launches take turns through a lock on one file: a second taker waits, in
// this process or another, and gets it once the first lets go.
TEST(LaunchLock, ExcludesOtherOpensAndProcessesUntilReleased) {
  test::TempFolder folder;
  std::u16string file = folder.Path(u"launch.lock");
  std::unique_ptr<ProcessLock> first;
  ASSERT_TRUE(test::IsOk(SystemEnv().LockAcrossProcesses(file, 1000, &first)));
  std::unique_ptr<ProcessLock> second;
  Status waited = SystemEnv().LockAcrossProcesses(file, 100, &second);
  EXPECT_TRUE(test::FailsWith(ErrorKind::kSharingViolation, waited));
  {
    Helper other(Utf16ToUtf8(file));
    EXPECT_EQ(other.Answer(), "refused");
  }
  first.reset();
  Helper other(Utf16ToUtf8(file));
  EXPECT_EQ(other.Answer(), "held");
  EXPECT_TRUE(test::FailsWith(ErrorKind::kSharingViolation,
                              SystemEnv().LockAcrossProcesses(file, 100, &second)));
  ASSERT_TRUE(other.Quit());
  EXPECT_TRUE(test::IsOk(SystemEnv().LockAcrossProcesses(file, 1000, &second)));
}

// The lock is the file's, not its path's: another spelling of the same
// folder meets the same lock.
TEST(LaunchLock, AnotherSpellingOfTheFolderTakesTheSameLock) {
  test::TempFolder folder;
  ASSERT_TRUE(test::IsOk(SystemEnv().CreateOneFolder(folder.Path(u"sub"))));
  std::unique_ptr<ProcessLock> first, second;
  ASSERT_TRUE(test::IsOk(SystemEnv().LockAcrossProcesses(folder.Path(u"launch.lock"), 1000, &first)));
  EXPECT_TRUE(test::FailsWith(
      ErrorKind::kSharingViolation,
      SystemEnv().LockAcrossProcesses(folder.Path(u"sub\\..\\launch.lock"), 100, &second)));
}

}  // namespace
}  // namespace tcv
