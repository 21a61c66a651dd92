#include "package/UnpackArchive.h"

#include <cstdint>
#include <memory>
#include <set>

#include "files/PutInPlace.h"
#include "files/Text.h"
#include "package/ArchiveReader.h"
#include "package/MakeDirectoryPath.h"
#include "package/MemberName.h"

namespace tcv {
namespace {

void Keep(Status* first, const Status& status) {
  if (first && first->ok() && !status.ok()) *first = status;
}

// One unpacking: the folders it made, the program member held back, and the
// first failure.
struct Unpacking {
  Env& env;
  std::u16string target;
  std::u16string programMember;
  std::set<std::u16string> folders;
  std::u16string heldBack;  // the program member's partial file, when written
  Status failure;
  int32_t count = 0;
};

void MakeFolderOnce(Unpacking& run, const std::u16string& folder) {
  if (!run.folders.insert(folder).second) return;
  // Its own failure, not the extraction's "not found" that follows: no
  // space is the disk's, not the slot's.
  Keep(&run.failure, MakeDirectoryPath(run.env, run.target + folder));
}

Status Refused(const Unpacking& run, const std::u16string& name, const std::string& why) {
  return Status::Error(ErrorKind::kBadData, "unpack", run.target + name, 0, why);
}

// Unpacks the current entry when it carries data and is not there yet.
void UnpackEntry(Unpacking& run, ArchiveReader& reader) {
  std::u16string name = reader.EntryName();
  ReplaceAll(name, u"/", u"\\");
  // Never written, and the unpacking is not whole without it.
  if (reader.EntryIsSpecial()) return Keep(&run.failure, Refused(run, name, "a link"));
  if (reader.EntrySize() <= 0) return;
  if (!StaysInsideTarget(name))
    return Keep(&run.failure, Refused(run, name, "a name outside the target"));
  std::u16string path = run.target + name;
  // What is there already may be the user's: it is never written over.
  if (run.env.FileSize(path) != -1) return;
  MakeFolderOnce(run, FolderPart(name));
  std::u16string part = path + kPartSuffix;
  Status status = reader.ExtractEntry(run.env, part);
  if (status.ok() && name == run.programMember) {
    run.heldBack = part;
    return;
  }
  if (status.ok()) status = PutInPlace(run.env, part, path, Placing::kNewName);
  if (status.ok()) ++run.count;
  Keep(&run.failure, status);
}

// A header that cannot be read ends the listing as a failure. One reader on
// one thread: a second reader sharing the members out on the other core made
// a cold deploy slower (docs/performance.md, "One reader").
void UnpackAll(Unpacking& run, ArchiveReader& reader) {
  for (;;) {
    bool found = false;
    Status status = reader.NextEntry(&found);
    if (!status.ok()) return Keep(&run.failure, status);
    if (!found) return;
    UnpackEntry(run, reader);
  }
}

// The program arrives last, ready to run, and only into a target that holds
// every other member: its presence means the unpacking is whole.
void PlaceProgram(Unpacking& run) {
  if (run.heldBack.empty()) return;
  std::u16string path = run.target + run.programMember;
  Status status = run.failure.ok() ? run.env.MakeExecutable(run.heldBack) : run.failure;
  // Every other member is on the disk before the program's name is.
  if (status.ok()) status = run.env.FlushFileSystem(run.target);
  // Its own name may be lost to a power loss: the next run puts it in again.
  if (status.ok()) status = PutInPlace(run.env, run.heldBack, path, Placing::kNewName);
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
  // Open waits out another program's hold on the new archive itself.
  auto reader = ArchiveReader::Open(env, archivePath, &opened);
  if (!reader) {
    Keep(failure, opened);
    return 0;
  }
  Keep(&run.failure, MakeDirectoryPath(env, run.target));
  run.folders.insert(u"");
  UnpackAll(run, *reader);
  // Gone before the program's flush, the archive is dropped from memory
  // instead of being written to the disk (docs/performance.md, "The archive
  // goes before the flush").
  reader.reset();
  (void)env.RemoveFile(archivePath);  // a failure leaves it to the caller
  PlaceProgram(run);
  Keep(failure, run.failure);
  return run.count;
}

}  // namespace tcv
