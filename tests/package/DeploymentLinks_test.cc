// Links in a slot on a real Linux file system. A link is the user's: a
// deployment never follows one, reads or writes through it, descends into
// it or removes it, whatever the slot's record says, and what it leads to
// outside the slot stays as it was.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "package/Deployment.h"
#include "package/PackageRecord.h"
#include "platform/platform.h"
#include "tests/package/ZipMaker.h"
#include "tests/support/StatusAssert.h"
#include "tests/support/TempFolder.h"

namespace tcv {
namespace {

namespace fs = std::filesystem;
using test::IsOk;

constexpr char16_t kProgram[] = u"TessraGPS_multi.exe";
constexpr char kViewer[] = "TessraGPS_multi.exe";
constexpr char kLetter[] = "the user's letter";
constexpr char kNotes[] = "the user's notes";
constexpr mode_t kLetterMode = 0640;
// The cause the failure log gets, which tells the user what to move.
constexpr char kLinkInTheWay[] = "a link stands where the package has a member or its folder";

// Relative name ("/" between levels) → bytes; a folder as "name/" → "";
// a link as "name" → "-> " and where it leads.
using Tree = std::map<std::string, std::string>;

std::string Package(const Tree& members) {
  std::vector<test::ZipMember> zip;
  for (const auto& [name, bytes] : members) zip.push_back({name, bytes});
  return test::MakeZip(zip);
}

PackageBytes Bytes(const std::string& zip) {
  return {reinterpret_cast<const unsigned char*>(zip.data()), zip.size()};
}

// Everything below root, links as links: none is followed.
Tree Read(fs::path root) {
  if (!root.has_filename()) root = root.parent_path();
  Tree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::string name = entry.path().lexically_relative(root).generic_string();
    if (entry.is_symlink())
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      tree[name + "/"] = "";
    else
      tree[name] = test::ReadBytes(entry.path().u16string());
  }
  return tree;
}

uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A temporary folder holding the slot and, beside it, what the user keeps
// elsewhere: a letter, and a folder of notes. Links in the slot lead there.
class LinksInASlot : public testing::Test {
 protected:
  void SetUp() override { Reset(); }

  // An empty slot and the user's things as they were: each case starts
  // afresh, so that what one did shows in that case alone.
  void Reset() {
    for (const fs::directory_entry& entry : fs::directory_iterator(Native("")))
      fs::remove_all(entry.path());
    fs::create_directories(Native("slot"));
    fs::create_directories(Native("victims"));
    test::WriteBytes(Path(u"letter.txt"), kLetter);
    ASSERT_EQ(chmod(Native("letter.txt").c_str(), kLetterMode), 0);
    test::WriteBytes(Path(u"victims/victim.txt"), kNotes);
    test::WriteBytes(Path(u"victims/x.bin"), "the user's x");
    outside_ = Outside();
    ASSERT_EQ(outside_["victims/victim.txt"], kNotes);
  }

  std::string Native(const std::string& name) const { return temp_.Utf8(Utf8ToUtf16(name)); }
  std::u16string Path(const std::u16string& name) const { return temp_.Path(name); }
  std::u16string Slot() const { return temp_.Path(u"slot\\"); }

  // A link at name in the slot (what had the name goes first), leading to
  // "letter.txt", "victims" or "absent" beside the slot.
  void Plant(const std::string& name, const std::string& to) {
    fs::path at = Native("slot/" + name);
    fs::create_directories(at.parent_path());
    fs::remove(at);
    fs::create_symlink(Native(to), at);
  }

  Status Deploy(const Tree& members, bool* wrote) {
    std::string zip = Package(members);
    return DeployPackage(SystemEnv(), Slot(), Bytes(zip), kProgram, wrote);
  }

  // What lies beside the slot, with the letter's mode.
  Tree Outside() const {
    Tree tree = Read(Native(""));
    for (auto at = tree.begin(); at != tree.end();)
      at = at->first.rfind("slot", 0) == 0 ? tree.erase(at) : std::next(at);
    struct stat st;
    tree["(letter's mode)"] =
        lstat(Native("letter.txt").c_str(), &st) == 0 ? std::to_string(st.st_mode & 07777) : "";
    return tree;
  }

