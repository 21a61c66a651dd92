// Deployments into a folder that is empty, or holds an earlier package and
// what its user did there: each case is a history of deployments and
// changes, then the deployment under test, and the folder it leaves.
#include "package/Deployment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "files/PutInPlace.h"
#include "files/WholeFile.h"
#include "package/DeploymentPlan.h"
#include "package/MakeDirectoryPath.h"
#include "package/PackageRecord.h"
#include "platform/EnvWrapper.h"
#include "platform/platform.h"
#include "tests/package/ZipMaker.h"
#include "tests/support/FaultInjectionEnv.h"
#include "tests/support/MemoryEnv.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

using test::IsOk;

// The same name as kViewer, in the UTF-16 form that DeployPackage takes. The two have to stay
// equal, because the cases name the viewer by kViewer in their packages and expect it handled as
// kProgram.
constexpr char16_t kProgram[] = u"TessraGPS_multi.exe";
constexpr char kViewer[] = "TessraGPS_multi.exe";
// Collect skips this name and DropRecord removes it. The comparisons of the record itself read it
// separately, byte by byte or through RecordedNames.
constexpr char kRecord[] = "TessraCacheView.package";

// Relative name ("/" between levels) → bytes; a folder as "name/" → "".
using Files = std::map<std::string, std::string>;

// Members enter the archive in the map's byte order, capitals before small letters: "Data/x.bin",
// then the viewer, then "tessra.xml". A case that depends on another order, or on damaged or odd
// members, calls test::MakeZip with its own list instead.
std::string Package(const Files& members) {
  std::vector<test::ZipMember> zip;
  for (const auto& [name, bytes] : members) zip.push_back({name, bytes});
  return test::MakeZip(zip);
}

// The result points into zip's own buffer, so the string has to outlive its use. That is why
// callers keep the archive in a named variable and do not pass a temporary.
PackageBytes Bytes(const std::string& zip) {
  return {reinterpret_cast<const unsigned char*>(zip.data()), zip.size()};
}

// Turns a name of Files into the form the Env takes: "Data/x.bin" becomes "Data\x.bin". It is
// appended to a folder that already ends in a backslash.
std::u16string Native(const std::string& name) {
  std::u16string path = Utf8ToUtf16(name);
  std::replace(path.begin(), path.end(), u'/', u'\\');
  return path;
}

// Everything below folder as the Env shows it, the record left out.
void Collect(Env& env, const std::u16string& folder, const std::string& relative, Files* files) {
  std::vector<std::u16string> names;
  // relative is empty at the top and ends in "/" below it, so plain concatenation gives the folder
  // to list. A failed assertion leaves only this call: the callers go on with what was gathered,
  // and the failure stays on the test.
  ASSERT_TRUE(IsOk(env.ListFolder(folder + Native(relative), &names)));
  for (const std::u16string& name : names) {
    std::string path = relative + Utf16ToUtf8(name);
    // path is relative to the slot, so this matches the record at the top only. A file of the same
    // name in a subfolder would still be collected.
    if (path == kRecord) continue;
    // A size of -2 is how the Env reports a folder. Later tests rely on -1 in the same way for a
    // name that is not there.
    if (env.FileSize(folder + Native(path)) == -2) {
      (*files)[path + "/"] = "";
      // The folder has its own entry before its contents are read, so an empty folder shows up in
      // a comparison too.
      Collect(env, folder, path + "/", files);
    } else {
      ASSERT_TRUE(IsOk(ReadWholeFile(env, folder + Native(path), &(*files)[path])));
    }
  }
}

// Wraps Collect because the ASSERT macros compile only in functions that return void, while the
// tests want a value to compare.
Files Snapshot(Env& env, const std::u16string& folder) {
  Files files;
  Collect(env, folder, "", &files);
  return files;
}

std::vector<std::string> RecordedNames(Env& env, const std::u16string& folder) {
  PackageRecord record;
  std::vector<std::string> names;
  // An unreadable record gives one made-up name that matches no expected list, so the comparison
  // fails and its message shows the cause.
  if (!ReadPackageRecord(env, folder, &record).ok()) return {"(no record)"};
  for (const RecordedMember& member : record.Members) {
    std::string name = Utf16ToUtf8(member.Name);
    // The record holds names with backslashes. They are turned round here so that the expected
    // lists can use the same spelling as Files.
    std::replace(name.begin(), name.end(), '\\', '/');
    names.push_back(name);
  }
  // Sorted by bytes, so the order of members inside the record does not matter. An expected list
  // must be in the same order: the viewer's capital T puts it before "lib.dll".
  std::sort(names.begin(), names.end());
  return names;
}

// One step of a folder's history.
struct Step {
  // Name and Bytes stay empty for kDeploy, and Package stays empty for the other kinds.
  // kDropRecord acts just like kRemove in Apply and exists to make a history readable.
  enum Kind { kDeploy, kWrite, kRemove, kFolder, kDropRecord } What;
  Files Package;     // kDeploy
  std::string Name;  // the others
  std::string Bytes;
};

Step Deploy(const Files& package) { return {Step::kDeploy, package, "", ""}; }
Step Write(const std::string& name, const std::string& bytes) {
  return {Step::kWrite, {}, name, bytes};
}
Step Remove(const std::string& name) { return {Step::kRemove, {}, name, ""}; }
Step Folder(const std::string& name) { return {Step::kFolder, {}, name, ""}; }
Step DropRecord() { return {Step::kDropRecord, {}, kRecord, ""}; }

