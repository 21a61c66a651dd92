// An Env around the real one that makes chosen operations fail the way the
// system would: a disk that fills up, opens refused for access or sharing
// (once, a number of times, for a while, or until released), reads that
// break off part-way, a process that dies after a number of steps, and a
// Wine that every program needs, present or not.
// Everything else passes through to the Env it wraps.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/EnvWrapper.h"
#include "platform/ProgramRunner.h"
#include "tests/support/SimulatedError.h"

namespace tcv::test {

enum class Operation {
  kOpen,
  kRead,
  kWrite,
  kRemove,
  kCreateFolder,
  kReplace,
  kMakeExecutable,
  kStart,
  kRename,
  kLock,
  kConvertPath,  // PathSeenBy and PathFromSeenBy
  kTestFolder,   // TestCanCreateIn
};

// The drive that the simulated Wine shows every path on.
inline constexpr char16_t kSimulatedWineDrive[] = u"Z:";

class FaultInjectionEnv final : public EnvWrapper {
 public:
  explicit FaultInjectionEnv(Env& base);

  // Operations of this kind on paths that hold pathPart (every path when it
  // is empty) fail with kind: times times and then no more (-1: until
  // ClearFaults).
  void Fail(Operation operation, std::u16string pathPart, ErrorKind kind, int times = -1);
  // The same for paths that end in pathEnd only: a file, not the partial
  // files written beside it.
  void FailEndingIn(Operation operation, std::u16string pathEnd, ErrorKind kind, int times = -1);
  // The same for a while; then the operations succeed again.
  void FailFor(Operation operation, std::u16string pathPart, ErrorKind kind,
               std::chrono::milliseconds duration);

  // The disk has this many bytes left for writes in all; the write that
  // crosses the limit writes what fits and fails with no space.
  void SetSpaceLeft(int64_t bytes);
  // The nth write from now (1 for the next) fails with no space, having
  // written nothing.
  void FailNthWrite(int n);
  // Reads of files whose path holds pathPart deliver bytes bytes, then fail.
  void FailReadsAfter(std::u16string pathPart, int64_t bytes);

  // The process dies after this many more changes to the disk (creating
  // opens, writes, deletions, new folders, replacements, mode changes): from
  // then on every operation fails and nothing more reaches the disk.
  void DieAfterChanges(int changes);
  bool Died() const;

  // From now on every program is one that runs through Wine: RunnerFor gives
  // a simulated Wine runner, or, when Wine is not installed, fails as the
  // system does without it. The simulated runner starts programs by
  // themselves. Wine shows a path as kSimulatedWineDrive followed by the path, and
  // PathFromSeenBy takes the drive off again.
  void SimulateWine(bool installed);
  // While Wine is simulated, a Wine program works in folder until the
  // folder is given again with false.
  void SimulateWineProgramIn(const std::u16string& folder, bool working);

  // From now on nothing under folder can be changed, as in a folder of
  // another account (kAccessDenied) or on a read-only medium (kReadOnly):
  // opens for writing, new files and folders, removals, renames, mode
  // changes and the test for new files fail with kind; reading works.
  void ProtectFolder(std::u16string folder, ErrorKind kind);

  // What is at path (a folder or a file; trailing separators do not count)
  // shows security as the system would read it: another account's, one
  // that others may change, a link. A lock taken on it fails as the
  // system fails a lock file of another account (kUntrusted).
  void SetSecurity(std::u16string path, FolderSecurity security);
  Status ReadFolderSecurity(const std::u16string& path, FolderSecurity* security) override;
  bool IsLink(const std::u16string& path) override;

  // Every fault above is forgotten; the disk has room again.
  void ClearFaults();

  // Every operation asked for so far, with its path, in order.
  std::vector<std::pair<Operation, std::u16string>> Calls() const;

  // How many operations of a kind were asked for so far.
  int Count(Operation operation) const;
  // How many changes to the disk were made so far.
  int Changes() const;

