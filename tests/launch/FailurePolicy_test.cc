#include "launch/FailurePolicy.h"

#include <gtest/gtest.h>

#include "tests/launch/ViewRunFixture.h"

namespace tcv {
namespace {

using test::Operation;

Status Failure(ErrorKind kind) { return Status::Error(kind, "step", u"path", 0, "text"); }

struct PolicyCase {
  LaunchStep step;
  ErrorKind kind;
  FailureScope scope;
  MessageKind message;
};

// Step and failure → scope → message: the one place where a message is chosen.
TEST(FailurePolicy, EachFailureHasTheScopeOfWhatItConcernsAndItsMessage) {
  using K = ErrorKind;
  using S = FailureScope;
  using M = MessageKind;
  using L = LaunchStep;
  const LaunchStep root = L::kSlotRoot, folder = L::kSlotFolder, in = L::kInSlot,
                   viewer = L::kViewer;
  const PolicyCase cases[] = {
      // The medium fails every slot alike.
      {in, K::kNoSpace, S::kDisk, M::kNoFreeSlot},
      {folder, K::kNoSpace, S::kDisk, M::kNoFreeSlot},
      {in, K::kReadOnly, S::kDisk, M::kNoFreeSlot},
      {root, K::kReadOnly, S::kDisk, M::kNoFreeSlot},
      {in, K::kIo, S::kDisk, M::kNoFreeSlot},
      // So does the package.
      {in, K::kBadData, S::kPackage, M::kNoFreeSlot},
      {L::kPackage, K::kBadData, S::kPackage, M::kNoFreeSlot},
      // A slot of another account, or something in its place: that slot,
      // and the search goes on without a word.
      {in, K::kAccessDenied, S::kSlot, M::kNone},
      {in, K::kSharingViolation, S::kSlot, M::kNone},
      {in, K::kNotRegularFile, S::kSlot, M::kNone},
      {in, K::kExists, S::kSlot, M::kNone},
      {in, K::kNotFound, S::kSlot, M::kNone},
      {folder, K::kExists, S::kSlot, M::kNone},
      {folder, K::kNotRegularFile, S::kSlot, M::kNone},
      // Slot folders cannot be made in the root at all: no slot will do.
      {folder, K::kAccessDenied, S::kDisk, M::kNoFreeSlot},
      {root, K::kAccessDenied, S::kDisk, M::kNoFreeSlot},
      {root, K::kExists, S::kDisk, M::kNoFreeSlot},
      // A slot folder without its parent: the root is gone from under it.
      {folder, K::kNotFound, S::kDisk, M::kNoFreeSlot},
      // Nobody foresaw it: stop rather than fill slot after slot.
      {in, K::kOther, S::kDisk, M::kNoFreeSlot},
      // Every slot was tried, the last one held.
      {L::kSlotSearch, K::kSharingViolation, S::kDisk, M::kNoFreeSlot},
      // Whatever the viewer meets is the viewer's, by what kept it from
      // running.
      {viewer, K::kNotFound, S::kViewer, M::kViewerFailed},
      {viewer, K::kNoSpace, S::kViewer, M::kViewerFailed},
      {viewer, K::kAccessDenied, S::kViewer, M::kViewerFailed},
      {L::kViewerCheck, K::kNotFound, S::kViewer, M::kWineMissing},
      {L::kCachePathForViewer, K::kOther, S::kViewer, M::kCachePathUnseen},
      // The cache the user named: what is wrong with it.
      {L::kCommandLine, K::kNotFound, S::kCache, M::kNoCachePath},
      {L::kCacheFile, K::kNotFound, S::kCache, M::kMissingCache},
      {L::kCacheFile, K::kNotRegularFile, S::kCache, M::kCacheIsFolder},
      {L::kCacheFile, K::kBadData, S::kCache, M::kEmptyCache},
      {L::kCacheFile, K::kAccessDenied, S::kCache, M::kCacheUnreadable},
      {L::kCacheFile, K::kIo, S::kCache, M::kCacheUnreadable},
      {L::kFirstTile, K::kBadData, S::kCache, M::kCacheUnreadable},
      {L::kFirstTile, K::kNoSpace, S::kCache, M::kCacheUnreadable},
      {L::kFirstTileAtStartUp, K::kSharingViolation, S::kNote, M::kFirstTileUnknown},
      // Only a configuration that was read and cannot take the cache.
      {L::kConfiguration, K::kOther, S::kConfiguration, M::kBrokenConfig},
      // What another account could change is left for the user's own
      // folder wherever it is met; there, it is said.
      {root, K::kUntrusted, S::kHome, M::kUntrustedHome},
      {folder, K::kUntrusted, S::kHome, M::kUntrustedHome},
      {in, K::kUntrusted, S::kHome, M::kUntrustedHome},
      {L::kHome, K::kUntrusted, S::kHome, M::kUntrustedHome},
      {L::kHome, K::kAccessDenied, S::kDisk, M::kNoWritableHome},
  };
  for (const PolicyCase& c : cases) {
    Decision decision = Decide(c.step, Failure(c.kind));
    std::string what =
        "step " + std::to_string(static_cast<int>(c.step)) + ", kind " +
        std::to_string(static_cast<int>(c.kind));
    EXPECT_EQ(ScopeOf(c.step, Failure(c.kind)), c.scope) << what;
    EXPECT_EQ(decision.Scope, c.scope) << what;
    EXPECT_EQ(decision.Message, c.message) << what;
  }
}

TEST(FailurePolicy, ASecondDeploymentThatFailsAfterWritingIsNotTheSlots) {
  SlotTries tries;
  Status denied = Failure(ErrorKind::kAccessDenied);
  // Failures that wrote nothing never add up.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(tries.ScopeOf(LaunchStep::kInSlot, denied, false), FailureScope::kSlot);
  EXPECT_EQ(tries.ScopeOf(LaunchStep::kInSlot, denied, true), FailureScope::kSlot);
  EXPECT_EQ(tries.ScopeOf(LaunchStep::kInSlot, denied, true), FailureScope::kDisk);
}

TEST(FailurePolicy, AThirdSlotFolderThatCannotBeMadeIsTheRoots) {
  SlotTries tries;
  Status inTheWay = Failure(ErrorKind::kExists);
  EXPECT_EQ(tries.ScopeOf(LaunchStep::kSlotFolder, inTheWay, false), FailureScope::kSlot);
  EXPECT_EQ(tries.ScopeOf(LaunchStep::kSlotFolder, inTheWay, false), FailureScope::kSlot);
  EXPECT_EQ(tries.ScopeOf(LaunchStep::kSlotFolder, inTheWay, false), FailureScope::kDisk);
}

// The launch acts on the scope: the next slot, or one message with its line.
class SlotPolicyTest : public ViewRunTest {
 protected:
  // Slot 1 deployed and used once, its viewer gone; then access to what
  // the operation names is refused there.
  void UseSlotOneThenRefuse(Operation operation, const std::u16string& path) {
    Run(SampleCache());
    effects_.Starts.clear();
    env_.Fail(operation, path, ErrorKind::kAccessDenied);
  }
  void ExpectNoFreeSlotWithItsLine() {
    ASSERT_EQ(effects_.Messages.size(), 1u);
    EXPECT_EQ(effects_.Messages[0].Title, kViewerErrorTitle);
    EXPECT_NE(effects_.Messages[0].Text.find(u"недостаточно места"), std::u16string::npos);
    EXPECT_TRUE(effects_.Starts.empty());
    EXPECT_FALSE(LogLines().empty());
  }
};

TEST_F(SlotPolicyTest, AFileWhereASlotFolderShouldBeIsPassedOverForGood) {
  std::filesystem::create_directories(SystemPath(folder_.Path(u"!Tessra")));
  WriteBytes(SystemPath(folder_.Path(u"!Tessra\\1")), "a file of the user's");
  std::u16string cache = SampleCache();
  for (int run = 0; run < 2; ++run) {
    effects_.Starts.clear();
    EXPECT_EQ(Run(cache).Refusal, MessageKind::kNone);
    EXPECT_TRUE(effects_.Messages.empty());
    ExpectStartedIn(2);
  }
  EXPECT_EQ(ReadBytes(SystemPath(folder_.Path(u"!Tessra\\1"))), "a file of the user's");
}

TEST_F(SlotPolicyTest, ASlotThisUserMayNotWriteIsPassedOver) {
  std::u16string cache = SampleCache();
  std::filesystem::create_directories(SystemPath(Slot(1)));
  // Another account's slot: nothing in it can be opened, made or renamed.
  for (Operation operation : {Operation::kOpen, Operation::kCreateFolder, Operation::kRename,
                              Operation::kReplace, Operation::kRemove})
    env_.Fail(operation, Slot(1), ErrorKind::kAccessDenied);
  EXPECT_EQ(Run(cache).Refusal, MessageKind::kNone);
  EXPECT_TRUE(effects_.Messages.empty());
  ExpectStartedIn(2);
  EXPECT_EQ(LogEntries(), std::vector<std::string>{
                              "test slot: open: <folder>\\!Tessra\\1\\tessra.xml: " +
                              SimulatedError(ErrorKind::kAccessDenied, "", u"").text()});
}

TEST_F(SlotPolicyTest, AReadOnlyMediumIsOneMessageAndNothingMore) {
  env_.Fail(Operation::kCreateFolder, u"", ErrorKind::kReadOnly);
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kNoFreeSlot);
  ExpectNoFreeSlotWithItsLine();
  EXPECT_EQ(env_.Count(Operation::kCreateFolder), 1);
}

TEST_F(SlotPolicyTest, DeploymentsThatKeepFailingAfterWritingStopAtTheSecond) {
  // A scanner that refuses the viewer wherever it is written.
  env_.Fail(Operation::kRename, u"TessraGPS_multi.exe", ErrorKind::kAccessDenied);
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kNoFreeSlot);
  ExpectNoFreeSlotWithItsLine();
  EXPECT_EQ(FileSize(Slot(3)), -1);
}

