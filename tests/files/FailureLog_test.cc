// The failure log: one line per failure, kept below its limit by dropping
// its older half, and never losing the line being written.
#include "files/FailureLog.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/FaultInjectionEnv.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::FaultInjectionEnv;
using test::Operation;

Status Cause() {
  return Status::Error(ErrorKind::kNoSpace, "write", u"C:\\slot\\tessra.xml", 112, "disk full");
}

// Old lines "old 0".."old N" that take the log just past its limit.
std::string FullLog() {
  std::string log;
  for (int n = 0; log.size() <= FailureLog::kLimitBytes; ++n)
    log += "old " + std::to_string(n) + " " + std::string(60, 'x') + "\r\n";
  return log;
}

struct LogCase {
  const char* what;
  bool full;          // the log is past its limit before the line
  bool readFails;     // reading the log back fails once
  bool keepsOldest;   // the first old line is still there
};

class FailureLogTest : public testing::TestWithParam<LogCase> {};

TEST_P(FailureLogTest, TheNewLineIsAlwaysTheLast) {
  const LogCase& c = GetParam();
  test::TempFolder folder;
  std::u16string path = folder.Path(u"TessraCacheView.log");
  if (c.full) test::WriteBytes(test::SystemPath(path), FullLog());
  FaultInjectionEnv env(SystemEnv());
  if (c.readFails) env.Fail(Operation::kRead, u"TessraCacheView.log", ErrorKind::kIo, 1);
  FailureLog(env, path, "1.0.7").Record("deploy slot", Cause());
  std::string log = test::ReadBytes(test::SystemPath(path));
  std::string line =
      " 1.0.7 deploy slot: write: C:\\slot\\tessra.xml: disk full (code 112)\r\n";
  ASSERT_GE(log.size(), line.size()) << c.what;
  EXPECT_EQ(log.substr(log.size() - line.size()), line) << c.what;
  EXPECT_EQ(log.find("old 0 ") == 0, c.keepsOldest) << c.what;
  if (c.full && !c.readFails) EXPECT_LE(log.size(), FailureLog::kLimitBytes) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Logs, FailureLogTest,
    testing::Values(LogCase{"a new log", false, false, false},
                    LogCase{"a full log keeps its newer half", true, false, false},
                    LogCase{"a full log that cannot be read back still takes the line", true,
                            true, true}));

}  // namespace
}  // namespace tcv