  Status OpenFile(const std::u16string& path, unsigned access, FileCreation creation,
                  unsigned share, std::unique_ptr<File>* file) override;
  Status CreatePrivateFile(const std::u16string& path, std::unique_ptr<File>* file) override;
  Status RemoveFile(const std::u16string& path) override;
  Status RemoveEmptyFolder(const std::u16string& path) override;
  Status ListFolder(const std::u16string& folder, std::vector<std::u16string>* names) override;
  Status CreateOneFolder(const std::u16string& path) override;
  Status CreatePrivateFolder(const std::u16string& path) override;
  Status TestCanCreateIn(const std::u16string& folder) override;
  Status ReplaceFileWith(const std::u16string& from, const std::u16string& to,
                         Durability durability = Durability::kDurable) override;
  Status RenameFile(const std::u16string& from, const std::u16string& to) override;
  Status FlushFileSystem(const std::u16string& folder) override;
  Status MakeExecutable(const std::u16string& path) override;
  Status StartProgram(const std::u16string& path, const std::u16string& folder,
                      std::unique_ptr<StartedProgram>* program) override;
  Status LockAcrossProcesses(const std::u16string& lockFile, int timeoutMs,
                             std::unique_ptr<ProcessLock>* lock) override;
  // The runner hands its starts and path conversions to the checks above;
  // while Wine is simulated, every program gets the simulated one.
  Status RunnerFor(const std::string& head, std::unique_ptr<ProgramRunner>* runner) override;

  // Every launch that runs through this Env is a process of its own:
  // CurrentProcess names a new simulated process each time, which runs
  // until EndProcesses (the launch has returned) or until the process dies
  // (DieAfterChanges). Identities of real processes pass through.
  ProcessIdentity CurrentProcess() override;
  bool ProcessRuns(const ProcessIdentity& who) override;
  void EndProcesses();

  // For the files this Env opens.
  Status BeforeWrite(const std::u16string& path, size_t count, size_t* allowed);
  Status BeforeRead(const std::u16string& path, int64_t deliveredSoFar, size_t count,
                    size_t* allowed);
  // For the runners this Env hands out.
  Status BeforeStart(const std::u16string& path);
  Status BeforeConvert(const std::u16string& path);
  // For an Env above this one that takes its own lock (the simulation's).
  Status BeforeLock(const std::u16string& lockFile);
  // How many failures this Env made up so far.
  int Injected() const;
  bool SimulatedWineWorksIn(const std::u16string& folder) const;

 private:
  struct Rule {
    Operation operation;
    std::u16string pathPart;
    ErrorKind kind;
    int remaining;  // -1: no limit
    std::optional<std::chrono::steady_clock::time_point> until;
    bool atEnd = false;  // pathPart ends the path
  };

  // The failure that an operation meets, if any; counts the operation.
  Status Check(Operation operation, const std::u16string& path, bool changesDisk);
  // The failure of a change at path inside a protected folder.
  Status CheckProtected(Operation operation, const std::u16string& path) const;
  Status CreateFolder(const std::u16string& path, bool isPrivate);

  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<std::pair<std::u16string, ErrorKind>> protected_;
  std::vector<std::pair<std::u16string, FolderSecurity>> security_;
  const FolderSecurity* SecurityOf(const std::u16string& path) const;
  int counts_[static_cast<int>(Operation::kTestFolder) + 1] = {};
  std::vector<std::pair<Operation, std::u16string>> calls_;
  int changes_ = 0;
  int injected_ = 0;
  std::optional<int64_t> spaceLeft_;
  int writesUntilFailure_ = 0;  // 0: none planned
  std::u16string readPathPart_;
  std::optional<int64_t> readLimit_;
  std::optional<int> changesUntilDeath_;
  bool died_ = false;
  std::optional<bool> wineInstalled_;  // set while Wine is simulated
  std::set<std::u16string> wineFolders_;  // where simulated Wine programs work
  std::set<uint64_t> runningProcesses_;  // simulated ones, by id
};

// Ids that no system gives a process, for simulated ones.
inline constexpr uint64_t kFirstSimulatedProcessId = uint64_t{1} << 62;

}  // namespace tcv::test