// Returns void so that it can use ASSERT. A step that fails ends Apply but not its caller, so a
// test that must stop there wraps the call in ASSERT_NO_FATAL_FAILURE.
void Apply(Env& env, const std::u16string& folder, const Step& step) {
  std::u16string path = folder + Native(step.Name);
  bool wrote = false;
  switch (step.What) {
    case Step::kDeploy: {
      std::string zip = Package(step.Package);
      // Deployments that belong to the history have to succeed. A refusal is expected only of the
      // deployment under test, which the tests call themselves.
      ASSERT_TRUE(IsOk(DeployPackage(env, folder, Bytes(zip), kProgram, &wrote)));
      break;
    }
    case Step::kWrite:
      // Makes the parent first, since a user's file may lie in a folder that no package made. For
      // "Help/mine.txt" the cut at the last backslash leaves the slot's "Help"; for a name at the
      // top it leaves the slot itself, which exists already.
      ASSERT_TRUE(IsOk(MakeDirectoryPath(env, path.substr(0, path.rfind(u'\\')))));
      // Replaces whatever content the name had, so the same step serves for a user's new file and
      // for an edit of a deployed member.
      ASSERT_TRUE(IsOk(ReplaceFileContent(env, path, step.Bytes)));
      break;
    case Step::kRemove:
    case Step::kDropRecord: ASSERT_TRUE(IsOk(env.RemoveFile(path))); break;
    case Step::kFolder: ASSERT_TRUE(IsOk(MakeDirectoryPath(env, path))); break;
  }
}

// Before is played in order, then Fresh is deployed. Rows that expect a failure leave out After
// and Recorded, which are then empty and not looked at. Recorded may be in any order, as the test
// sorts it.
struct Case {
  const char* What;
  std::vector<Step> Before;
  Files Fresh;
  ErrorKind Result;  // kNone: deployed
  Files After;       // ignored when the deployment fails: then nothing changes
  std::vector<std::string> Recorded;
};