  Tree InSlot() const { return Read(Native("slot")); }

  std::vector<std::string> Recorded() const {
    PackageRecord record;
    std::vector<std::string> names;
    if (!ReadPackageRecord(SystemEnv(), Slot(), &record).ok()) return {"(no record)"};
    for (const RecordedMember& member : record.Members) names.push_back(Utf16ToUtf8(member.Name));
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string LinkTo(const std::string& to) const { return "-> " + Native(to); }

  test::TempFolder temp_;
  Tree outside_;
};

const Tree kFirst = {{kViewer, "v1"}, {"tessra.xml", "c1"}};
const Tree kNext = {{kViewer, "v2"}, {"tessra.xml", "c2"}, {"Data/x.bin", "x2"}};

struct Planted {
  const char* What;
  Tree Earlier;      // deployed before the link is planted; empty: nothing
  std::string At;    // the link's name in the slot
  std::string To;    // beside the slot
  Tree Members;      // the package deployed then
};

const Planted kInTheWay[] = {
    {"a member's name, to a file", {}, "tessra.xml", "letter.txt", kNext},
    {"the viewer's name, to a file", {}, kViewer, "letter.txt", kNext},
    {"a member's name, to a file that holds the member",
     {},
     "tessra.xml",
     "letter.txt",
     {{kViewer, "v2"}, {"tessra.xml", kLetter}}},
    {"a member's name, to nothing", {}, "tessra.xml", "absent", kNext},
    {"a member's name, to a folder", {}, "tessra.xml", "victims", kNext},
    {"a member's folder, to a folder", {}, "Data", "victims", kNext},
    {"a member's folder, to a folder holding the member's name",
     {},
     "Data",
     "victims",
     {{kViewer, "v2"}, {"Data/victim.txt", "new"}}},
    {"a member's folder, to a file", {}, "Data", "letter.txt", kNext},
    {"a member's folder, to nothing", {}, "Data", "absent", kNext},
    {"a member's folder below a real folder, to a folder",
     {},
     "Data/Sub",
     "victims",
     {{kViewer, "v2"}, {"Data/Sub/x.bin", "x2"}}},
    {"a member placed before, now a link to a file", kFirst, "tessra.xml", "letter.txt", kNext},
    {"a member placed before with the bytes that the link leads to",
     {{kViewer, "v1"}, {"tessra.xml", kLetter}},
     "tessra.xml",
     "letter.txt",
     kNext},
};

TEST_F(LinksInASlot, ALinkAtAMemberOrItsFolderStopsTheDeploymentBeforeAnythingIsWritten) {
  for (const Planted& c : kInTheWay) {
    ASSERT_NO_FATAL_FAILURE(Reset());
    bool wrote = false;
    if (!c.Earlier.empty()) {
      ASSERT_TRUE(IsOk(Deploy(c.Earlier, &wrote))) << c.What;
    }
    Plant(c.At, c.To);
    Tree before = InSlot();
    wrote = true;
    Status status = Deploy(c.Members, &wrote);
    EXPECT_TRUE(test::FailsWith(ErrorKind::kExists, status)) << c.What;
    EXPECT_NE(status.ToString().find(kLinkInTheWay), std::string::npos)
        << c.What << ": " << status.ToString();
    EXPECT_FALSE(wrote) << c.What;
    EXPECT_EQ(InSlot(), before) << c.What;
    EXPECT_EQ(Outside(), outside_) << c.What;
  }
}

// Another account left a link in the slot and a record that names a file
// of the user's through it, with its exact size and CRC, as if the program
// had placed it there: the program's own unchanged file, to remove or
// replace.
TEST_F(LinksInASlot, AForgedRecordNamingAFileThroughALinkReachesNothingOfTheUsers) {
  struct Forged {
    const char* What;
    std::string Name;  // what the record names, "/" between levels
    std::string Bytes;
    std::string To;  // where the link L leads
    Tree Members;
    ErrorKind Result;  // kNone: deployed, the link left as it was
  };
  const Forged cases[] = {
      {"a file below a link to a folder, gone from the package", "L/victim.txt", kNotes,
       "victims", kNext, ErrorKind::kNone},
      {"a file below a link to a folder, changed in the package", "L/victim.txt", kNotes,
       "victims", {{kViewer, "v2"}, {"L/victim.txt", "new"}}, ErrorKind::kExists},
      {"a link to a file, gone from the package", "L", kLetter, "letter.txt", kNext,
       ErrorKind::kNone},
      {"a link to a file, changed in the package", "L", kLetter, "letter.txt",
       {{kViewer, "v2"}, {"L", "new"}}, ErrorKind::kExists},
  };
  for (const Forged& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Reset());
    bool wrote = false;
    ASSERT_TRUE(IsOk(Deploy(kFirst, &wrote))) << c.What;
    PackageRecord record;
    ASSERT_TRUE(IsOk(ReadPackageRecord(SystemEnv(), Slot(), &record))) << c.What;
    std::u16string name = Utf8ToUtf16(c.Name);
    std::replace(name.begin(), name.end(), u'/', u'\\');
    record.Members.push_back({name, static_cast<int64_t>(c.Bytes.size()), Crc(c.Bytes)});
    ASSERT_TRUE(IsOk(WritePackageRecord(SystemEnv(), Slot(), record))) << c.What;
    Plant("L", c.To);
    Tree before = InSlot();

    Status status = Deploy(c.Members, &wrote);
    EXPECT_EQ(Outside(), outside_) << c.What;
    if (c.Result != ErrorKind::kNone) {
      EXPECT_TRUE(test::FailsWith(c.Result, status)) << c.What;
      EXPECT_NE(status.ToString().find(kLinkInTheWay), std::string::npos)
          << c.What << ": " << status.ToString();
      EXPECT_FALSE(wrote) << c.What;
      EXPECT_EQ(InSlot(), before) << c.What;
      continue;
    }
    ASSERT_TRUE(IsOk(status)) << c.What;
    Tree after = InSlot();
    EXPECT_EQ(after["L"], LinkTo(c.To)) << c.What;
    EXPECT_EQ(after[kViewer], "v2") << c.What;
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"Data\\x.bin", kViewer, "tessra.xml"}))
        << c.What;
  }
}

