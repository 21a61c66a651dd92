// Sharing modes: which second open of a file is allowed while another open
// holds it. One table serves both targets; run under Wine it is checked
// against the system's own answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "files/Text.h"
#include "platform/platform.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

struct Mode {
  const char* name;
  unsigned access;
  unsigned share;
};

// Rows and columns in this order.
const Mode kModes[] = {
    {"R/-", kAccessRead, kShareNone},
    {"R/R", kAccessRead, kShareRead},
    {"R/W", kAccessRead, kShareWrite},
    {"R/RW", kAccessRead, kShareRead | kShareWrite},
    {"W/-", kAccessWrite, kShareNone},
    {"W/R", kAccessWrite, kShareRead},
    {"W/W", kAccessWrite, kShareWrite},
    {"W/RW", kAccessWrite, kShareRead | kShareWrite},
    {"RW/-", kAccessRead | kAccessWrite, kShareNone},
    {"RW/R", kAccessRead | kAccessWrite, kShareRead},
    {"RW/W", kAccessRead | kAccessWrite, kShareWrite},
    {"RW/RW", kAccessRead | kAccessWrite, kShareRead | kShareWrite},
};

// Row: the mode that holds the file; column: the new open. 'o' allowed.
const char* const kAllowed[] = {
    // R/- R/R R/W R/RW W/- W/R W/W W/RW RW/- RW/R RW/W RW/RW
    "............",  // R/-
    ".o.o........",  // R/R
    ".....o.o....",  // R/W
    ".o.o.o.o.o.o",  // R/RW
    "............",  // W/-
    "..oo........",  // W/R
    "......oo....",  // W/W
    "..oo..oo..oo",  // W/RW
    "............",  // RW/-
    "...o........",  // RW/R
    ".......o....",  // RW/W
    "...o...o...o",  // RW/RW
};

constexpr size_t kModeCount = sizeof kModes / sizeof kModes[0];

Status Open(const std::u16string& path, const Mode& mode, std::unique_ptr<File>* file) {
  return SystemEnv().OpenFile(path, mode.access, FileCreation::kOpenExisting, mode.share, file);
}

// Opens and at once closes again.
Status TryOpen(const std::u16string& path, const Mode& mode) {
  std::unique_ptr<File> file;
  return Open(path, mode, &file);
}

// A refusal by the table is a sharing violation, nothing else.
::testing::AssertionResult FollowsTheTable(bool allowed, const Status& status) {
  return allowed ? test::IsOk(status) : test::FailsWith(ErrorKind::kSharingViolation, status);
}

TEST(Sharing, TwoOpensInOneProcessFollowTheTable) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"held.txt");
  test::WriteBytes(path, "data");
  for (size_t held = 0; held < kModeCount; ++held) {
    std::unique_ptr<File> holder;
    ASSERT_TRUE(test::IsOk(Open(path, kModes[held], &holder))) << kModes[held].name;
    for (size_t next = 0; next < kModeCount; ++next) {
      bool expected = kAllowed[held][next] == 'o';
      EXPECT_TRUE(FollowsTheTable(expected, TryOpen(path, kModes[next])))
          << "held " << kModes[held].name << ", new " << kModes[next].name;
    }
  }
}

TEST(Sharing, ClosingReleasesTheClaim) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"held.txt");
  test::WriteBytes(path, "data");
  std::unique_ptr<File> holder;
  ASSERT_TRUE(test::IsOk(Open(path, kModes[8], &holder)));
  EXPECT_TRUE(test::FailsWith(ErrorKind::kSharingViolation, TryOpen(path, kModes[11])));
  holder.reset();
  EXPECT_TRUE(test::IsOk(TryOpen(path, kModes[11])));
}

TEST(Sharing, RefusedTruncatingOpenLeavesTheContent) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"held.txt");
  test::WriteBytes(path, "keep me");
  std::unique_ptr<File> holder;
  ASSERT_TRUE(test::IsOk(Open(path, kModes[1], &holder)));
  for (FileCreation creation : {FileCreation::kCreateAlways, FileCreation::kTruncateExisting}) {
    std::unique_ptr<File> file;
    EXPECT_TRUE(test::FailsWith(ErrorKind::kSharingViolation,
                                SystemEnv().OpenFile(path, kAccessWrite, creation, kShareRead,
                                                     &file)))
        << static_cast<int>(creation);
  }
  holder.reset();
  EXPECT_EQ("keep me", test::ReadBytes(path));
}

