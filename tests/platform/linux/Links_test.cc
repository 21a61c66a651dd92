// Links planted where the program writes, on a real Linux file system: no
// operation that may change a file goes through one, and whatever a link
// leads to keeps its bytes, its mode and its listing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

namespace fs = std::filesystem;
using test::FailsWith;
using test::IsOk;

// Untouched() compares the whole file with these bytes, so a truncation, an append or an overwrite
// through a link each shows.
constexpr char kVictimBytes[] = "the victim's own bytes";
// Unlike the modes the program's own calls give: a victim changed to 0600 by a private creation,
// or to 0750 by MakeExecutable, no longer matches 0640. The folder's 0750 likewise differs from
// the 0755 and 0700 that the folder calls produce.
constexpr mode_t kVictimMode = 0640;
constexpr mode_t kVictimFolderMode = 0750;
// Nobody and its group on most systems: an account and a group that are
// not this user's.
constexpr uid_t kOtherAccount = 65534;
constexpr gid_t kOtherGroup = 65534;

// What a planted link leads to: a file, a folder holding one, or a name
// that nothing has yet.
enum class Target { kFile, kFolder, kMissing };
// The loops over cases run through this list, so a new Target must be added here as well as to the
// switches in TargetName and Scene::TargetOf.
constexpr Target kTargets[] = {Target::kFile, Target::kFolder, Target::kMissing};

const char* TargetName(Target target) {
  switch (target) {
    case Target::kFile: return "a link to a file";
    case Target::kFolder: return "a link to a folder";
    case Target::kMissing: return "a link to nothing";
  }
  return "?";
}

// Type and permission bits of the name itself: lstat does not follow a link, so a link fails
// S_ISREG even when it leads to a regular file. On failure the result is 0, which holds no file
// type and so fails both S_ISREG and S_ISDIR.
mode_t ModeOf(const std::string& native) {
  struct stat st;
  return lstat(native.c_str(), &st) == 0 ? st.st_mode : 0;
}

// True only when the name itself is gone. With stat instead of lstat, a link to nothing would
// count as missing while it still stood there. Errors other than ENOENT give false, so a folder
// that cannot be searched is not taken for a missing name.
bool Missing(const std::string& native) {
  struct stat st;
  return lstat(native.c_str(), &st) != 0 && errno == ENOENT;
}

// Reads in pieces of up to 256 bytes until a read fails or gives nothing. A failed read is not
// reported apart: the caller sees it as bytes missing from the result.
std::string ReadAll(File& file) {
  std::string bytes;
  char buffer[256];
  size_t got = 0;
  while (file.Read(buffer, sizeof buffer, &got).ok() && got > 0) bytes.append(buffer, got);
  return bytes;
}

// A temporary folder holding a victim file, a victim folder with a file in
// it, and room for links planted beside them: one for each case, so that
// what one case did to them shows in that case alone.
class Scene {
 public:
  // The umask may take bits from a new file or folder, so chmod sets the exact modes afterwards.
  // The folder gets its final mode only once its file is inside. Failures are reported with EXPECT
  // because the ASSERT macros return from the function, which a constructor does not allow.
  Scene() {
    test::WriteBytes(temp_.Path(u"victim"), kVictimBytes);
    EXPECT_EQ(chmod(Native(u"victim").c_str(), kVictimMode), 0);
    EXPECT_EQ(mkdir(Native(u"victims").c_str(), 0700), 0);
    test::WriteBytes(temp_.Path(u"victims/inside"), "inside");
    EXPECT_EQ(chmod(Native(u"victims").c_str(), kVictimFolderMode), 0);
  }

  std::string Native(const std::u16string& name) const { return temp_.Utf8(name); }
  std::u16string Path(const std::u16string& name) const { return temp_.Path(name); }

  // Nothing in the constructor makes "absent", so a link to it dangles, and Untouched() can tell a
  // creation through that link by the name appearing.
  static const char16_t* TargetOf(Target target) {
    switch (target) {
      case Target::kFile: return u"victim";
      case Target::kFolder: return u"victims";
      case Target::kMissing: return u"absent";
    }
    return u"";
  }

