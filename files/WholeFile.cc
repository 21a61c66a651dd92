#include "files/WholeFile.h"

#include "files/PutInPlace.h"
#include "files/Text.h"
#include "files/WaitOutHolds.h"

namespace tcv {
namespace {

// One name per file, so that a write after a process that died half-way
// takes over what it left instead of leaving it for ever. Two writers of
// one file take turns: the name is held without sharing while it is written.
std::u16string TemporaryNameBeside(const std::u16string& path) {
  return FolderPart(path) + u"~" + FileNamePart(path) + u".tmp";
}

// What has the name is removed (a leftover, or a link: never followed) and
// the file made anew, exclusively, so that nothing put under the name
// meanwhile is written through. A writer that holds the name refuses the
// removal, and is waited out.
Status CreateTemporary(Env& env, const std::u16string& path, std::unique_ptr<File>* file) {
  Status removed = env.RemoveFile(path);
  if (!removed.ok() && removed.kind() != ErrorKind::kNotFound) return removed;
  return env.OpenFile(path, kAccessWrite, FileCreation::kCreateNew, kShareNone, file);
}

Status WriteNewFile(Env& env, const std::u16string& path,
                    const std::function<Status(File&)>& write, Durability durability) {
  std::unique_ptr<File> file;
  Status status = WaitOutHolds(env, [&] { return CreateTemporary(env, path, &file); });
  if (!status.ok()) return status;
  status = write(*file);
  if (durability == Durability::kVisible) return status;
  return FirstFailure(status, file->Flush());
}

}  // namespace

Status ReadAll(File& file, std::string* bytes) {
  int64_t size = 0;
  // Read in place, with one byte more than the file says it holds, so that
  // the read that meets its end needs no more room; a file that grows
  // meanwhile doubles the room.
  size_t room = file.Size(&size).ok() && size > 0 ? static_cast<size_t>(size) + 1 : 65536;
  bytes->assign(room, '\0');
  size_t filled = 0;
  for (;;) {
    if (filled == bytes->size()) bytes->resize(2 * bytes->size());
    size_t got = 0;
    Status status = file.Read(bytes->data() + filled, bytes->size() - filled, &got);
    if (!status.ok()) {
      bytes->clear();
      return status;
    }
    if (got == 0) {
      bytes->resize(filled);
      return Status::Ok();
    }
    filled += got;
  }
}

Status ReadWholeFile(Env& env, const std::u16string& path, std::string* bytes) {
  bytes->clear();
  std::unique_ptr<File> file;
  Status status = WaitOutHolds(env, [&] {
    return env.OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead, &file);
  });
  if (!status.ok()) return status;
  return ReadAll(*file, bytes);
}

Status ReplaceFileContent(Env& env, const std::u16string& path, const std::string& bytes,
                          Durability durability) {
  return ReplaceFileContent(
      env, path,
      [&bytes](File& file) {
        return bytes.empty() ? Status::Ok() : file.Write(bytes.data(), bytes.size());
      },
      durability);
}

Status ReplaceFileContent(Env& env, const std::u16string& path,
                          const std::function<Status(File&)>& write, Durability durability) {
  std::u16string temporary = TemporaryNameBeside(path);
  Status status = WriteNewFile(env, temporary, write, durability);
  if (!status.ok()) {
    // The temporary file may not even exist; the failure that counts is
    // the one above.
    (void)env.RemoveFile(temporary);
    return status;
  }
  return PutInPlace(env, temporary, path, Placing::kReplace, durability);
}

}  // namespace tcv