// The record decides whose a file is. Say "c1" was placed and the user wrote "my list". A package
// with "c2" leaves "my list", writes "c2" to "tessra.xml.new" and records only that name, so a
// later "c3" may replace it. A package still holding "c1" adds nothing and keeps the old name
// recorded. Contents such as "v1" lack a program file's first bytes and so follow these rules for
// data. The literal "\x7f" "ELF" is split because E would otherwise be read as another hex digit.
const Case kCases[] = {
    {"an empty folder gets every member",
     {},
     {{kViewer, "v2"}, {"tessra.xml", "c2"}, {"Data/w.gpx", "w"}},
     ErrorKind::kNone,
     {{kViewer, "v2"}, {"tessra.xml", "c2"}, {"Data/", ""}, {"Data/w.gpx", "w"}},
     {"Data/w.gpx", kViewer, "tessra.xml"}},
    {"an unchanged member where a folder is needed goes first",
     {Deploy({{kViewer, "v1"}, {"Data", "d1"}})},
     {{kViewer, "v2"}, {"Data/x.bin", "x"}},
     ErrorKind::kNone,
     {{kViewer, "v2"}, {"Data/", ""}, {"Data/x.bin", "x"}},
     {"Data/x.bin", kViewer}},
    {"a file of the user's where a folder is needed passes the folder over",
     {Deploy({{kViewer, "v1"}}), Write("Data", "mine")},
     {{kViewer, "v2"}, {"Data/x.bin", "x"}},
     ErrorKind::kExists},
    {"a member the user changed where a folder is needed passes the folder over",
     {Deploy({{kViewer, "v1"}, {"Data", "d1"}}), Write("Data", "edited")},
     {{kViewer, "v2"}, {"Data/x.bin", "x"}},
     ErrorKind::kExists},
    {"an unchanged folder of members where a file is needed goes first",
     {Deploy({{kViewer, "v1"}, {"Help/readme.txt", "r"}, {"Help/deep/more.txt", "m"}})},
     {{kViewer, "v2"}, {"Help", "h"}},
     ErrorKind::kNone,
     {{kViewer, "v2"}, {"Help", "h"}},
     {"Help", kViewer}},
    {"a folder holding a file of the user's where a file is needed passes it over",
     {Deploy({{kViewer, "v1"}, {"Help/readme.txt", "r"}}), Write("Help/mine.txt", "m")},
     {{kViewer, "v2"}, {"Help", "h"}},
     ErrorKind::kExists},
    {"an empty folder where a file is needed loses nothing when it goes",
     {Folder(kViewer)},
     {{kViewer, "v2"}},
     ErrorKind::kNone,
     {{kViewer, "v2"}},
     {kViewer}},
    {"a changed member stays and its new version goes beside it",
     {Deploy({{kViewer, "v1"}, {"tessra.xml", "c1"}}), Write("tessra.xml", "my list")},
     {{kViewer, "v2"}, {"tessra.xml", "c2"}},
     ErrorKind::kNone,
     {{kViewer, "v2"}, {"tessra.xml", "my list"}, {"tessra.xml.new", "c2"}},
     {kViewer, "tessra.xml.new"}},
    {"a changed member that the package did not change stays, recorded as placed",
     {Deploy({{kViewer, "v1"}, {"tessra.xml", "c1"}}), Write("tessra.xml", "my list")},
     {{kViewer, "v2"}, {"tessra.xml", "c1"}},
     ErrorKind::kNone,
     {{kViewer, "v2"}, {"tessra.xml", "my list"}},
     {kViewer, "tessra.xml"}},
    {"a new version of the user's own is never written over",
     {Deploy({{kViewer, "v1"}, {"tessra.xml", "c1"}}), Write("tessra.xml", "my list"),
      Write("tessra.xml.new", "my notes")},
     {{kViewer, "v2"}, {"tessra.xml", "c2"}},
     ErrorKind::kNone,
     {{kViewer, "v2"}, {"tessra.xml", "my list"}, {"tessra.xml.new", "my notes"}},
     {kViewer}},
    {"the program's new version beside gives way to a newer one",
     {Deploy({{kViewer, "v1"}, {"tessra.xml", "c1"}}), Write("tessra.xml", "my list"),
      Deploy({{kViewer, "v2"}, {"tessra.xml", "c2"}})},
     {{kViewer, "v3"}, {"tessra.xml", "c3"}},
     ErrorKind::kNone,
     {{kViewer, "v3"}, {"tessra.xml", "my list"}, {"tessra.xml.new", "c3"}},
     {kViewer, "tessra.xml.new"}},
    {"a new version beside that the user edited stays",
     {Deploy({{kViewer, "v1"}, {"tessra.xml", "c1"}}), Write("tessra.xml", "my list"),
      Deploy({{kViewer, "v2"}, {"tessra.xml", "c2"}}), Write("tessra.xml.new", "c2 edited")},
     {{kViewer, "v3"}, {"tessra.xml", "c3"}},
     ErrorKind::kNone,
     {{kViewer, "v3"}, {"tessra.xml", "my list"}, {"tessra.xml.new", "c2 edited"}},
     {kViewer}},
    {"without a record only what is identical is the program's",
     {Deploy({{kViewer, "v1"}, {"tessra.xml", "c1"}, {"lib", "l"}}), DropRecord()},
     {{kViewer, "v2"}, {"tessra.xml", "c1"}, {"lib", "l"}, {"new.dat", "n"}},
     ErrorKind::kNone,
     {{kViewer, "v1"},
      {std::string(kViewer) + ".new", "v2"},
      {"tessra.xml", "c1"},
      {"lib", "l"},
      {"new.dat", "n"}},
     {std::string(kViewer) + ".new", "lib", "new.dat", "tessra.xml"}},
    {"a damaged record is none",
     {Deploy({{kViewer, "v1"}, {"lib", "l1"}}), Write(kRecord, "damaged")},
     {{kViewer, "v2"}, {"lib", "l2"}},
     ErrorKind::kNone,
     {{kViewer, "v1"}, {std::string(kViewer) + ".new", "v2"}, {"lib", "l1"}, {"lib.new", "l2"}},
     {std::string(kViewer) + ".new", "lib.new"}},
    {"a completed slot is upgraded by its record of verified members only",
     {Deploy({{kViewer, "v1"}, {"lib", "l"}}), DropRecord(),
      Deploy({{kViewer, "v2"}, {"lib", "l"}})},
     {{kViewer, "v3"}, {"lib", "l3"}},
     ErrorKind::kNone,
     {{kViewer, "v1"}, {std::string(kViewer) + ".new", "v3"}, {"lib", "l3"}},
     {std::string(kViewer) + ".new", "lib"}},
    {"members only the old package had go with the folders they leave empty",
     {Deploy({{kViewer, "v1"}, {"Help/a/readme.txt", "r"}, {"Help/b.txt", "b"}})},
     {{kViewer, "v2"}},
     ErrorKind::kNone,
     {{kViewer, "v2"}},
     {kViewer}},
    {"changed ones stay, with their folders and the user's own",
     {Deploy({{kViewer, "v1"}, {"Help/readme.txt", "r"}, {"Maps/x.map", "x"}}),
      Write("Help/readme.txt", "my notes"), Write("Maps/mine.map", "mine"), Folder("Empty")},
     {{kViewer, "v2"}},
     ErrorKind::kNone,
     {{kViewer, "v2"},
      {"Help/", ""},
      {"Help/readme.txt", "my notes"},
      {"Maps/", ""},
      {"Maps/mine.map", "mine"},
      {"Empty/", ""}},
     {kViewer}},
    // Program files, told by their first bytes, are the package's alone.
    {"a viewer the user changed is replaced, not kept beside its new version",
     {Deploy({{kViewer, "MZ v1"}, {"tessra.xml", "c1"}}), Write(kViewer, "MZ patched")},
     {{kViewer, "MZ v2"}, {"tessra.xml", "c1"}},
     ErrorKind::kNone,
     {{kViewer, "MZ v2"}, {"tessra.xml", "c1"}},
     {kViewer, "tessra.xml"}},
    {"a library the package did not change is put back when the user changed it",
     {Deploy({{kViewer, "MZ v1"}, {"lib.dll", "MZ l1"}}), Write("lib.dll", "mine")},
     {{kViewer, "MZ v2"}, {"lib.dll", "MZ l1"}},
     ErrorKind::kNone,
     {{kViewer, "MZ v2"}, {"lib.dll", "MZ l1"}},
     {kViewer, "lib.dll"}},
    {"without a record program files are replaced, configuration and data kept",
     {Deploy({{kViewer, "MZ v1"}, {"tessra.xml", "c1"}, {"tool", "\x7f" "ELF 1"}, {"lib", "l1"}}),
      DropRecord()},
     {{kViewer, "MZ v2"}, {"tessra.xml", "c2"}, {"tool", "\x7f" "ELF 2"}, {"lib", "l2"}},
     ErrorKind::kNone,
     {{kViewer, "MZ v2"},
      {"tessra.xml", "c1"},
      {"tessra.xml.new", "c2"},
      {"tool", "\x7f" "ELF 2"},
      {"lib", "l1"},
      {"lib.new", "l2"}},
     {kViewer, "lib.new", "tessra.xml.new", "tool"}},
    {"an empty file at a member's name holds nothing and is written over",
     {Deploy({{kViewer, "v1"}, {"tessra.xml", "c1"}}), Write("tessra.xml", "")},
     {{kViewer, "v1"}, {"tessra.xml", "c1"}},
     ErrorKind::kNone,
     {{kViewer, "v1"}, {"tessra.xml", "c1"}},
     {kViewer, "tessra.xml"}},
    {"what a deployment cut short left goes",
     {Deploy({{kViewer, "v1"}, {"lib", "l1"}}), Write("Tessra_v2.9.5_no_folder_start.zip", "zip"),
      Write("lib.~part", "l"), Write("lib.new.~part", "l")},
     {{kViewer, "v1"}, {"lib", "l1"}},
     ErrorKind::kNone,
     {{kViewer, "v1"}, {"lib", "l1"}},
     {kViewer, "lib"}},
    {"a member missing from a deployed folder is written again",
     {Deploy({{kViewer, "v1"}, {"lib", "l1"}}), Remove("lib")},
     {{kViewer, "v1"}, {"lib", "l1"}},
     ErrorKind::kNone,
     {{kViewer, "v1"}, {"lib", "l1"}},
     {kViewer, "lib"}},
};

