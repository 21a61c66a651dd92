// The rule every folder and file of the home must pass before the program
// reads, runs or writes it.
#include "slots/Ownership.h"

#include <gtest/gtest.h>

namespace tcv {
namespace {

struct OwnershipCase {
  const char* what;
  FolderSecurity security;
  bool own;
};

// Fields not set here keep the defaults of FolderSecurity, so a case differs from another just in
// what its helper names.
FolderSecurity Folder(FolderOwner owner, bool othersMayChange) {
  FolderSecurity security;
  security.IsFolder = true;
  security.Owner = owner;
  security.OthersMayChange = othersMayChange;
  return security;
}

// Built from a folder that others may not change, so for this user's link the link itself is the
// reason for refusal.
FolderSecurity Link(FolderOwner owner) {
  FolderSecurity security = Folder(owner, false);
  security.IsLink = true;
  security.IsFolder = false;
  return security;
}

// Works on its own copy. The last two cases show what the flag does: it excuses a foreign owner
// and open writing for a folder, but does not excuse a link.
FolderSecurity WithoutOwners(FolderSecurity security) {
  security.NoOwners = true;
  return security;
}

class JudgeOwnershipTest : public testing::TestWithParam<OwnershipCase> {};

// A refusal must also carry the kind and the path that was judged, not just fail.
TEST_P(JudgeOwnershipTest, OnlyWhatNoOtherAccountCanChangeIsOwn) {
  const OwnershipCase& c = GetParam();
  Status judged = JudgeOwnership(u"C:\\Tools\\!Tessra", c.security);
  EXPECT_EQ(judged.ok(), c.own) << c.what << ": " << judged.ToString();
  if (!c.own) {
    EXPECT_EQ(judged.kind(), ErrorKind::kUntrusted) << c.what;
    EXPECT_EQ(judged.path(), u"C:\\Tools\\!Tessra") << c.what;
  }
}

constexpr FolderOwner kMine = FolderOwner::kThisUser;
constexpr FolderOwner kSystem = FolderOwner::kSystem;
constexpr FolderOwner kOther = FolderOwner::kOtherAccount;

INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeOwnershipTest,
    testing::Values(
        OwnershipCase{"this user's, only this user writes", Folder(kMine, false), true},
        OwnershipCase{"the system's, nobody else writes", Folder(kSystem, false), true},
        OwnershipCase{"this user's, others may write (0777, 1777, 2775)", Folder(kMine, true),
                      false},
        OwnershipCase{"another account's, only it writes", Folder(kOther, false), false},
        OwnershipCase{"another account's, others write", Folder(kOther, true), false},
        OwnershipCase{"a link of this user's", Link(kMine), false},
        OwnershipCase{"a link on a medium without owners", WithoutOwners(Link(kMine)), false},
        OwnershipCase{"FAT: no owners, everyone writes", WithoutOwners(Folder(kOther, true)),
                      true}),
    [](const testing::TestParamInfo<OwnershipCase>& param) {
      // Test names may hold only letters, digits and underscores, so the index is used; the
      // readable text in what appears in the failure messages.
      return std::to_string(param.index);
    });

}  // namespace
}  // namespace tcv