// A scanner that holds every new viewer without write sharing: the slot
// test in a slot written just now cannot be a running viewer, and the
// launch stops at the second such slot too.
TEST_F(SlotPolicyTest, SlotsWrittenJustNowThatTheSlotTestRefusesStopAtTheSecond) {
  env_.FailEndingIn(Operation::kOpen, u"TessraGPS_multi.exe", ErrorKind::kSharingViolation);
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kNoFreeSlot);
  ExpectNoFreeSlotWithItsLine();
  EXPECT_EQ(FileSize(Slot(3)), -1);
}

// A hold that passes is waited out there as everywhere.
TEST_F(SlotPolicyTest, APassingHoldOnANewViewerIsWaitedOut) {
  env_.FailEndingIn(Operation::kOpen, u"TessraGPS_multi.exe", ErrorKind::kSharingViolation, 2);
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kNone);
  EXPECT_TRUE(effects_.Messages.empty());
  ExpectStartedIn(1);
}

TEST_F(SlotPolicyTest, AConfigurationThatCannotBeWrittenMovesToTheNextSlot) {
  UseSlotOneThenRefuse(Operation::kReplace, Slot(1) + u"tessra.xml");
  EXPECT_EQ(Run(SampleCache(u"Kazan.cache")).Refusal, MessageKind::kNone);
  EXPECT_TRUE(effects_.Messages.empty());
  ExpectStartedIn(2);
}