class Deployments : public testing::TestWithParam<Case> {};

TEST_P(Deployments, LeaveTheProgramsFilesCurrentAndTheUsersAsTheyWere) {
  const Case& c = GetParam();
  test::TempFolder temp;
  std::u16string folder = temp.Path(u"slot\\");
  Env& env = SystemEnv();
  ASSERT_TRUE(IsOk(MakeDirectoryPath(env, folder)));
  // Without the wrapper a failed step would only end Apply, and the deployment would then run on a
  // folder that does not have the history the case describes.
  for (const Step& step : c.Before) ASSERT_NO_FATAL_FAILURE(Apply(env, folder, step));
  // Taken after the history and before the deployment under test, so that a refused deployment can
  // be compared with exactly what it found.
  Files before = Snapshot(env, folder);
  // Snapshot leaves the record out, so its bytes are kept separately. A refused deployment must
  // not even rewrite it.
  std::string recordBefore = test::ReadBytes(test::SystemPath(folder + Native(kRecord)));
  std::string zip = Package(c.Fresh);
  bool wrote = false;
  Status status = DeployPackage(env, folder, Bytes(zip), kProgram, &wrote);
  // A refusal has to come before the first change: the files and the record's bytes must both
  // equal what was read above.
  if (c.Result != ErrorKind::kNone) {
    EXPECT_EQ(status.kind(), c.Result) << status.ToString();
    EXPECT_FALSE(wrote);
    EXPECT_EQ(Snapshot(env, folder), before);
    EXPECT_EQ(test::ReadBytes(test::SystemPath(folder + Native(kRecord))), recordBefore);
    return;
  }
  ASSERT_TRUE(IsOk(status));
  EXPECT_EQ(Snapshot(env, folder), c.After);
  std::vector<std::string> recorded = c.Recorded;
  // The rows list names in a readable order, while RecordedNames sorts by bytes, so both sides
  // need the same sorting before they are compared.
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(RecordedNames(env, folder), recorded);
  // Again: everything is in place, and nothing changes.
  ASSERT_TRUE(IsOk(DeployPackage(env, folder, Bytes(zip), kProgram, &wrote)));
  // wrote still holds the first call's result here, so the second call has to set it to false
  // itself. This shows that a kept "my list" with its new version beside it counts as settled and
  // is not handled afresh at each launch.
  EXPECT_FALSE(wrote);
  EXPECT_EQ(Snapshot(env, folder), c.After);
}

INSTANTIATE_TEST_SUITE_P(Histories, Deployments, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           // Test names may hold only letters, digits and underscores, so the
                           // sentence in What cannot serve. The number is the row's position in
                           // kCases counted from zero; a row put in the middle renumbers those
                           // after it.
                           return "Case" + std::to_string(param.index);
                         });

// A member whose name changes only in letter case is one file where names
// ignore case (the memory file system, like Windows), two where they do
// not (a Linux disk).
TEST(Deployment, ANameChangedOnlyInCaseIsOneFileWhereTheSystemSaysSo) {
  Files old = {{kViewer, "v1"}, {"Lib.dll", "l1"}};
  Files fresh = {{kViewer, "v2"}, {"lib.dll", "l2"}};
  test::MemoryEnv memory;
  test::TempFolder temp;
  // Holds the Env by reference, so the loop's copies of a Place still work on the same file
  // system. Both environments outlive the loop.
  struct Place {
    Env& env;
    std::u16string folder;
  };
  for (Place place : {Place{memory, u"C:\\slot\\"}, Place{SystemEnv(), temp.Path(u"slot\\")}}) {
    Env& env = place.env;
    ASSERT_TRUE(IsOk(MakeDirectoryPath(env, place.folder)));
    ASSERT_NO_FATAL_FAILURE(Apply(env, place.folder, Deploy(old)));
    std::string zip = Package(fresh);
    bool wrote = false;
    ASSERT_TRUE(IsOk(DeployPackage(env, place.folder, Bytes(zip), kProgram, &wrote)));
    Files after = Snapshot(env, place.folder);
    EXPECT_EQ(after[kViewer], "v2");
    // The Env is asked rather than the platform assumed, because the second place is a real disk
    // whose rule depends on the system running the test.
    bool ignoresCase = env.FileNameKey(u"Lib.dll") == env.FileNameKey(u"lib.dll");
    // One file, replaced, with nothing beside; or the old name gone and the
    // new one written.
    EXPECT_EQ(after.size(), 2u) << ignoresCase;
    // Where case is ignored, either spelling may remain on the one file, so the test takes the one
    // it finds. The size check above has already reported a folder that holds both.
    std::string kept = after.count("Lib.dll") ? "Lib.dll" : "lib.dll";
    EXPECT_EQ(after[kept], "l2") << ignoresCase;
    // Where case counts, "Lib.dll" is a member only the old package had and must be gone; finding
    // it would mean the old library was left behind.
    if (!ignoresCase) {
      EXPECT_EQ(kept, "lib.dll");
    }
    // The record follows the new package's spelling in both places, whichever spelling the file
    // itself kept.
    EXPECT_EQ(RecordedNames(env, place.folder),
              (std::vector<std::string>{kViewer, "lib.dll"}));
  }
}

