// Who may change a folder on Windows, read from its security descriptor;
// private folders and files; what is never followed or waited on.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>

#include "platform/Env.h"
#include "platform/platform.h"
#include "platform/win32/folder_security_win32.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

// Returns an empty text when the conversion fails. The system allocates the text, so it is copied
// into the result before LocalFree releases it.
std::u16string SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::u16string result = FromWide(text);
  LocalFree(text);
  return result;
}

// "ME" in the text stands for this process's account.
std::u16string WithThisUser(std::u16string sddl) {
  // The account differs from machine to machine, so its SID can't be written into the cases and is
  // filled in at run time.
  std::u16string me = SidText(ProcessUserSid());
  // The search goes on from where the SID was just put in. SID text such as "S-1-5-21-..." holds
  // no "ME", so a replacement is not found again and the loop ends. "O:ME" becomes "O:" followed
  // by the SID.
  for (size_t at = sddl.find(u"ME"); at != std::u16string::npos; at = sddl.find(u"ME", at))
    sddl.replace(at, 2, me);
  return sddl;
}

// A security descriptor made from its text form, freed with it.
class Descriptor {
 public:
  // A text that can't be parsed leaves a null descriptor, and valid() reports it. Tests must check
  // valid() before they use Dacl(), because a null list would mean "no list" to the code under
  // test and not "bad text".
  explicit Descriptor(const std::u16string& sddl) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            Wide(WithThisUser(sddl)), SDDL_REVISION_1, &descriptor_, nullptr))
      descriptor_ = nullptr;
  }
  // LocalFree matches the allocation made by the conversion call, and it accepts null, so a failed
  // construction needs no special case.
  ~Descriptor() { LocalFree(descriptor_); }
  // A copy would free the same block a second time.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool valid() const { return descriptor_ != nullptr; }
  // The list points into the descriptor, so it must not outlive this object. The result is null
  // when the text had no "D:" part; "D:" alone gives a list with no entries, which means something
  // quite different.
  PACL Dacl() const {
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted);
    return dacl;
  }
  // Points into the descriptor as Dacl() does, and is null when the text names no owner.
  PSID Owner() const {
    BOOL defaulted = FALSE;
    PSID owner = nullptr;
    GetSecurityDescriptorOwner(descriptor_, &owner, &defaulted);
    return owner;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// One access list in text form and the answer expected for it. The text may hold "ME", which
// Descriptor replaces before parsing.
struct AccessListCase {
  const char* what;
  const char16_t* sddl;
  bool othersMayChange;
};

// The lists are judged in memory, with no folder made. Some rows differ in one detail to pin down
// one rule: the same mask for the same group counts when the flags are OICI and not when they are
// OICIIO, because an inherit-only entry applies to what is made inside and not to the folder
// itself.
TEST(OthersMayChange, ReadsTheEntriesThatApplyToTheFolderItself) {
  const AccessListCase cases[] = {
      {"this user alone", u"D:(A;OICI;FA;;;ME)", false},
      {"the system and the administrators", u"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false},
      {"TrustedInstaller",
       u"D:(A;OICI;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)", false},
      {"authenticated users may modify", u"D:(A;OICI;FA;;;ME)(A;OICI;0x1301bf;;;AU)", true},
      {"the same, inherit-only", u"D:(A;OICI;FA;;;ME)(A;OICIIO;0x1301bf;;;AU)", false},
      {"everyone may read and list", u"D:(A;OICI;FA;;;ME)(A;OICI;0x1200a9;;;WD)", false},
      {"users may add files", u"D:(A;;FA;;;ME)(A;;0x2;;;BU)", true},
      {"users may add folders", u"D:(A;;0x4;;;BU)", true},
      {"users may delete entries", u"D:(A;;0x40;;;BU)", true},
      {"creator owner, inherit-only", u"D:(A;OICIIO;GA;;;CO)(A;OICI;FA;;;ME)", false},
      {"another account may rewrite the list", u"D:(A;;0x40000;;;S-1-5-21-1-2-3-1001)", true},
      {"another account may take ownership", u"D:(A;;0x80000;;;S-1-5-21-1-2-3-1001)", true},
      {"everyone, generic all", u"D:(A;;GA;;;WD)", true},
      {"a denial only", u"D:(D;OICI;FA;;;WD)", false},
      // A denial ahead of the allowing entry is not relied on.
      {"a denial before an allowing entry", u"D:(D;;FA;;;WD)(A;;FA;;;WD)", true},
      // What Wine gives a folder with mode 0777 or 1777.
      {"Wine's world-writable folder",
       u"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;ME)(A;OICI;0x1301ff;;;WD)", true},
  };
  for (const AccessListCase& c : cases) {
    // Names the row in a failure message, since the rows share the same lines of code.
    SCOPED_TRACE(c.what);
    Descriptor descriptor(c.sddl);
    // An assertion leaves the whole test, so the rows after a malformed text are not run. Without
    // it the null list would be answered with true, and rows that expect true would pass for the
    // wrong reason.
    ASSERT_TRUE(descriptor.valid());
    EXPECT_EQ(c.othersMayChange, OthersMayChange(descriptor.Dacl(), ProcessUserSid()));
  }
}

// Made by hand: Wine reads "D:NO_ACCESS_CONTROL" as an empty list.
TEST(OthersMayChange, NoListLetsEveryoneAnEmptyOneNobody) {
  // Windows grants full access to an object without a list, and none to others through a list
  // without entries. The two must therefore give opposite answers.
  EXPECT_TRUE(OthersMayChange(nullptr, ProcessUserSid()));
  Descriptor descriptor(u"D:");
  ASSERT_TRUE(descriptor.valid());
  // Shows that the parsed text really gave an empty list. A null pointer here would repeat the
  // check above instead of testing the other case.
  ASSERT_NE(nullptr, descriptor.Dacl());
  EXPECT_FALSE(OthersMayChange(descriptor.Dacl(), ProcessUserSid()));
}

// Windows' own accounts and groups count as one kind, so a folder owned by the administrators or
// TrustedInstaller is told apart from one owned by a plain group such as Users.
TEST(OwnerKind, TellsThisUserTheSystemAndOthers) {
  const struct {
    const char* what;
    const char16_t* sddl;
    FolderOwner owner;
  } cases[] = {
      {"this user", u"O:ME", FolderOwner::kThisUser},
      {"SYSTEM", u"O:SY", FolderOwner::kSystem},
      {"Administrators", u"O:BA", FolderOwner::kSystem},
      {"TrustedInstaller", u"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
       FolderOwner::kSystem},
      {"Users", u"O:BU", FolderOwner::kOtherAccount},
      // What Wine gives a folder of another Unix account.
      {"Anonymous", u"O:AN", FolderOwner::kOtherAccount},
      {"another user", u"O:S-1-5-21-1-2-3-1001", FolderOwner::kOtherAccount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Descriptor descriptor(c.sddl);
    ASSERT_TRUE(descriptor.valid());
    EXPECT_EQ(c.owner, OwnerKind(descriptor.Owner(), ProcessUserSid()));
  }
}

// A failed read is reported but does not stop the caller, which then goes on with whatever the
// structure holds.
FolderSecurity SecurityOf(const std::u16string& path) {
  FolderSecurity security;
  EXPECT_TRUE(test::IsOk(SystemEnv().ReadFolderSecurity(path, &security)));
  return security;
}

// Replaces the access list and leaves the owner alone, since DACL_SECURITY_INFORMATION is the one
// part named. An assertion that fails here returns from this helper and not from the test that
// called it.
void SetAccessList(const std::u16string& path, const std::u16string& sddl) {
  Descriptor descriptor(sddl);
  ASSERT_TRUE(descriptor.valid());
  // The API takes a pointer to non-const text, so it is given a copy of its own.
  std::u16string name = path;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            SetNamedSecurityInfoW(reinterpret_cast<LPWSTR>(name.data()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  descriptor.Dacl(), nullptr));
}

// True when every allowing entry of the access list at path is for this
// user, SYSTEM or the administrators, whatever it allows.
bool OnlyThisUserAndTheSystemAreAllowed(const std::u16string& path) {
  // The list points into the descriptor the system allocates, so the descriptor alone is freed,
  // and not before the loop is done with the entries.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(Wide(path), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  // A missing list lets everyone in, so it counts as false. A list without entries leaves the loop
  // unentered and gives true.
  bool only = dacl != nullptr;
  // The loop stops at the first entry for somebody else.
  for (DWORD i = 0; only && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    GetAce(dacl, i, &ace);
    // Entries of other types, such as denials, give nobody access and are passed over. The cast
    // below also depends on this, because it fits the layout of a plain allowing entry.
    if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    // SidStart is the first part of a SID stored inside the entry, so its address serves as the
    // PSID.
    std::u16string who = SidText(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart);
    only = who == SidText(ProcessUserSid()) || who == u"S-1-5-18" || who == u"S-1-5-32-544";
  }
  LocalFree(descriptor);
  return only;
}

// Must return void for the assertion to compile. As in SetAccessList, a failure ends this helper
// and not the test.
void WriteThrough(File& file, const std::string& bytes) {
  ASSERT_TRUE(test::IsOk(file.Write(bytes.data(), bytes.size())));
}

// Another opener of the file, as a process that kept it open would be.
HANDLE OpenHolder(const std::u16string& path, DWORD share) {
  // The share argument says what others may do with the file while this handle is open. Leaving
  // out FILE_SHARE_DELETE is what makes a removal fail. The caller owns the handle and wraps it in
  // Handle, which also tells whether the open worked.
  return CreateFileW(Wide(path), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Goes back to the start first, so the same handle can be read again. It reads at most 64 bytes,
// enough for the short contents used here, and a failure gives a text that matches none of them.
std::string ReadFromStart(HANDLE handle) {
  SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
  char buffer[64];
  DWORD got = 0;
  if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) return "(read failed)";
  return std::string(buffer, got);
}

TEST(ReadFolderSecurity, AFolderThisUserMadeIsTrusted) {
  test::TempFolder folder;
  ASSERT_TRUE(test::IsOk(SystemEnv().CreateOneFolder(folder.Path(u"plain"))));
  // A trailing separator must not change the answer.
  for (const std::u16string& path : {folder.Path(u"plain"), folder.Path(u"plain\\")}) {
    FolderSecurity security = SecurityOf(path);
    EXPECT_TRUE(security.IsFolder);
    EXPECT_FALSE(security.IsLink);
    // An elevated administrator's folders belong to the administrators.
    EXPECT_NE(FolderOwner::kOtherAccount, security.Owner);
    EXPECT_FALSE(security.OthersMayChange);
    EXPECT_FALSE(security.NoOwners);
  }
}

// An ordinary file is a successful read with IsFolder false, not an error. A missing name fails
// with kNotFound, whether the last part of the path is missing or an earlier one.
TEST(ReadFolderSecurity, TellsFilesAndMissingPaths) {
  test::TempFolder folder;
  test::WriteBytes(folder.Path(u"file"), "x");
  FolderSecurity security = SecurityOf(folder.Path(u"file"));
  EXPECT_FALSE(security.IsFolder);
  EXPECT_FALSE(security.IsLink);
  EXPECT_TRUE(test::FailsWith(ErrorKind::kNotFound,
                              SystemEnv().ReadFolderSecurity(folder.Path(u"missing"), &security)));
  EXPECT_TRUE(test::FailsWith(
      ErrorKind::kNotFound, SystemEnv().ReadFolderSecurity(folder.Path(u"missing\\x"), &security)));
}

TEST(ReadFolderSecurity, SeesAnEntryThatLetsEveryoneChangeTheFolder) {
  test::TempFolder folder;
  std::u16string open = folder.Path(u"open");
  ASSERT_TRUE(test::IsOk(SystemEnv().CreateOneFolder(open)));
  // The entry is added after the folder is made, so the answer has to come from the list as it is
  // now. The owner is not touched, which the last check confirms.
  SetAccessList(open, u"D:(A;OICI;FA;;;ME)(A;OICI;0x1301bf;;;WD)");
  FolderSecurity security = SecurityOf(open);
  EXPECT_TRUE(security.OthersMayChange);
  EXPECT_NE(FolderOwner::kOtherAccount, security.Owner);
}

TEST(CreatePrivateFolder, GivesAFolderOfThisUserThatNoOtherMayChange) {
  test::TempFolder folder;
  std::u16string mine = folder.Path(u"mine");
  ASSERT_TRUE(test::IsOk(SystemEnv().CreatePrivateFolder(mine)));
  FolderSecurity security = SecurityOf(mine);
  EXPECT_TRUE(security.IsFolder);
  // Stricter than for a plain folder, where the administrators may be the owner: a private folder
  // must belong to this user's own account even when the process is elevated.
  EXPECT_EQ(FolderOwner::kThisUser, security.Owner);
  EXPECT_FALSE(security.OthersMayChange);
  // OthersMayChange says nothing of reading. This goes further and finds any allowing entry for
  // another account, even one that only lets it list the folder.
  EXPECT_TRUE(OnlyThisUserAndTheSystemAreAllowed(mine));
  // What is made inside inherits the list.
  ASSERT_TRUE(test::IsOk(SystemEnv().CreateOneFolder(mine + u"\\inner")));
  // The inner folder is made with the plain CreateOneFolder, so nothing but inheritance from the
  // private folder can account for its list.
  EXPECT_FALSE(SecurityOf(mine + u"\\inner").OthersMayChange);
}

TEST(CreatePrivateFolder, FailsAsCreateOneFolderDoes) {
  using Create = Status (Env::*)(const std::u16string&);
  // Runs the same checks through a pointer to member, so that callers can change from one call to
  // the other without handling new errors.
  for (Create create : {&Env::CreateOneFolder, &Env::CreatePrivateFolder}) {
    test::TempFolder folder;
    Env& env = SystemEnv();
    EXPECT_TRUE(test::IsOk((env.*create)(folder.Path(u"trailing\\"))));
    // FileSize answers -2 for a folder, so this shows that the name without its separator now is
    // one. The next check then makes the same folder again and expects kExists.
    EXPECT_EQ(-2, env.FileSize(folder.Path(u"trailing")));
    EXPECT_TRUE(test::FailsWith(ErrorKind::kExists, (env.*create)(folder.Path(u"trailing"))));
    test::WriteBytes(folder.Path(u"file"), "x");
    // A file that holds the name gives kExists too, just as a folder does.
    EXPECT_TRUE(test::FailsWith(ErrorKind::kExists, (env.*create)(folder.Path(u"file"))));
    EXPECT_TRUE(
        test::FailsWith(ErrorKind::kNotFound, (env.*create)(folder.Path(u"missing\\sub"))));
    EXPECT_FALSE((env.*create)(u"").ok());
  }
}

TEST(IsLink, FalseForFilesFoldersAndMissingPaths) {
  test::TempFolder folder;
  test::WriteBytes(folder.Path(u"file"), "x");
  for (const char16_t* name : {u"file", u"", u"missing"})
    EXPECT_FALSE(SystemEnv().IsLink(folder.Path(name)));
  EXPECT_FALSE(SystemEnv().IsLink(u""));
}

TEST(CreatePrivateFile, ReplacesALeftoverFile) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"part");
  // The leftover is longer than the new contents, so a file that was overwritten without being cut
  // short would show its old tail after "new".
  test::WriteBytes(path, "a longer leftover of a process that died");
  std::unique_ptr<File> file;
  ASSERT_TRUE(test::IsOk(SystemEnv().CreatePrivateFile(path, &file)));
  WriteThrough(*file, "new");
  // Closes the file before its contents are read back by name.
  file.reset();
  EXPECT_EQ("new", test::ReadBytes(path));
}

// A name planted as a second name of someone else's file.
TEST(CreatePrivateFile, NeverWritesThroughAHardLink) {
  test::TempFolder folder;
  std::u16string theirs = folder.Path(u"theirs");
  std::u16string part = folder.Path(u"part");
  test::WriteBytes(theirs, "theirs");
  // Both names now lead to one file. Emptying or writing it under the name "part" would change
  // "theirs" as well, so the call has to drop the name and make a new file.
  ASSERT_TRUE(CreateHardLinkW(Wide(part), Wide(theirs), nullptr));
  std::unique_ptr<File> file;
  ASSERT_TRUE(test::IsOk(SystemEnv().CreatePrivateFile(part, &file)));
  WriteThrough(*file, "ours");
  file.reset();
  EXPECT_EQ("theirs", test::ReadBytes(theirs));
  EXPECT_EQ("ours", test::ReadBytes(part));
}

TEST(CreatePrivateFile, NeverWritesIntoAFileThatKeepsTheName) {
  test::TempFolder folder;
  std::u16string path = folder.Path(u"part");
  test::WriteBytes(path, "theirs");
  {
    // This holder shares reading and writing but not deletion, so the old file can't be removed
    // and the call has to fail. Falling back to opening the file for writing would be allowed by
    // the sharing and would spoil its contents.
    Handle held(OpenHolder(path, FILE_SHARE_READ | FILE_SHARE_WRITE));
    ASSERT_TRUE(held.valid());
    std::unique_ptr<File> file;
    EXPECT_TRUE(test::FailsWith(ErrorKind::kSharingViolation,
                                SystemEnv().CreatePrivateFile(path, &file)));
    // Read through the holder's own handle, which stays on the old file whatever happens to the
    // name. The block then closes it, so that the second holder is the only one left.
    EXPECT_EQ("theirs", ReadFromStart(held.get()));
  }
  // An open that lets the file be deleted keeps its name until it closes
  // (Wine; Windows without immediate deletes): the name is still taken
  // when the new file is made.
  Handle held(OpenHolder(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
  ASSERT_TRUE(held.valid());
  std::unique_ptr<File> file;
  Status status = SystemEnv().CreatePrivateFile(path, &file);
  // Both outcomes are right, depending on whether the system frees the name at once. What counts
  // is the last check: the old file, seen through its open handle, keeps its contents either way.
  if (status.ok())
    WriteThrough(*file, "ours");
  else
    EXPECT_TRUE(status.kind() == ErrorKind::kExists || status.kind() == ErrorKind::kAccessDenied)
        << status.ToString();
  file.reset();
  EXPECT_EQ("theirs", ReadFromStart(held.get()));
}

// Joins the three checks a private file or folder has to pass: the owner, nobody else able to
// change it, and no allowing entry for another account.
void ExpectThisUsersAlone(const std::u16string& path) {
  FolderSecurity security = SecurityOf(path);
  EXPECT_EQ(FolderOwner::kThisUser, security.Owner);
  EXPECT_FALSE(security.OthersMayChange);
  EXPECT_TRUE(OnlyThisUserAndTheSystemAreAllowed(path));
}

TEST(CreatedFiles, AreThisUsersAlone) {
  test::TempFolder folder;
  Env& env = SystemEnv();
  // Even in a folder whose list everything made inside would inherit.
  SetAccessList(folder.Path(), u"D:(A;OICI;FA;;;ME)(A;OICI;0x1301bf;;;WD)");
  std::unique_ptr<File> file;
  // The folder's list would hand its entry for everyone to a new file, so the checks pass only if
  // the file is given a list of its own when it is made.
  ASSERT_TRUE(test::IsOk(env.CreatePrivateFile(folder.Path(u"private"), &file)));
  file.reset();
  ExpectThisUsersAlone(folder.Path(u"private"));
  // These three ways of opening can make a file that is not there yet. Each round starts without
  // the file, because the round before removed it; otherwise kCreateNew would fail and the other
  // two would meet an old file.
  for (FileCreation creation : {FileCreation::kOpenAlways, FileCreation::kCreateAlways,
                                FileCreation::kCreateNew}) {
    SCOPED_TRACE(static_cast<int>(creation));
    std::u16string path = folder.Path(u"opened");
    ASSERT_TRUE(test::IsOk(env.OpenFile(path, kAccessWrite, creation, kShareNone, &file)));
    // The file was opened with kShareNone, so it must be closed before RemoveFile can delete it.
    file.reset();
    ExpectThisUsersAlone(path);
    ASSERT_TRUE(test::IsOk(env.RemoveFile(path)));
  }
}

// Tries the open itself, because the attributes don't tell what this account may do. Opening a
// folder this way is refused with the same error, so both paths of the test below can pass. An
// open that works is closed again by Handle.
bool RefusesWriting(const std::u16string& path) {
  Handle handle(CreateFileW(Wide(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  return !handle.valid() && GetLastError() == ERROR_ACCESS_DENIED;
}

// A refusal that waiting can't cure must be told apart from a lock held by another process. The
// long wait allowed, 60000, would hold the test up if the two were confused.
TEST(LockAcrossProcesses, ALockThisUserCannotOpenForWritingIsNotWaitedOn) {
  test::TempFolder folder;
  std::u16string readOnly = folder.Path(u"read-only.lock");
  test::WriteBytes(readOnly, "");
  ASSERT_TRUE(SetFileAttributesW(Wide(readOnly), FILE_ATTRIBUTE_READONLY));
  std::u16string aFolder = folder.Path(u"folder.lock");
  ASSERT_TRUE(test::IsOk(SystemEnv().CreateOneFolder(aFolder)));
  // Wine lets root write a read-only file.
  for (const std::u16string& path : {readOnly, aFolder}) {
    if (!RefusesWriting(path)) continue;
    std::unique_ptr<ProcessLock> lock;
    EXPECT_TRUE(test::FailsWith(ErrorKind::kUntrusted,
                                SystemEnv().LockAcrossProcesses(path, 60000, &lock)));
  }
  // Windows does not delete a read-only file, so the attribute is taken off before the temporary
  // folder is cleaned up.
  SetFileAttributesW(Wide(readOnly), FILE_ATTRIBUTE_NORMAL);
}

// Reads the attributes of the name itself, not of what it leads to. The failure value has all bits
// set, so without the first test a missing path would look like a link.
bool IsReparsePoint(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Wine 8 makes no links for a Windows program (CreateSymbolicLinkW says it
// did and leaves nothing) and removes what a link leads to instead of the
// link, but it starts the programs of the system it runs on: there the
// system's own ln and rm make and remove a link.
constexpr wchar_t kUnixPrograms[] = L"Z:\\bin\\";

bool HasUnixPrograms() {
  return GetFileAttributesW((std::wstring(kUnixPrograms) + L"ln").c_str()) !=
         INVALID_FILE_ATTRIBUTES;
}

// Runs a Unix program in folder; Wine does not let a Windows program wait
// for it, so the caller waits for its effect.
void RunUnixProgram(const std::u16string& folder, const std::u16string& program,
                    const std::u16string& arguments, bool (*done)(const std::u16string&),
                    const std::u16string& path) {
  // The first word is the name the program sees for itself; the file that is started is given
  // separately, by its Windows path.
  std::u16string command = u"/bin/" + program + u" " + arguments;
  std::u16string file = FromWide(kUnixPrograms) + program;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
  // literal. The program starts in folder, which lets the arguments use bare names.
  if (!CreateProcessW(Wide(file), reinterpret_cast<LPWSTR>(command.data()), nullptr, nullptr,
                      FALSE, 0, nullptr, Wide(folder), &startup, &process))
    return;
  // The handles are no use for waiting here, so they are closed at once.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Looks for the effect every 10 ms and gives up after 10000 ms without reporting it. The caller
  // has to look for itself whether the work was done.
  for (int waited = 0; waited < 10000 && !done(path); waited += 10) Sleep(10);
}

// Since the attributes are those of the name itself, a link counts as existing even when its
// target does not.
bool Exists(const std::u16string& path) {
  return GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES;
}

// The condition to wait for after rm, in the form RunUnixProgram takes.
bool Missing(const std::u16string& path) { return !Exists(path); }

// A link made for a test and removed, never what it leads to, before the
// test's folder is.
class TestLink {
 public:
  // Declare it after the TempFolder it works in: locals are destroyed in reverse order, so the
  // link goes before the folder is cleaned up. Folder must end in a separator, because the names
  // are simply appended to it.
  TestLink(const std::u16string& folder, const std::u16string& name,
           const std::u16string& target, DWORD kind)
      : folder_(folder), name_(name), kind_(kind) {
    CreateSymbolicLinkW(Wide(folder + name), Wide(folder + target),
                        kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    // Goes by what is on the disk, since the result of CreateSymbolicLinkW can't be relied on.
    // Without ln there is nothing more to try, and shown() will be false.
    if (Exists(folder + name) || !HasUnixPrograms()) return;
    // Set before ln runs, so that the destructor uses rm even if the link turned up only after the
    // wait had ended.
    byUnix_ = true;
    RunUnixProgram(folder, u"ln", u"-s " + target + u" " + name, Exists, folder + name);
  }
  // Windows removes a folder link with RemoveDirectoryW and a file link with DeleteFileW, so the
  // kind given at construction picks the call.
  ~TestLink() {
    if (byUnix_)
      RunUnixProgram(folder_, u"rm", u"-f " + name_, Missing, folder_ + name_);
    else if (kind_ == SYMBOLIC_LINK_FLAG_DIRECTORY)
      RemoveDirectoryW(Wide(folder_ + name_));
    else
      DeleteFileW(Wide(folder_ + name_));
  }
  // A copy would try to remove the link a second time.
  TestLink(const TestLink&) = delete;
  TestLink& operator=(const TestLink&) = delete;

  // False where this system made none that it shows as a link: Windows
  // without the right to make links; Wine for a link to a file.
  bool shown() const { return IsReparsePoint(folder_ + name_); }

 private:
  std::u16string folder_;
  std::u16string name_;
  // 0 for a link to a file, SYMBOLIC_LINK_FLAG_DIRECTORY for one to a folder.
  DWORD kind_;
  bool byUnix_ = false;
};

TEST(Links, AFileLinkIsReadThroughButNeverWrittenThroughOrLockedOn) {
  test::TempFolder folder;
  std::u16string target = folder.Path(u"target");
  std::u16string link = folder.Path(u"link");
  test::WriteBytes(target, "theirs");
  TestLink made(folder.Path(), u"link", u"target", 0);
  // The skip returns from the test, and the destructor still clears away whatever was made.
  if (!made.shown()) GTEST_SKIP() << "this system shows no link to a file";
  Env& env = SystemEnv();
  EXPECT_TRUE(env.IsLink(link));
  EXPECT_TRUE(SecurityOf(link).IsLink);
  std::unique_ptr<File> file;
  // Opening for reading may follow the link. The loop below shows that asking for write access is
  // what gets it refused, whichever way the file is to be opened.
  EXPECT_TRUE(test::IsOk(
      env.OpenFile(link, kAccessRead, FileCreation::kOpenExisting, kShareRead, &file)));
  for (FileCreation creation : {FileCreation::kOpenExisting, FileCreation::kOpenAlways,
                                FileCreation::kCreateAlways, FileCreation::kTruncateExisting})
    EXPECT_TRUE(test::FailsWith(ErrorKind::kUntrusted,
                                env.OpenFile(link, kAccessWrite, creation, kShareNone, &file)));
  std::unique_ptr<ProcessLock> lock;
  EXPECT_TRUE(test::FailsWith(ErrorKind::kUntrusted, env.LockAcrossProcesses(link, 100, &lock)));
  // The link itself is replaced, never what it leads to.
  ASSERT_TRUE(test::IsOk(env.CreatePrivateFile(link, &file)));
  WriteThrough(*file, "ours");
  file.reset();
  // The name now belongs to an ordinary file holding "ours". The destructor of TestLink still
  // clears it, because deleting a file link and deleting a file are the same call.
  EXPECT_FALSE(env.IsLink(link));
  EXPECT_EQ("theirs", test::ReadBytes(target));
}

TEST(Links, AFolderLinkIsALinkAndNothingIsMadeThroughIt) {
  test::TempFolder folder;
  Env& env = SystemEnv();
  ASSERT_TRUE(test::IsOk(env.CreateOneFolder(folder.Path(u"target"))));
  TestLink made(folder.Path(), u"link", u"target", SYMBOLIC_LINK_FLAG_DIRECTORY);
  if (!made.shown()) GTEST_SKIP() << "this system shows no link to a folder";
  // With a trailing separator Windows would normally resolve the name to the folder behind it, so
  // this form has to be shown to report the link as well.
  for (const char16_t* name : {u"link", u"link\\"}) {
    SCOPED_TRACE(name == std::u16string(u"link") ? "plain" : "trailing separator");
    EXPECT_TRUE(env.IsLink(folder.Path(name)));
    FolderSecurity security = SecurityOf(folder.Path(name));
    EXPECT_TRUE(security.IsLink);
    // A link to a folder is not reported as a folder, so a caller that checks IsFolder alone turns
    // it down too.
    EXPECT_FALSE(security.IsFolder);
  }
  std::u16string link = folder.Path(u"link");
  std::unique_ptr<File> file;
  EXPECT_TRUE(test::FailsWith(ErrorKind::kUntrusted,
                              env.OpenFile(link, kAccessWrite, FileCreation::kOpenAlways,
                                           kShareNone, &file)));
  // Unlike a link to a file, which is replaced, a link to a folder is refused and left in place.
  EXPECT_TRUE(test::FailsWith(ErrorKind::kUntrusted, env.CreatePrivateFile(link, &file)));
  std::unique_ptr<ProcessLock> lock;
  EXPECT_TRUE(test::FailsWith(ErrorKind::kUntrusted, env.LockAcrossProcesses(link, 100, &lock)));
  EXPECT_TRUE(env.IsLink(link));
  // -2 stands for a folder, so what the link leads to is still there after the refused calls.
  EXPECT_EQ(-2, env.FileSize(folder.Path(u"target")));
}

}  // namespace
}  // namespace tcv