TEST(Sharing, OpenFileCannotBeReplacedAndUnsharedOneNotDeleted) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"held.txt"), other = folder.Path(u"new.txt");
  test::WriteBytes(path, "old");
  test::WriteBytes(other, "new");
  Env& env = SystemEnv();
  {
    std::unique_ptr<File> holder;
    ASSERT_TRUE(test::IsOk(Open(path, kModes[1], &holder)));
    EXPECT_TRUE(test::FailsAsHeld(env.ReplaceFileWith(other, path)));
    EXPECT_TRUE(test::FailsWith(ErrorKind::kSharingViolation, env.RemoveFile(path)));
  }
  EXPECT_EQ("old", test::ReadBytes(path));
  {
    std::unique_ptr<File> sharer;
    ASSERT_TRUE(test::IsOk(env.OpenFile(path, kAccessRead, FileCreation::kOpenExisting,
                                        kShareRead | kShareWrite | kShareDelete, &sharer)));
    // Windows may call a rename over an open file access denied.
    Status replaced = env.ReplaceFileWith(other, path);
    EXPECT_TRUE(replaced.kind() == ErrorKind::kSharingViolation ||
                replaced.kind() == ErrorKind::kAccessDenied)
        << test::KindName(replaced.kind()) << ": " << replaced.ToString();
  }
  EXPECT_TRUE(test::IsOk(env.ReplaceFileWith(other, path)));
  EXPECT_EQ("new", test::ReadBytes(path));
  EXPECT_FALSE(test::Exists(other));
}

// Another process holds the file: the holder program reads its orders from
// "hold.txt" in its working folder, opens the file, answers in "ready" and
// keeps the file until "quit" appears.
class OtherProcess {
 public:
  OtherProcess(const test::TempFolder& folder, const std::u16string& path, const Mode& mode)
      : folder_(folder) {
    std::u16string orders = path + u"\n" + NumberToText(mode.access) + u"\n" +
                            NumberToText(mode.share) + u"\n";
    test::WriteBytes(folder.Path(u"hold.txt"), Utf16ToUtf8(orders));
    std::u16string holder = FolderPart(ExecutablePath()) + Utf8ToUtf16(SHARE_HOLDER_NAME);
    started_ = SystemEnv().StartProgram(holder, folder.Path()).ok();
  }
  ~OtherProcess() {
    test::WriteBytes(folder_.Path(u"quit"), "");
    for (int i = 0; i < 500 && test::Exists(folder_.Path(u"ready")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    (void)SystemEnv().RemoveFile(folder_.Path(u"quit"));
  }
  // The holder's answer: "held", "refused" for a sharing violation, or
  // "failed: " and the cause of any other failure.
  std::string Answer() const {
    for (int i = 0; started_ && i < 1500; ++i) {
      std::string answer = test::ReadBytes(folder_.Path(u"ready"));
      if (!answer.empty()) return answer;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "no answer";
  }

 private:
  const test::TempFolder& folder_;
  bool started_ = false;
};

TEST(Sharing, AnotherProcessFollowsTheSameTable) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"held.txt");
  test::WriteBytes(path, "data");
  for (size_t held = 0; held < kModeCount; ++held) {
    OtherProcess other(folder, path, kModes[held]);
    ASSERT_EQ("held", other.Answer()) << kModes[held].name;
    for (size_t next = 0; next < kModeCount; ++next) {
      bool expected = kAllowed[held][next] == 'o';
      EXPECT_TRUE(FollowsTheTable(expected, TryOpen(path, kModes[next])))
          << "held by another process " << kModes[held].name << ", new " << kModes[next].name;
    }
  }
}

TEST(Sharing, AnotherProcessIsRefusedWhileThisOneHolds) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"held.txt");
  test::WriteBytes(path, "data");
  std::unique_ptr<File> holder;
  ASSERT_TRUE(test::IsOk(Open(path, kModes[8], &holder)));
  OtherProcess other(folder, path, kModes[1]);
  EXPECT_EQ("refused", other.Answer());
}

}  // namespace
}  // namespace tcv