  // The link's path as the program spells it.
  std::u16string Plant(const std::u16string& name, Target target) {
    // The link stores the target's full native path, the text StillLink() later compares. symlink
    // fails with EEXIST on a taken name, so a test that plants several links in one scene gives
    // each its own name.
    EXPECT_EQ(symlink(Native(TargetOf(target)).c_str(), Native(name).c_str()), 0) << errno;
    return Path(name);
  }

  // Checks all three targets whichever one the link led to, and stops at the first difference. The
  // message travels in the AssertionResult, so EXPECT_TRUE prints what changed.
  testing::AssertionResult Untouched() const {
    std::string bytes = test::ReadBytes(Path(u"victim"));
    if (bytes != kVictimBytes) return testing::AssertionFailure() << "victim holds " << bytes;
    mode_t mode = ModeOf(Native(u"victim"));
    // The mask 07777 keeps the setuid, setgid and sticky bits along with the permissions, so one
    // of those being added fails the check too. ModeOf() does not follow links, so a victim
    // replaced by a link fails here as well.
    if (!S_ISREG(mode) || (mode & 07777) != kVictimMode)
      return testing::AssertionFailure() << "victim's mode is " << std::oct << mode;
    mode = ModeOf(Native(u"victims"));
    if (!S_ISDIR(mode) || (mode & 07777) != kVictimFolderMode)
      return testing::AssertionFailure() << "victim folder's mode is " << std::oct << mode;
    std::vector<std::string> names;
    // The iterator throws if the folder cannot be opened; the mode check above has already
    // returned if the folder is gone. It leaves out "." and "..", so the list must equal the
    // single name exactly, and the unspecified order of entries does not matter.
    for (const fs::directory_entry& entry : fs::directory_iterator(Native(u"victims")))
      names.push_back(entry.path().filename().string());
    if (names != std::vector<std::string>{"inside"})
      return testing::AssertionFailure() << "victim folder holds " << names.size() << " names";
    bytes = test::ReadBytes(Path(u"victims/inside"));
    if (bytes != "inside") return testing::AssertionFailure() << "inside holds " << bytes;
    if (!Missing(Native(u"absent")))
      return testing::AssertionFailure() << "the link's missing target was made";
    return testing::AssertionSuccess();
  }

  // Shows that the link was neither replaced nor pointed elsewhere. readlink fails on a name that
  // is not a link, and it adds no terminating zero, so the string is built from the returned size.
  testing::AssertionResult StillLink(const std::u16string& name, Target target) const {
    char buffer[4096];
    ssize_t size = readlink(Native(name).c_str(), buffer, sizeof buffer);
    if (size < 0) return testing::AssertionFailure() << "no longer a link";
    std::string to(buffer, static_cast<size_t>(size));
    if (to != Native(TargetOf(target)))
      return testing::AssertionFailure() << "the link leads to " << to;
    return testing::AssertionSuccess();
  }

 private:
  test::TempFolder temp_;
};

// One way of opening a file and the error it must end in when the name is a link.
struct WritingOpen {
  const char* What;
  unsigned Access;
  FileCreation Creation;
  ErrorKind Result;
};