// A user's file that differs only in case from the member where a folder is
// needed is in the way where names ignore case.
TEST(Deployment, AFileOfTheUsersInAnotherCaseIsInTheWayWhereNamesIgnoreCase) {
  // The memory file system ignores case on any platform, so this case runs the same on Linux as on
  // Windows.
  test::MemoryEnv env;
  std::u16string folder = u"C:\\slot\\";
  ASSERT_TRUE(IsOk(env.CreateOneFolder(folder)));
  // Put there directly, with no deployment before it, so no record vouches for the file and it
  // counts as the user's.
  ASSERT_TRUE(IsOk(env.PutFile(folder + u"DATA", "mine")));
  std::string zip = Package({{kViewer, "v"}, {"Data/x.bin", "x"}});
  bool wrote = false;
  // "Data/x.bin" needs a folder "Data", and here that name already belongs to the file "DATA". The
  // deployment has to refuse before writing the viewer too, although nothing stands in the
  // viewer's way.
  EXPECT_EQ(DeployPackage(env, folder, Bytes(zip), kProgram, &wrote).kind(), ErrorKind::kExists);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(env.Contents(folder + u"DATA"), "mine");
}

// Every operation that changes a name or flushes, in order.
class OrderEnv final : public EnvWrapper {
 public:
  explicit OrderEnv(Env& base) : EnvWrapper(&base) {}
  // Entries begin with "create ", "name ", "name durably " or "flush", and the test finds them by
  // these prefixes. "name " also matches the durable entries. Each entry is added before the
  // operation runs, so the log shows the order of attempts.
  std::vector<std::string> Log;

  Status CreatePrivateFile(const std::u16string& path, std::unique_ptr<File>* file) override {
    Log.push_back("create " + Utf16ToUtf8(Name(path)));
    return EnvWrapper::CreatePrivateFile(path, file);
  }
  Status RenameFile(const std::u16string& from, const std::u16string& to) override {
    // Logged just like a replacement that is not durable: for the order on disk it matters only
    // that a name is given, not by which call.
    Log.push_back("name " + Utf16ToUtf8(Name(to)));
    return EnvWrapper::RenameFile(from, to);
  }
  Status ReplaceFileWith(const std::u16string& from, const std::u16string& to,
                         Durability durability) override {
    // The durable form gets its own wording so that the test can find the record's name and count
    // that nothing else is flushed this way.
    Log.push_back((durability == Durability::kDurable ? "name durably " : "name ") +
                  Utf16ToUtf8(Name(to)));
    return EnvWrapper::ReplaceFileWith(from, to, durability);
  }
  Status FlushFileSystem(const std::u16string& folder) override {
    Log.push_back("flush");
    return EnvWrapper::FlushFileSystem(folder);
  }

 private:
  // The part after the last backslash. Without one, rfind returns npos, adding 1 wraps to 0, and
  // the whole path is returned.
  static std::u16string Name(const std::u16string& path) {
    return path.substr(path.rfind(u'\\') + 1);
  }
};

// The first entry at or after from that begins with prefix. When there is none the result is
// log.size(), which is greater than any index, so a missing entry makes an expected "comes before"
// fail.
size_t First(const std::vector<std::string>& log, const std::string& prefix, size_t from = 0) {
  for (size_t i = from; i < log.size(); ++i)
    if (log[i].rfind(prefix, 0) == 0) return i;
  return log.size();
}

size_t Last(const std::vector<std::string>& log, const std::string& prefix) {
  // The test compares before it decrements, so i runs from the last index down to 0 inside the
  // body and the unsigned value never wraps there. An empty log goes straight to the return.
  for (size_t i = log.size(); i-- > 0;)
    if (log[i].rfind(prefix, 0) == 0) return i;
  return log.size();
}