// Only a viewer file that opens for writing, or none, shows that no viewer
// runs from the slot; a refusal of another kind (a scanner, a file of
// another account) cannot, and the slot is not given to a second viewer.
TEST_F(SlotPolicyTest, ASlotWhoseViewerFileCannotBeOpenedIsPassedOver) {
  UseSlotOneThenRefuse(Operation::kOpen, Slot(1) + u"TessraGPS_multi.exe");
  EXPECT_EQ(Run(SampleCache(u"Kazan.cache")).Refusal, MessageKind::kNone);
  EXPECT_TRUE(effects_.Messages.empty());
  ExpectStartedIn(2);
  EXPECT_EQ(LogEntries(), std::vector<std::string>{
                              "test slot: open: <folder>\\!Tessra\\1\\TessraGPS_multi.exe: " +
                              SimulatedError(ErrorKind::kAccessDenied, "", u"").text()});
}

// Without a note the viewer starts under the launch lock: its claim comes
// after its start, and a claim that cannot be written costs the slot nothing.
TEST_F(SlotPolicyTest, WithoutANoteTheViewerStartsBeforeAnyClaim) {
  UseSlotOneThenRefuse(Operation::kOpen, Slot(1) + u"~TessraCacheView.claim");
  EXPECT_EQ(Run(SampleCache(u"Kazan.cache")).Refusal, MessageKind::kNone);
  EXPECT_TRUE(effects_.Messages.empty());
  ExpectStartedIn(1);
}

// A launch with a note frees the lock before its viewer starts, so it
// claims the slot first: a slot it cannot claim is passed over, and the
// note, found for the first slot, is the user's once.
TEST_F(SlotPolicyTest, ASlotPassedOverDoesNotRepeatTheNote) {
  UseSlotOneThenRefuse(Operation::kOpen, Slot(1) + u"~TessraCacheView.claim");
  EXPECT_EQ(Run(SampleCache(u"Kazan.cache"), 1).Refusal, MessageKind::kNone);
  ASSERT_EQ(effects_.Messages.size(), 1u);  // the note, and nothing else
  ExpectStartedIn(2);
}

TEST_F(SlotPolicyTest, NewSlotsWhereNothingCanBeWrittenEndTheSearchAtTheSecond) {
  // Slot folders can be made, but nothing in them (a share that takes
  // folders only, say).
  env_.Fail(Operation::kOpen, u"!Tessra\\", ErrorKind::kAccessDenied);
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kNoFreeSlot);
  ExpectNoFreeSlotWithItsLine();
  EXPECT_EQ(FileSize(Slot(3)), -1);
}

// Whatever keeps the viewer from starting is the viewer's, never the disk's.
TEST_F(SlotPolicyTest, AViewerThatCannotBeStartedIsReportedAsTheViewers) {
  effects_.StartFailure = SimulatedError(ErrorKind::kNoSpace, "start program", u"viewer");
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kViewerFailed);
  ASSERT_EQ(effects_.Messages.size(), 1u);
  EXPECT_NE(effects_.Messages[0].Text.find(u"возможно она повреждена"), std::u16string::npos);
  EXPECT_EQ(LogEntries(), std::vector<std::string>{"start viewer: start program: viewer: " +
                                                   SimulatedError(ErrorKind::kNoSpace, "", u"")
                                                       .text()});
}

// Without the lock two launches could give one slot to two viewers.
TEST_F(SlotPolicyTest, ALaunchLockNotHadInTimeIsAMessageAndNoSlot) {
  env_.Fail(Operation::kLock, u"", ErrorKind::kSharingViolation);
  EXPECT_EQ(Run(SampleCache()).Refusal, MessageKind::kNoFreeSlot);
  ExpectNoFreeSlotWithItsLine();
  EXPECT_EQ(FileSize(Slot(1)), -1);
}

}  // namespace
}  // namespace tcv