// Access alone does not decide: opening always, creating always and truncating can make or empty a
// file even when only reading is asked for, so those rows expect a refusal too. The one
// combination left to the next test is reading an existing file, which may follow a link.
const WritingOpen kWritingOpens[] = {
    {"write, open existing", kAccessWrite, FileCreation::kOpenExisting, ErrorKind::kUntrusted},
    {"read and write, open existing", kAccessRead | kAccessWrite, FileCreation::kOpenExisting,
     ErrorKind::kUntrusted},
    {"write, open always", kAccessWrite, FileCreation::kOpenAlways, ErrorKind::kUntrusted},
    {"read, open always", kAccessRead, FileCreation::kOpenAlways, ErrorKind::kUntrusted},
    {"write, create always", kAccessWrite, FileCreation::kCreateAlways, ErrorKind::kUntrusted},
    {"read, create always", kAccessRead, FileCreation::kCreateAlways, ErrorKind::kUntrusted},
    {"write, truncate existing", kAccessWrite, FileCreation::kTruncateExisting,
     ErrorKind::kUntrusted},
    {"read, truncate existing", kAccessRead, FileCreation::kTruncateExisting,
     ErrorKind::kUntrusted},
    // An exclusive creation finds the name taken, whatever the link leads to.
    {"write, create new", kAccessWrite, FileCreation::kCreateNew, ErrorKind::kExists},
    {"read and write, create new", kAccessRead | kAccessWrite, FileCreation::kCreateNew,
     ErrorKind::kExists},
};

TEST(PlantedLink, AnOpenThatMayWriteOrCreateNeverGoesThroughALink) {
  for (const WritingOpen& c : kWritingOpens) {
    for (Target target : kTargets) {
      // A new scene for each of the 10 openings times 3 targets, so damage done by one case cannot
      // fail the next.
      Scene scene;
      std::unique_ptr<File> file;
      Status status = SystemEnv().OpenFile(scene.Plant(u"link", target), c.Access, c.Creation,
                                           kShareRead | kShareWrite | kShareDelete, &file);
      // The error depends on the opening and not on the target: truncating through a link to
      // nothing must give kUntrusted, not the kNotFound that following the link would suggest.
      EXPECT_TRUE(FailsWith(c.Result, status)) << c.What << ", " << TargetName(target);
      EXPECT_EQ(file, nullptr) << c.What << ", " << TargetName(target);
      // Should the open have succeeded against expectation, the file is closed before the victim
      // is read back.
      file.reset();
      EXPECT_TRUE(scene.Untouched()) << c.What << ", " << TargetName(target);
      EXPECT_TRUE(scene.StillLink(u"link", target)) << c.What << ", " << TargetName(target);
    }
  }
}

// A user's cache may be reached through a link.
TEST(PlantedLink, AReadOnlyOpenReadsWhatTheLinkLeadsTo) {
  Env& env = SystemEnv();
  Scene scene;
  std::unique_ptr<File> file;
  ASSERT_TRUE(IsOk(env.OpenFile(scene.Plant(u"cache", Target::kFile), kAccessRead,
                                FileCreation::kOpenExisting, kShareRead, &file)));
  // Following the link is the wanted result here, so the bytes must be the victim's. The ASSERT
  // above guarantees that there is a file to read.
  EXPECT_EQ(ReadAll(*file), kVictimBytes);
  file.reset();
  // The error describes what the link leads to, a folder here and a missing name below, which
  // shows that the link was followed rather than refused.
  EXPECT_TRUE(FailsWith(ErrorKind::kNotRegularFile,
                        env.OpenFile(scene.Plant(u"to-folder", Target::kFolder), kAccessRead,
                                     FileCreation::kOpenExisting, kShareRead, &file)));
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound,
                        env.OpenFile(scene.Plant(u"dangling", Target::kMissing), kAccessRead,
                                     FileCreation::kOpenExisting, kShareRead, &file)));
  EXPECT_TRUE(scene.Untouched());
}

// Unlike the openings above, this call succeeds on a planted link: the name must end as a new
// regular file while the old target stays as it was.
TEST(PlantedLink, APrivateFileTakesTheLinksPlaceAndLeavesItsTargetAlone) {
  for (Target target : kTargets) {
    Scene scene;
    std::u16string path = scene.Plant(u"viewer.~part", target);
    std::unique_ptr<File> file;
    ASSERT_TRUE(IsOk(SystemEnv().CreatePrivateFile(path, &file))) << TargetName(target);
    ASSERT_TRUE(IsOk(file->Write("new", 3))) << TargetName(target);
    file.reset();
    // ModeOf() looks at the name itself, so S_ISREG proves the link is gone. Had the write gone
    // through it, the name would still be a link, and the victim would hold "new" or "absent"
    // would exist.
    mode_t mode = ModeOf(scene.Native(u"viewer.~part"));
    EXPECT_TRUE(S_ISREG(mode)) << TargetName(target) << ": " << std::oct << mode;
    EXPECT_EQ(mode & 07777, 0600u) << TargetName(target);
    EXPECT_EQ(test::ReadBytes(path), "new") << TargetName(target);
    EXPECT_TRUE(scene.Untouched()) << TargetName(target);
  }
}