// A power loss keeps any name given before it, with or without the data
// written before: so every content reaches the disk before any name for
// it, the names before the record that vouches for them, and nothing is
// flushed per file.
TEST(Deployment, ContentReachesTheDiskBeforeItsNameAndNamesBeforeTheRecord) {
  test::TempFolder temp;
  std::u16string folder = temp.Path(u"slot\\");
  ASSERT_TRUE(IsOk(MakeDirectoryPath(SystemEnv(), folder)));
  Files old = {{kViewer, "v1"}, {"a", "a1"}, {"b", "b1"}, {"c", "c1"}};
  ASSERT_NO_FATAL_FAILURE(Apply(SystemEnv(), folder, Deploy(old)));
  // The user's edit of "c" makes both rounds write "c.new" beside it, so the order is checked for
  // such a file as well as for plain replacements. The second package also drops "b" and adds "d".
  test::WriteBytes(test::SystemPath(folder + u"c"), "mine");
  for (const Files& fresh : {Files{{kViewer, "v2"}, {"a", "a2"}, {"b", "b2"}, {"c", "c2"}},
                             Files{{kViewer, "v3"}, {"a", "a3"}, {"d", "d3"}, {"c", "c3"}}}) {
    // A new log for each package, while the folder carries over: the second round upgrades what
    // the first one left.
    OrderEnv env(SystemEnv());
    std::string zip = Package(fresh);
    bool wrote = false;
    ASSERT_TRUE(IsOk(DeployPackage(env, folder, Bytes(zip), kProgram, &wrote)));
    const std::vector<std::string>& log = env.Log;
    size_t lastPart = Last(log, "create ");
    size_t firstFlush = First(log, "flush");
    size_t firstName = First(log, "name ");
    // The plain form only: a viewer named durably would not match, and the search would return
    // log.size().
    size_t viewer = First(log, "name " + std::string(kViewer));
    size_t record = First(log, "name durably TessraCacheView.package");
    // An ASSERT, because the loop and the comparisons below use this index as the end of the
    // members' names.
    ASSERT_LT(record, log.size());
    // The last file created comes before the first flush, so that one flush covers the content of
    // all of them.
    EXPECT_LT(lastPart, firstFlush);
    EXPECT_LT(firstFlush, firstName);
    // The viewer is the last member named, and a flush lies between the
    // members' names and the record's.
    for (size_t i = firstName; i < record; ++i)
      if (log[i].rfind("name ", 0) == 0) {
        // The viewer's presence is what makes a slot look complete, so a deployment cut short
        // among the names must not have named it yet.
        EXPECT_LE(i, viewer) << log[i];
      }
    // The search starts at the viewer's entry, so it finds the second flush and not the one that
    // covered the contents.
    EXPECT_LT(First(log, "flush", viewer), record);
    // Two flushes of the file system and the record's own, nothing per file.
    EXPECT_EQ(std::count(log.begin(), log.end(), "flush"), 2);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& entry) {
                              return entry.rfind("name durably ", 0) == 0;
                            }),
              1);
  }
}

// What one uninterrupted deployment of fresh leaves after history, in a folder of its own. It uses
// EXPECT because a function that returns a value cannot use ASSERT.
Files Reference(const std::vector<Step>& history, const Files& fresh) {
  test::TempFolder temp;
  std::u16string folder = temp.Path(u"slot\\");
  EXPECT_TRUE(IsOk(MakeDirectoryPath(SystemEnv(), folder)));
  for (const Step& step : history) Apply(SystemEnv(), folder, step);
  Apply(SystemEnv(), folder, Deploy(fresh));
  Files files = Snapshot(SystemEnv(), folder);
  // Stored under a name that no case uses as a file, so that one comparison of maps covers the
  // record's exact bytes as well. Those bytes therefore must not depend on the folder's path.
  files["(record)"] = test::ReadBytes(test::SystemPath(folder + Native(kRecord)));
  return files;
}

// A process killed after any change of a deployment, then the next one:
// the folder is what one uninterrupted deployment leaves, to the record.
TEST(Deployment, ADeploymentKilledAnywhereIsCompletedByTheNext) {
  // Chosen to collide with the second history: "Data" was a file and becomes a folder, "Help" was
  // a folder and becomes a file, "old" disappears, and the edited "tessra.xml" gets a new version
  // beside it. In the third history there is no record, "tessra.xml" is already identical, and the
  // viewer and "lib" differ.
  const Files fresh = {{kViewer, "v2"}, {"tessra.xml", "c2"}, {"Data/x.bin", "x"},
                       {"Help", "h"}, {"lib", "l2"}};
  const std::vector<std::vector<Step>> histories = {
      {},
      {Deploy({{kViewer, "v1"}, {"tessra.xml", "c1"}, {"Data", "d1"}, {"Help/r.txt", "r"},
               {"lib", "l1"}, {"old", "o"}}),
       Write("tessra.xml", "my list")},
      {Deploy({{kViewer, "v1"}, {"tessra.xml", "c2"}, {"lib", "l1"}}), DropRecord()},
  };
  for (size_t h = 0; h < histories.size(); ++h) {
    Files reference = Reference(histories[h], fresh);
    int changes = 0;
    // The number of changes is not known beforehand. Each killed run sets changes to n + 2, which
    // lets the next n in; the first run that survives sets it to n and stops. If the runs with 0,
    // 1 and 2 die and the one with 3 does not, changes goes 2, 3, 4 and ends as 3.
    for (int n = 0; n == 0 || n < changes; ++n) {
      std::string what = "history " + std::to_string(h) + ", killed after " + std::to_string(n);
      test::TempFolder temp;
      std::u16string folder = temp.Path(u"slot\\");
      ASSERT_TRUE(IsOk(MakeDirectoryPath(SystemEnv(), folder)));
      for (const Step& step : histories[h]) Apply(SystemEnv(), folder, step);
      // Wrapped round the system only after the history is in place, so that the history's own
      // changes do not count towards n.
      test::FaultInjectionEnv env(SystemEnv());
      env.DieAfterChanges(n);
      std::string zip = Package(fresh);
      bool wrote = false;
      (void)DeployPackage(env, folder, Bytes(zip), kProgram, &wrote);
      if (!env.Died()) {
        changes = n;  // the whole deployment fitted: every point is tried
        break;
      }
      changes = n + 2;
      // With the faults cleared, the same Env stands for the next launch, which finds only what
      // the killed one left on disk.
      env.ClearFaults();
      ASSERT_TRUE(IsOk(DeployPackage(env, folder, Bytes(zip), kProgram, &wrote))) << what;
      Files files = Snapshot(SystemEnv(), folder);
      files["(record)"] = test::ReadBytes(test::SystemPath(folder + Native(kRecord)));
      // A partial file left behind would appear as an extra name, and a half-made upgrade taken
      // for the user's edit would appear as an extra ".new" file.
      EXPECT_EQ(files, reference) << what;
    }
    // Guards the loop itself: if deaths stopped being simulated, the first run would survive,
    // changes would be 0, and nothing would have been compared.
    EXPECT_GT(changes, 8) << "history " << h;
  }
}


