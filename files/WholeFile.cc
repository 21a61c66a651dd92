#include "files/WholeFile.h"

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

Status WriteNewFile(Env& env, const std::u16string& path,
                    const std::function<Status(File&)>& write) {
  std::unique_ptr<File> file;
  Status status = WaitOutHolds([&] {
    return env.OpenFile(path, kAccessWrite, FileCreation::kCreateAlways, kShareNone, &file);
  });
  if (!status.ok()) return status;
  status = write(*file);
  return FirstFailure(status, file->Flush());
}

}  // namespace

Status ReadAll(File& file, std::string* bytes) {
  bytes->clear();
  int64_t size = 0;
  // Straight into place, in pieces as large as the file said it was; the
  // file may still grow or shrink meanwhile.
  size_t piece = file.Size(&size).ok() && size > 0 ? static_cast<size_t>(size) + 1 : 65536;
  size_t filled = 0;
  for (;;) {
    if (bytes->size() < filled + piece) bytes->resize(filled + piece);
    size_t got = 0;
    Status status = file.Read(bytes->data() + filled, piece, &got);
    if (!status.ok()) {
      bytes->clear();
      return status;
    }
    filled += got;
    if (got == 0) {
      bytes->resize(filled);
      return Status::Ok();
    }
    piece = 65536;
  }
}

Status ReadWholeFile(Env& env, const std::u16string& path, std::string* bytes) {
  bytes->clear();
  std::unique_ptr<File> file;
  Status status = WaitOutHolds([&] {
    return env.OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead, &file);
  });
  if (!status.ok()) return status;
  return ReadAll(*file, bytes);
}

Status ReplaceFileContent(Env& env, const std::u16string& path, const std::string& bytes) {
  return ReplaceFileContent(env, path, [&bytes](File& file) {
    return bytes.empty() ? Status::Ok() : file.Write(bytes.data(), bytes.size());
  });
}

Status ReplaceFileContent(Env& env, const std::u16string& path,
                          const std::function<Status(File&)>& write) {
  std::u16string temporary = TemporaryNameBeside(path);
  Status status = WriteNewFile(env, temporary, write);
  if (status.ok()) status = WaitOutHolds([&] { return env.ReplaceFileWith(temporary, path); });
  if (!status.ok()) {
    // The temporary file may not even exist; the failure that counts is
    // the one above.
    (void)env.RemoveFile(temporary);
  }
  return status;
}

}  // namespace tcv