// Links that stand where the package has nothing stay as they are, also in
// a member's folder, through a deployment and an upgrade that drops that
// folder's members.
TEST_F(LinksInASlot, ALinkWhereThePackageHasNothingStays) {
  Plant("Maps", "victims");
  Plant("letter.lnk", "letter.txt");
  Plant("gone", "absent");
  Plant("Data/mine", "victims");
  const Tree links = {{"Maps", LinkTo("victims")},
                      {"letter.lnk", LinkTo("letter.txt")},
                      {"gone", LinkTo("absent")},
                      {"Data/mine", LinkTo("victims")}};
  struct Step {
    Tree Members;
    Tree Placed;
  };
  const Step steps[] = {
      {kNext, {{kViewer, "v2"}, {"tessra.xml", "c2"}, {"Data/", ""}, {"Data/x.bin", "x2"}}},
      // Data keeps the user's link, so it stays when its member goes.
      {{{kViewer, "v3"}, {"tessra.xml", "c3"}},
       {{kViewer, "v3"}, {"tessra.xml", "c3"}, {"Data/", ""}}},
  };
  for (const Step& step : steps) {
    bool wrote = false;
    ASSERT_TRUE(IsOk(Deploy(step.Members, &wrote)));
    EXPECT_TRUE(wrote);
    Tree expected = step.Placed;
    expected.insert(links.begin(), links.end());
    Tree after = InSlot();
    after.erase(Utf16ToUtf8(kPackageRecordName));
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Outside(), outside_);
  }
}

}  // namespace
}  // namespace tcv
#endif  // _WIN32