// Every path the memory file system holds lies in folder or is a folder
// on the way to it, however a name was spelt: it resolves paths as Windows
// does.
void ExpectAllInside(const test::MemoryEnv& env, const std::u16string& folder,
                     const std::string& what) {
  // folder must end in a backslash. Each path gets one too, so that whole names are compared and
  // "C:\slotted" does not pass for "C:\slot". With folder "C:\deep\slot\", the path "C:\deep" is
  // on the way, while "C:\deep\evil" is neither inside nor on the way and fails.
  for (const std::u16string& path : env.Paths()) {
    std::u16string asFolder = path + u"\\";
    bool inside = asFolder.compare(0, folder.size(), folder) == 0;
    bool onTheWay = folder.compare(0, asFolder.size(), asFolder) == 0;
    EXPECT_TRUE(inside || onTheWay) << what << ": " << Utf16ToUtf8(path);
  }
}

// A slot whose listing fails holds unknown files: planned as empty, its
// old viewer would stay under the new package's record. The deployment
// fails instead, and the slot is left as it was.
TEST(Deployment, AFolderThatCannotBeListedIsNotTakenForAnEmptyOne) {
  test::TempFolder temp;
  std::u16string folder = temp.Path(u"slot\\");
  ASSERT_TRUE(IsOk(MakeDirectoryPath(SystemEnv(), folder)));
  ASSERT_NO_FATAL_FAILURE(Apply(SystemEnv(), folder, Deploy({{kViewer, "v1"}, {"lib", "l1"}})));
  Files before = Snapshot(SystemEnv(), folder);
  // kNotFound matters most here, as it is the answer easiest to take for "nothing there yet"; kIo
  // stands for a listing that simply failed.
  for (ErrorKind kind : {ErrorKind::kNotFound, ErrorKind::kIo}) {
    test::FaultInjectionEnv env(SystemEnv());
    // The rule matches how the path ends, so files in the slot, whose paths end in their own
    // names, can still be read. The deployment cannot be failing for their sake.
    env.FailEndingIn(test::Operation::kRead, u"slot\\", kind);  // its listing only
    std::string zip = Package({{kViewer, "v2"}, {"lib", "l2"}});
    bool wrote = false;
    EXPECT_TRUE(test::FailsWith(kind, DeployPackage(env, folder, Bytes(zip), kProgram, &wrote)));
    EXPECT_FALSE(wrote);
    // Read through the system itself, since listing the slot through env would fail as arranged.
    EXPECT_EQ(Snapshot(SystemEnv(), folder), before);
  }
}

// A package that cannot be read whole leaves nothing that a launch would
// take for a whole slot: no viewer, no record, no partial file; the
// failure says why, in the archive reader's words.
TEST(Deployment, ADamagedPackageLeavesNoViewerNoRecordAndSaysWhy) {
  // The damaged member comes last, after the viewer and a good file, so the test shows that
  // members already read are not left behind. The false stores it uncompressed, which keeps its
  // text findable in the archive.
  std::string badMember = test::MakeZip({{kViewer, "program"}, {"a.txt", "good"},
                                         {"bad.txt", "bad data", false}});
  // One byte changes while the stored checksum stays that of the original text.
  badMember[badMember.find("bad data")] = 'B';
  std::string cut = test::MakeZip({{"first.txt", "first"}, {"second.txt", "second"},
                                   {kViewer, "program"}});
  // The first "second.txt" is in that member's local header, where 30 fixed bytes precede the
  // name. Cutting 10 before it leaves 20 of them, and the central directory at the archive's end
  // is lost as well.
  cut.resize(cut.find("second.txt") - 10);  // inside the second member's header
  const std::pair<const char*, std::string> cases[] = {
      {"a member failing its checksum", badMember},
      {"an archive cut short", cut},
      {"no archive at all", "just some text"},
  };
  for (const auto& [what, zip] : cases) {
    test::MemoryEnv env;
    const std::u16string folder = u"C:\\slot\\";
    ASSERT_TRUE(IsOk(env.CreateOneFolder(u"C:\\slot")));
    bool wrote = false;
    Status status = DeployPackage(env, folder, Bytes(zip), kProgram, &wrote);
    EXPECT_TRUE(test::FailsWith(ErrorKind::kBadData, status)) << what << ": " << status.ToString();
    EXPECT_FALSE(status.text().empty()) << what;
    // -1 means that the name does not exist. A viewer of any size, even an empty one, would fail
    // here.
    EXPECT_EQ(env.FileSize(folder + kProgram), -1) << what;
    EXPECT_EQ(env.FileSize(folder + Native(kRecord)), -1) << what;
    // Partial files are looked for by their suffix over the whole file system, because their names
    // depend on the member being written.
    for (const std::u16string& path : env.Paths())
      EXPECT_EQ(path.find(kPartSuffix), std::u16string::npos) << what << ": " << Utf16ToUtf8(path);
    ExpectAllInside(env, folder, what);
  }
}

