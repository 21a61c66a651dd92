#include "package/UnpackArchive.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "files/Text.h"
#include "files/WaitOutHolds.h"
#include "package/ArchiveReader.h"
#include "package/MakeDirectoryPath.h"
#include "package/MemberName.h"

namespace tcv {
namespace {

std::unique_ptr<ArchiveReader> OpenWithRetry(Env& env, const std::u16string& archivePath,
                                             Status* failure) {
  // A freshly written archive may be held for a moment by another program
  // that inspects new files; one more attempt at once costs nothing.
  auto reader = ArchiveReader::Open(env, archivePath, failure);
  if (!reader) reader = ArchiveReader::Open(env, archivePath, failure);
  return reader;
}

void Keep(Status* first, const Status& status) {
  if (first && first->ok() && !status.ok()) *first = status;
}

// A member is written under this suffix and renamed into place when it is
// complete, so a name in the target always holds a whole file. The suffix is
// fixed, so that a run after an interrupted one writes over what it left.
constexpr char16_t kPartSuffix[] = u".~part";

// Members are independent of each other: two readers of the archive, each
// on a core of its own, share them out.
constexpr size_t kReaders = 2;

// One unpacking: the folders it made, the program member held back, and the
// failure of the earliest member that failed, shared by its readers.
struct Unpacking {
  Env& env;
  std::u16string target;
  std::u16string programMember;
  std::mutex mutex;  // guards what follows
  std::set<std::u16string> folders;
  std::vector<bool> taken;  // by member number: a reader has it
  std::u16string heldBack;  // the program member's partial file, when written
  Status failure;
  size_t failedMember = SIZE_MAX;
  int32_t count = 0;
};

void MakeFolderOnce(Unpacking& run, const std::u16string& folder) {
  std::lock_guard<std::mutex> lock(run.mutex);
  if (!run.folders.insert(folder).second) return;
  // A folder that cannot be made shows in the extraction's failure.
  (void)MakeDirectoryPath(run.env, run.target + folder);
}

// The same archive gives the same failure whichever reader meets it first.
void KeepEarliest(Unpacking& run, size_t member, const Status& status) {
  if (status.ok()) return;
  std::lock_guard<std::mutex> lock(run.mutex);
  if (member >= run.failedMember) return;
  run.failedMember = member;
  run.failure = status;
}

// The partial file becomes the member; a name taken meanwhile wins, since
// nothing is ever written over.
Status PutInPlace(Env& env, const std::u16string& part, const std::u16string& path) {
  Status status = WaitOutHolds([&] { return env.RenameFile(part, path); });
  if (status.kind() == ErrorKind::kExists) {
    (void)env.RemoveFile(part);  // the member is there already
    return Status::Ok();
  }
  return status;
}

// Unpacks the current entry when it carries data and is not there yet.
void UnpackEntry(Unpacking& run, ArchiveReader& reader, size_t member) {
  std::u16string name = reader.EntryName();
  ReplaceAll(name, u"/", u"\\");
  if (reader.EntrySize() <= 0) return;
  if (reader.EntryIsSpecial() || !StaysInsideTarget(name)) return;
  std::u16string path = run.target + name;
  // What is there already may be the user's: it is never written over.
  if (run.env.FileSize(path) != -1) return;
  MakeFolderOnce(run, FolderPart(name));
  std::u16string part = path + kPartSuffix;
  Status status = reader.ExtractEntry(run.env, part);
  if (status.ok() && name == run.programMember) {
    std::lock_guard<std::mutex> lock(run.mutex);
    run.heldBack = part;
    return;
  }
  if (status.ok()) status = PutInPlace(run.env, part, path);
  if (status.ok()) {
    std::lock_guard<std::mutex> lock(run.mutex);
    ++run.count;
  }
  KeepEarliest(run, member, status);
}

// The reader that comes to a member first takes it, so a reader held up by
// a large member leaves the next ones to the other.
bool TakeMember(Unpacking& run, size_t member) {
  std::lock_guard<std::mutex> lock(run.mutex);
  if (member >= run.taken.size()) run.taken.resize(member + 1, false);
  if (run.taken[member]) return false;
  run.taken[member] = true;
  return true;
}

// Every reader lists all members and unpacks those it takes.
void UnpackShare(Unpacking& run, ArchiveReader& reader) {
  if (!reader.StartListing()) return;
  for (size_t member = 0; reader.NextEntry(); ++member)
    if (TakeMember(run, member)) UnpackEntry(run, reader, member);
}

// The first reader is open already; more are opened when they can be, and
// unpack on threads of their own.
void UnpackWithReaders(Unpacking& run, ArchiveReader& first, const std::u16string& archivePath) {
  std::vector<std::unique_ptr<ArchiveReader>> more;
  for (size_t i = 1; i < kReaders; ++i) {
    Status ignored;  // a reader short only means less help
    if (auto reader = ArchiveReader::Open(run.env, archivePath, &ignored))
      more.push_back(std::move(reader));
  }
  std::vector<std::thread> helpers;
  try {
    for (auto& reader : more) helpers.emplace_back([&run, &reader] { UnpackShare(run, *reader); });
  } catch (const std::system_error&) {
    // Without a thread for a reader, the readers there are take every member.
  }
  UnpackShare(run, first);
  for (std::thread& helper : helpers) helper.join();
}

// One after another: issued together from threads they took no less time,
// measured on ext4 once nothing else was being written out.
Status FlushFolders(Unpacking& run) {
  for (const std::u16string& folder : run.folders) {
    Status status = run.env.FlushFolder(run.target + folder);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

// The program arrives last, ready to run, and only into a target that holds
// every other member: its presence means the unpacking is whole.
void PlaceProgram(Unpacking& run) {
  if (run.heldBack.empty()) return;
  std::u16string path = run.target + run.programMember;
  Status status = run.failure.ok() ? run.env.MakeExecutable(run.heldBack) : run.failure;
  // Every other member is on the disk before the program's name is.
  if (status.ok()) status = FlushFolders(run);
  if (status.ok()) status = PutInPlace(run.env, run.heldBack, path);
  if (status.ok()) status = run.env.FlushFolder(FolderPart(path));
  if (status.ok()) {
    ++run.count;
    return;
  }
  (void)run.env.RemoveFile(run.heldBack);  // the cause is kept above
  Keep(&run.failure, status);
}

}  // namespace

int32_t UnpackArchive(Env& env, const std::u16string& archivePath, const std::u16string& target,
                      Status* failure, const std::u16string& programMember) {
  if (failure) *failure = Status::Ok();
  if (env.FileSize(archivePath) <= 0) {
    Keep(failure, Status::Error(ErrorKind::kNotFound, "unpack", archivePath, 0,
                                "the archive is missing or empty"));
    return 0;
  }
  Unpacking run{env, target, programMember};
  if (run.target.empty() || run.target.back() != u'\\') run.target += u'\\';

  Status opened;
  auto reader = OpenWithRetry(env, archivePath, &opened);
  if (!reader) {
    Keep(failure, opened);
    return 0;
  }
  KeepEarliest(run, 0, MakeDirectoryPath(env, run.target));
  run.folders.insert(u"");
  UnpackWithReaders(run, *reader, archivePath);
  PlaceProgram(run);
  Keep(failure, run.failure);
  return run.count;
}

}  // namespace tcv