// Taking a lock creates its file when the name is free, so the link to nothing matters as much as
// the others: following it would make "absent", which Untouched() reports. The wait is 0, and the
// error must be kUntrusted rather than one about a busy lock.
TEST(PlantedLink, ALockFileThatIsALinkIsNeverTaken) {
  for (Target target : kTargets) {
    Scene scene;
    std::unique_ptr<ProcessLock> lock;
    EXPECT_TRUE(FailsWith(ErrorKind::kUntrusted,
                          SystemEnv().LockAcrossProcesses(scene.Plant(u"launch.lock", target), 0,
                                                          &lock)))
        << TargetName(target);
    EXPECT_EQ(lock, nullptr) << TargetName(target);
    lock.reset();
    EXPECT_TRUE(scene.Untouched()) << TargetName(target);
    EXPECT_TRUE(scene.StillLink(u"launch.lock", target)) << TargetName(target);
  }
}

TEST(PlantedLink, MakingALinkRunnableChangesNothingItLeadsTo) {
  Env& env = SystemEnv();
  {
    // The same call on the file itself does change its mode.
    Scene scene;
    // 0640 becomes 0750: owner and group gain the execute bit, while others still have nothing.
    // This shows that the call would alter the victim if it followed a link, so the refusals below
    // mean something. The victim is changed from here on, hence a scene of its own.
    ASSERT_TRUE(IsOk(env.MakeExecutable(scene.Path(u"victim"))));
    EXPECT_EQ(ModeOf(scene.Native(u"victim")) & 07777, 0750u);
  }
  for (Target target : kTargets) {
    Scene scene;
    EXPECT_TRUE(FailsWith(ErrorKind::kUntrusted,
                          env.MakeExecutable(scene.Plant(u"viewer.exe", target))))
        << TargetName(target);
    EXPECT_TRUE(scene.Untouched()) << TargetName(target);
    EXPECT_TRUE(scene.StillLink(u"viewer.exe", target)) << TargetName(target);
  }
}

TEST(PlantedLink, AFolderThatIsALinkIsNeverListed) {
  Env& env = SystemEnv();
  // A final separator would make the system follow the link.
  for (const char16_t* spelling : {u"slot", u"slot\\", u"slot\\\\", u"slot/"}) {
    Scene scene;
    scene.Plant(u"slot", Target::kFolder);
    // Filled beforehand so that the check below can tell a list emptied by the refused call from
    // one that was merely never touched.
    std::vector<std::u16string> names = {u"left over"};
    EXPECT_TRUE(FailsWith(ErrorKind::kUntrusted, env.ListFolder(scene.Path(spelling), &names)))
        << Utf16ToUtf8(spelling);
    EXPECT_TRUE(names.empty()) << Utf16ToUtf8(spelling);
    EXPECT_TRUE(scene.Untouched());
    EXPECT_TRUE(scene.StillLink(u"slot", Target::kFolder));
    // The folder itself lists as usual.
    ASSERT_TRUE(IsOk(env.ListFolder(scene.Path(u"victims\\"), &names)));
    EXPECT_EQ(names, std::vector<std::u16string>{u"inside"});
  }
}

TEST(PlantedLink, RemovingALinkRemovesTheLinkItself) {
  for (Target target : kTargets) {
    Scene scene;
    EXPECT_TRUE(IsOk(SystemEnv().RemoveFile(scene.Plant(u"member", target))))
        << TargetName(target);
    // The check does not follow links, so it also holds for the link to nothing, which would look
    // missing through stat even if it had not been removed.
    EXPECT_TRUE(Missing(scene.Native(u"member"))) << TargetName(target);
    EXPECT_TRUE(scene.Untouched()) << TargetName(target);
  }
}