// The archive reader must name each member as the package's directory
// does, or the member is not found: names flagged as UTF-8, anywhere in the
// package, and members whose sizes come only after their data (as
// streaming writers put them). A name that is not valid in its encoding,
// or data that fails its checksum, is a damaged package.
TEST(Deployment, MembersAreReadAsTheDirectoryNamesThemOrThePackageIsDamaged) {
  auto named = [](const std::string& name, const std::string& data) {
    test::ZipMember member{name, data};
    // Sets only the flag and leaves the bytes alone, so the same helper makes valid names and
    // names that break the promise of the flag.
    member.Utf8 = true;
    return member;
  };
  // Both ways of packing are needed: deflated data marks its own end, while stored data does not,
  // so a reader has to learn its length elsewhere.
  auto streamed = [](const std::string& name, const std::string& data, bool deflate) {
    test::ZipMember member{name, data, deflate};
    member.Descriptor = true;
    return member;
  };
  const test::ZipMember viewer{kViewer, "program"};
  struct Case {
    const char* What;
    std::vector<test::ZipMember> Members;
    std::u16string Odd;  // where the odd member lands; empty: damaged
    const char* Damage;  // bytes changed in the archive to damage it, or null
  };
  // The odd member stands before the viewer in some rows and after it in others, so misreading it
  // cannot go unnoticed by spoiling only what follows. FF and FE occur nowhere in UTF-8, and D0
  // opens a two-byte sequence that the dot after it does not complete.
  const Case cases[] = {
      {"UTF-8 name before the viewer", {named("Справка.txt", "odd"), viewer}, u"Справка.txt"},
      {"UTF-8 name after the viewer", {viewer, named("Справка.txt", "odd")}, u"Справка.txt"},
      {"UTF-8 name in a folder", {viewer, named("Звуки/сигнал.wav", "odd")},
       u"Звуки\\сигнал.wav"},
      {"sizes after deflated data", {viewer, streamed("a.txt", "odd", true)}, u"a.txt"},
      {"sizes after stored data", {viewer, streamed("b.txt", "odd", false)}, u"b.txt"},
      {"not UTF-8 despite the flag", {viewer, named("\xFF\xFE.txt", "odd")}, u""},
      {"a cut UTF-8 sequence despite the flag", {named("\xD0.txt", "odd"), viewer}, u""},
      {"stored data failing its checksum, sizes after it",
       {viewer, streamed("c.txt", "bad data", false)}, u"", "bad data"},
  };
  for (const Case& c : cases) {
    test::MemoryEnv env;
    const std::u16string folder = u"C:\\slot\\";
    ASSERT_TRUE(IsOk(env.CreateOneFolder(u"C:\\slot")));
    std::string zip = test::MakeZip(c.Members);
    // The row that uses this stores its data uncompressed, so the text is found as written and the
    // change breaks its checksum.
    if (c.Damage) zip[zip.find(c.Damage)] = 'B';
    bool wrote = false;
    Status status = DeployPackage(env, folder, Bytes(zip), kProgram, &wrote);
    if (c.Odd.empty()) {
      EXPECT_TRUE(test::FailsWith(ErrorKind::kBadData, status)) << c.What << ": " << status.ToString();
      EXPECT_FALSE(status.text().empty()) << c.What;
      EXPECT_EQ(env.FileSize(folder + kProgram), -1) << c.What;
      EXPECT_EQ(env.FileSize(folder + Native(kRecord)), -1) << c.What;
      continue;
    }
    EXPECT_TRUE(IsOk(status)) << c.What;
    EXPECT_EQ(env.Contents(folder + c.Odd), "odd") << c.What;
    EXPECT_EQ(env.Contents(folder + kProgram), "program") << c.What;
    // The viewer and the odd member: an odd name read differently from the directory would leave
    // the record short or with a stray entry.
    EXPECT_EQ(RecordedNames(env, folder).size(), 2u) << c.What;
  }
}

// A member whose name would land outside the folder (or is a link) is
// never written; the rest of the package is deployed as usual.
TEST(Deployment, AMemberNamedOutsideTheFolderIsNeverWritten) {
  // Besides plain climbing, the names cover both separators, absolute and drive forms, and parts
  // such as ".. " and "...", since Windows drops spaces and dots at the end of a name. The link is
  // here because a member written through it would land outside.
  const test::ZipMember escapes[] = {
      {"../evil", "x"},           {"../../evil", "x"},        {"a/../../evil", "x"},
      {"..\\..\\evil", "x"},      {".. /.. /evil", "x"},      {".../evil", "x"},
      {"/evil", "x"},             {"\\evil", "x"},            {"C:/evil", "x"},
      {"C:evil", "x"},            test::LinkMember("link", "../.."),
  };
  for (const test::ZipMember& escape : escapes) {
    std::string what = "member " + escape.Name;
    test::MemoryEnv env;
    // The slot lies two levels down, so that climbing one level would give "C:\deep\evil" and
    // climbing two "C:\evil". Both are places ExpectAllInside can tell from the slot.
    const std::u16string folder = u"C:\\deep\\slot\\";
    ASSERT_TRUE(IsOk(MakeDirectoryPath(env, u"C:\\deep\\slot")));
    // The escaping member comes first, so the two after it show that passing it over does not end
    // the reading of the package.
    std::string zip = test::MakeZip({escape, {"inside/ok.txt", "ok"}, {kViewer, "program"}});
    bool wrote = false;
    EXPECT_TRUE(IsOk(DeployPackage(env, folder, Bytes(zip), kProgram, &wrote))) << what;
    EXPECT_EQ(env.Contents(folder + u"inside\\ok.txt"), "ok") << what;
    EXPECT_EQ(env.Contents(folder + kProgram), "program") << what;
    // The skipped member must be missing from the record too, or a later deployment would take its
    // name for a file the program had placed.
    EXPECT_EQ(RecordedNames(env, folder),
              (std::vector<std::string>{"TessraGPS_multi.exe", "inside/ok.txt"}))
        << what;
    ExpectAllInside(env, folder, what);
  }
}

}  // namespace
}  // namespace tcv
