// Sharing modes: which second open of a file is allowed while another open
// holds it. One table serves both targets; run under Wine it is checked
// against the system's own answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "files/Text.h"
#include "platform/platform.h"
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

std::unique_ptr<File> Open(const std::u16string& path, const Mode& mode) {
  return OpenFile(path, mode.access, FileCreation::kOpenExisting, mode.share);
}

TEST(Sharing, TwoOpensInOneProcessFollowTheTable) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"held.txt");
  test::WriteBytes(path, "data");
  for (size_t held = 0; held < kModeCount; ++held) {
    auto holder = Open(path, kModes[held]);
    ASSERT_TRUE(holder) << kModes[held].name;
    for (size_t next = 0; next < kModeCount; ++next) {
      bool expected = kAllowed[held][next] == 'o';
      EXPECT_EQ(expected, Open(path, kModes[next]) != nullptr)
          << "held " << kModes[held].name << ", new " << kModes[next].name;
    }
  }
}

TEST(Sharing, ClosingReleasesTheClaim) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"held.txt");
  test::WriteBytes(path, "data");
  auto holder = OpenFile(path, kAccessRead | kAccessWrite, FileCreation::kOpenExisting, kShareNone);
  ASSERT_TRUE(holder);
  EXPECT_FALSE(Open(path, kModes[11]));
  holder.reset();
  EXPECT_TRUE(Open(path, kModes[11]));
}

TEST(Sharing, RefusedTruncatingOpenLeavesTheContent) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"held.txt");
  test::WriteBytes(path, "keep me");
  auto holder = OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead);
  ASSERT_TRUE(holder);
  EXPECT_FALSE(OpenFile(path, kAccessWrite, FileCreation::kCreateAlways, kShareRead));
  EXPECT_FALSE(OpenFile(path, kAccessWrite, FileCreation::kTruncateExisting, kShareRead));
  holder.reset();
  EXPECT_EQ("keep me", test::ReadBytes(path));
}

TEST(Sharing, OpenFileCannotBeReplacedAndUnsharedOneNotDeleted) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"held.txt"), other = folder.Path(u"new.txt");
  test::WriteBytes(path, "old");
  test::WriteBytes(other, "new");
  {
    auto holder = OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead);
    ASSERT_TRUE(holder);
    EXPECT_FALSE(ReplaceFileWith(other, path));
    EXPECT_FALSE(DeleteFileAt(path));
  }
  EXPECT_EQ("old", test::ReadBytes(path));
  {
    auto sharer = OpenFile(path, kAccessRead, FileCreation::kOpenExisting,
                           kShareRead | kShareWrite | kShareDelete);
    ASSERT_TRUE(sharer);
    EXPECT_FALSE(ReplaceFileWith(other, path));
  }
  EXPECT_TRUE(ReplaceFileWith(other, path));
  EXPECT_EQ("new", test::ReadBytes(path));
  EXPECT_FALSE(test::Exists(other));
}

// Another process holds the file: the holder program reads its orders from
// "hold.txt" in its working folder, opens the file, answers with "ready"
// and keeps the file until "quit" appears.
class OtherProcess {
 public:
  OtherProcess(const test::TempFolder& folder, const std::u16string& path, const Mode& mode)
      : folder_(folder) {
    std::u16string orders = path + u"\n" + NumberToText(mode.access) + u"\n" +
                            NumberToText(mode.share) + u"\n";
    test::WriteBytes(folder.Path(u"hold.txt"), Utf16ToUtf8(orders));
    std::u16string holder = FolderPart(ExecutablePath()) + Utf8ToUtf16(SHARE_HOLDER_NAME);
    started_ = StartProgram(holder, folder.Path());
  }
  ~OtherProcess() {
    test::WriteBytes(folder_.Path(u"quit"), "");
    for (int i = 0; i < 500 && test::Exists(folder_.Path(u"ready")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DeleteFileAt(folder_.Path(u"quit"));
  }
  // The holder's answer: "held" or "refused".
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
      EXPECT_EQ(expected, Open(path, kModes[next]) != nullptr)
          << "held by another process " << kModes[held].name << ", new " << kModes[next].name;
    }
  }
}

TEST(Sharing, AnotherProcessIsRefusedWhileThisOneHolds) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"held.txt");
  test::WriteBytes(path, "data");
  auto holder = OpenFile(path, kAccessRead | kAccessWrite, FileCreation::kOpenExisting, kShareNone);
  ASSERT_TRUE(holder);
  OtherProcess other(folder, path, kModes[1]);
  EXPECT_EQ("refused", other.Answer());
}

}  // namespace
}  // namespace tcv