// A link counts whatever it leads to, even nothing, and a final separator must not turn the answer
// into one about the folder behind it. Real files and folders, a missing name and the empty path
// all answer false.
TEST(PlantedLink, IsLinkAnswersForTheNameItself) {
  Scene scene;
  scene.Plant(u"to-file", Target::kFile);
  scene.Plant(u"to-folder", Target::kFolder);
  scene.Plant(u"dangling", Target::kMissing);
  const struct {
    const char16_t* Name;
    bool Link;
  } cases[] = {
      {u"to-file", true},  {u"to-folder", true}, {u"to-folder\\", true}, {u"dangling", true},
      {u"victim", false},  {u"victims", false},  {u"victims\\", false},  {u"absent", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SystemEnv().IsLink(scene.Path(c.Name)), c.Link) << Utf16ToUtf8(c.Name);
  EXPECT_FALSE(SystemEnv().IsLink(u""));
}

// What ReadFolderSecurity says of a name, made with a mode and an owner.
struct SecurityCase {
  const char* What;
  enum Kind { kFolder, kFile, kLinkToFolder } Made;
  mode_t Mode;  // of the folder or file, or of the folder a link leads to
  // Given away (only root can): to another account, or to a group that is
  // not this user's own, so that its write bit lets others in.
  enum Given { kOwn, kAnotherGroup, kAnotherAccount } To;
  const char16_t* Suffix;  // how the name ends when asked
  bool IsLink;
  bool IsFolder;
  FolderOwner Owner;
  bool OthersMayChange;
};

// OthersMayChange follows the group and other write bits, 0020 and 0002: 0755 has neither, 0775
// has the first and 0757 the second. The sticky bit in 01777 does not lessen it. A link counts as
// changeable even when its folder is 0755, and another account's 0755 folder does not, since
// ownership is reported apart in Owner.
const SecurityCase kSecurityCases[] = {
    {"folder 0755", SecurityCase::kFolder, 0755, SecurityCase::kOwn, u"", false, true,
     FolderOwner::kThisUser, false},
    {"folder 0700, asked with a final separator", SecurityCase::kFolder, 0700,
     SecurityCase::kOwn, u"\\", false, true, FolderOwner::kThisUser, false},
    {"folder 0775 of another group", SecurityCase::kFolder, 0775, SecurityCase::kAnotherGroup, u"",
     false, true, FolderOwner::kThisUser, true},
    {"folder 2775 of another group", SecurityCase::kFolder, 02775, SecurityCase::kAnotherGroup,
     u"", false, true, FolderOwner::kThisUser, true},
    {"folder 0757", SecurityCase::kFolder, 0757, SecurityCase::kOwn, u"", false, true,
     FolderOwner::kThisUser, true},
    {"folder 0777", SecurityCase::kFolder, 0777, SecurityCase::kOwn, u"", false, true,
     FolderOwner::kThisUser, true},
    {"folder 1777", SecurityCase::kFolder, 01777, SecurityCase::kOwn, u"", false, true,
     FolderOwner::kThisUser, true},
    {"link to a folder 0755", SecurityCase::kLinkToFolder, 0755, SecurityCase::kOwn, u"", true,
     false, FolderOwner::kThisUser, true},
    {"link to a folder 0755, asked with a final separator", SecurityCase::kLinkToFolder, 0755,
     SecurityCase::kOwn, u"\\", true, false, FolderOwner::kThisUser, true},
    {"file 0644", SecurityCase::kFile, 0644, SecurityCase::kOwn, u"", false, false,
     FolderOwner::kThisUser, false},
    {"file 0664 of another group", SecurityCase::kFile, 0664, SecurityCase::kAnotherGroup, u"",
     false, false, FolderOwner::kThisUser, true},
    {"another account's folder 0755", SecurityCase::kFolder, 0755, SecurityCase::kAnotherAccount,
     u"", false, true, FolderOwner::kOtherAccount, false},
    {"another account's folder 0777", SecurityCase::kFolder, 0777, SecurityCase::kAnotherAccount,
     u"", false, true, FolderOwner::kOtherAccount, true},
};

TEST(ReadFolderSecurity, ReadsTheNameItselfAndItsWriteBits) {
  for (const SecurityCase& c : kSecurityCases) {
    // Without root the five rows that give something away are passed over without a message,
    // leaving eight to be checked.
    if (c.To != SecurityCase::kOwn && geteuid() != 0) continue;  // only root gives files away
    test::TempFolder temp;
    // Each thing is built under "real" and then either linked from "asked" or renamed to it, so
    // the question is put to the same name in every case.
    std::string real = temp.Utf8(u"real"), asked = temp.Utf8(u"asked");
    if (c.Made == SecurityCase::kFile) {
      test::WriteBytes(temp.Path(u"real"), "file");
    } else {
      ASSERT_EQ(mkdir(real.c_str(), 0700), 0) << c.What;
    }
    if (c.To != SecurityCase::kOwn) {
      // An owner of -1 tells chown to leave the owner alone, so for kAnotherGroup only the group
      // changes.
      uid_t owner = c.To == SecurityCase::kAnotherAccount ? kOtherAccount : static_cast<uid_t>(-1);
      ASSERT_EQ(chown(real.c_str(), owner, kOtherGroup), 0) << c.What;
    }
    // The mode is set last, so neither the umask at creation nor the change of owner decides the
    // bits being tested.
    ASSERT_EQ(chmod(real.c_str(), c.Mode), 0) << c.What;
    if (c.Made == SecurityCase::kLinkToFolder) {
      ASSERT_EQ(symlink(real.c_str(), asked.c_str()), 0) << c.What;
    } else {
      // A rename keeps owner, group and mode, so "asked" is the very folder or file prepared
      // above.
      ASSERT_EQ(rename(real.c_str(), asked.c_str()), 0) << c.What;
    }
    FolderSecurity security;
    ASSERT_TRUE(IsOk(SystemEnv().ReadFolderSecurity(temp.Path(u"asked") + c.Suffix, &security)))
        << c.What;
    EXPECT_EQ(security.IsLink, c.IsLink) << c.What;
    EXPECT_EQ(security.IsFolder, c.IsFolder) << c.What;
    EXPECT_EQ(security.Owner, c.Owner) << c.What;
    EXPECT_EQ(security.OthersMayChange, c.OthersMayChange) << c.What;
    EXPECT_FALSE(security.NoOwners) << c.What;
  }
}

TEST(ReadFolderSecurity, NothingAtTheNameIsNotFound) {
  test::TempFolder temp;
  FolderSecurity security;
  EXPECT_TRUE(FailsWith(ErrorKind::kNotFound,
                        SystemEnv().ReadFolderSecurity(temp.Path(u"absent"), &security)));
}

// Held through another open of the file, as another account's launch would
// hold it: such locks meet between two opens in one process too.
class HeldElsewhere {
 public:
  // A flock lock belongs to one open of the file, so a second open conflicts with it even in the
  // same process. It needs no write access, and LOCK_NB makes a lock already taken show as held()
  // being false instead of blocking the test.
  explicit HeldElsewhere(const std::string& native) : fd_(open(native.c_str(), O_RDONLY)) {
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldElsewhere() {
    // Closing the only descriptor of this open also releases the lock.
    if (fd_ >= 0) close(fd_);
  }
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// The lock is really held by another open, so code that tried to wait for it would use up its 3000
// ms. The refusal must come in under half of that, which shows it rests on the file's owner and
// not on the lock. Even 0666, which lets anyone open the file, changes nothing.
TEST(LockAcrossProcesses, AnotherAccountsLockFileIsRefusedAtOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another account";
  for (mode_t mode : {0600, 0644, 0666}) {
    test::TempFolder temp;
    std::string native = temp.Utf8(u"launch.lock");
    test::WriteBytes(temp.Path(u"launch.lock"), "");
    ASSERT_EQ(chmod(native.c_str(), mode), 0);
    ASSERT_EQ(chown(native.c_str(), kOtherAccount, kOtherGroup), 0);
    HeldElsewhere holder(native);
    ASSERT_TRUE(holder.held());
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<ProcessLock> lock;
    EXPECT_TRUE(FailsWith(ErrorKind::kUntrusted,
                          SystemEnv().LockAcrossProcesses(temp.Path(u"launch.lock"), 3000, &lock)))
        << std::oct << mode;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500))
        << std::oct << mode;
    EXPECT_EQ(lock, nullptr);
    // The refused call must not have taken the file over or altered its mode.
    struct stat st;
    ASSERT_EQ(stat(native.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherAccount);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

class Umask {
 public:
  // umask returns the mask it replaces, which is kept for the destructor. The mask belongs to the
  // whole process, so other threads creating files meanwhile are affected too.
  explicit Umask(mode_t mask) : old_(umask(mask)) {}
  ~Umask() { umask(old_); }

 private:
  mode_t old_;
};

// Only the status is kept: the file closes on return, leaving what the open created for the caller
// to inspect.
Status Open(Env& env, const std::u16string& path, FileCreation creation) {
  std::unique_ptr<File> file;
  return env.OpenFile(path, kAccessWrite, creation, kShareNone, &file);
}

TEST(CreatedModes, AreTheProgramsOwnWhateverTheUmask) {
  using Make = Status (*)(Env&, const std::u16string&);
  // The lambdas capture nothing, so they convert to the plain function pointer Make. File and lock
  // handles made inside them are let go on return; only the mode of what is left behind is
  // checked.
  const struct {
    const char* What;
    Make Create;
    mode_t Mode;
  } made[] = {
      {"a folder", [](Env& env, const std::u16string& p) { return env.CreateOneFolder(p); },
       0755},
      {"a private folder",
       [](Env& env, const std::u16string& p) { return env.CreatePrivateFolder(p); }, 0700},
      {"a new file",
       [](Env& env, const std::u16string& p) { return Open(env, p, FileCreation::kCreateNew); },
       0600},
      {"a file created always",
       [](Env& env, const std::u16string& p) { return Open(env, p, FileCreation::kCreateAlways); },
       0600},
      {"a file opened always",
       [](Env& env, const std::u16string& p) { return Open(env, p, FileCreation::kOpenAlways); },
       0600},
      {"a private file",
       [](Env& env, const std::u16string& p) {
         std::unique_ptr<File> file;
         return env.CreatePrivateFile(p, &file);
       },
       0600},
      {"a lock file",
       [](Env& env, const std::u16string& p) {
         std::unique_ptr<ProcessLock> lock;
         return env.LockAcrossProcesses(p, 0, &lock);
       },
       0600},
  };
  // Loose masks leave a too generous mode visible: a file asked for with 0666 under 0002 would end
  // as 0664, not 0600, and a folder asked for with 0777 as 0775, not 0755.
  for (mode_t mask : {0000, 0002}) {
    test::TempFolder temp;
    // Declared after the folder, so the old mask is back before the folder is removed.
    Umask loose(mask);
    for (const auto& m : made) {
      // The description doubles as the file name, so it must be unique and hold no separator. Each
      // mask has its own folder, which keeps the names free for kCreateNew.
      std::u16string name = Utf8ToUtf16(m.What);
      ASSERT_TRUE(IsOk(m.Create(SystemEnv(), temp.Path(name)))) << m.What;
      mode_t mode = ModeOf(temp.Utf8(name)) & 07777;
      EXPECT_EQ(mode, m.Mode) << m.What << ", umask " << std::oct << mask << ": " << mode;
    }
  }
}

}  // namespace
}  // namespace tcv
