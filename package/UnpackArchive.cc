#include "package/UnpackArchive.h"

#include <memory>

#include "files/Text.h"
#include "package/ArchiveReader.h"
#include "package/MakeDirectoryPath.h"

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

// Windows drops trailing dots and blanks from a name, so ".. " and "..."
// can climb like "..".
bool ClimbsUp(const std::u16string& level) {
  size_t dots = 0;
  for (char16_t c : level) {
    if (c == u'.') ++dots;
    else if (c != u' ') return false;
  }
  return dots >= 2;
}

// Even though the package is a build input, a member name must not reach
// outside the target: no absolute name, no drive or stream colon, no level
// that climbs. The name has "\" separators here.
bool StaysInsideTarget(const std::u16string& name) {
  if (name.empty() || name.front() == u'\\') return false;
  if (name.find(u':') != std::u16string::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t end = name.find(u'\\', start);
    std::u16string level = name.substr(start, end == std::u16string::npos ? end : end - start);
    if (ClimbsUp(level)) return false;
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
}

// Unpacks the current entry when it carries data; true when it was written.
bool UnpackEntry(Env& env, ArchiveReader& reader, const std::u16string& target,
                 Status* failure) {
  std::u16string name = reader.EntryName();
  ReplaceAll(name, u"/", u"\\");
  if (reader.EntrySize() <= 0) return false;
  if (reader.EntryIsSpecial() || !StaysInsideTarget(name)) return false;
  std::u16string folder = FolderPart(name);
  std::u16string file = FileNamePart(name);
  // A folder that cannot be made shows in the extraction's failure.
  (void)MakeDirectoryPath(env, target + folder);
  Status status = reader.ExtractEntry(env, target + folder + file);
  Keep(failure, status);
  return status.ok();
}

}  // namespace

int32_t UnpackArchive(Env& env, const std::u16string& archivePath, const std::u16string& target,
                      Status* failure) {
  if (failure) *failure = Status::Ok();
  if (env.FileSize(archivePath) <= 0) {
    Keep(failure, Status::Error(ErrorKind::kNotFound, "unpack", archivePath, 0,
                                "the archive is missing or empty"));
    return 0;
  }
  std::u16string folder = target;
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';

  Status opened;
  auto reader = OpenWithRetry(env, archivePath, &opened);
  if (!reader) {
    Keep(failure, opened);
    return 0;
  }
  Keep(failure, MakeDirectoryPath(env, folder));
  if (!reader->StartListing()) return 0;

  int32_t count = 0;
  while (reader->NextEntry()) {
    if (UnpackEntry(env, *reader, folder, failure)) ++count;
  }
  return count;
}

}  // namespace tcv
