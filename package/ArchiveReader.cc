#include "package/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include "files/WholeFile.h"
#include "platform/platform.h"

namespace tcv {

std::unique_ptr<ArchiveReader> ArchiveReader::Open(Env& env, const std::u16string& path,
                                                   Status* failure) {
  std::unique_ptr<ArchiveReader> reader(new ArchiveReader());
  Status status = ReadWholeFile(env, path, &reader->bytes_);
  if (!status.ok()) {
    *failure = status;
    return nullptr;
  }
  *failure = Status::Error(ErrorKind::kIo, "read archive", path, 0, "not a ZIP archive");
  reader->archive_ = archive_read_new();
  if (!reader->archive_) return nullptr;
  archive_read_support_format_zip(reader->archive_);
  if (archive_read_open_memory(reader->archive_, reader->bytes_.data(), reader->bytes_.size()) !=
      ARCHIVE_OK)
    return nullptr;
  // libarchive names the format only when it reads the first header.
  reader->firstHeader_ = archive_read_next_header(reader->archive_, &reader->firstEntry_);
  if (archive_format(reader->archive_) == 0) return nullptr;
  reader->firstPending_ = true;
  *failure = Status::Ok();
  return reader;
}

ArchiveReader::~ArchiveReader() {
  if (archive_) archive_read_free(archive_);
}

bool ArchiveReader::StartListing() { return archive_ != nullptr; }

bool ArchiveReader::NextEntry() {
  entry_ = nullptr;
  struct archive_entry* next = nullptr;
  int result;
  if (firstPending_) {
    firstPending_ = false;
    result = firstHeader_;
    next = firstEntry_;
  } else {
    result = archive_read_next_header(archive_, &next);
  }
  if (result != ARCHIVE_OK) return false;
  entry_ = next;
  return true;
}

std::u16string ArchiveReader::EntryName() const {
  if (!entry_) return {};
  const char* name = archive_entry_pathname_utf8(entry_);
  if (!name) name = archive_entry_pathname(entry_);
  return name ? Utf8ToUtf16(name) : std::u16string();
}

int64_t ArchiveReader::EntrySize() const {
  if (!entry_ || EntryIsFolder()) return 0;
  return archive_entry_size(entry_);
}

bool ArchiveReader::EntryIsFolder() const {
  return entry_ && archive_entry_filetype(entry_) == AE_IFDIR;
}

bool ArchiveReader::EntryIsSpecial() const {
  if (!entry_) return false;
  mode_t type = archive_entry_filetype(entry_);
  if (type != AE_IFREG && type != AE_IFDIR) return true;
  return archive_entry_hardlink(entry_) != nullptr ||
         archive_entry_symlink(entry_) != nullptr;
}

Status ArchiveReader::ExtractEntry(Env& env, const std::u16string& filePath) {
  if (!entry_ || EntryIsFolder())
    return Status::Error(ErrorKind::kNotRegularFile, "extract", filePath, 0, "not a file entry");
  std::unique_ptr<File> file;
  Status status = env.CreatePrivateFile(filePath, &file);
  if (!status.ok()) return status;
  status = CopyData(*file, filePath);
  int64_t written = 0;
  if (status.ok()) status = file->Size(&written);
  if (status.ok() && archive_entry_size_is_set(entry_) && written != archive_entry_size(entry_))
    status = Status::Error(ErrorKind::kIo, "extract", filePath, 0, "the member's size differs");
  file.reset();
  if (!status.ok()) {
    // No partial member may remain for the viewer to trip over; the cause
    // that counts is the failure above.
    (void)env.RemoveFile(filePath);
  }
  return status;
}

Status ArchiveReader::CopyData(File& file, const std::u16string& filePath) {
  int64_t expected = 0;
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int result = archive_read_data_block(archive_, &block, &size, &offset);
    // The CRC-32 is checked when the data ends; a mismatch comes back as a
    // warning, which counts as a failure here.
    if (result == ARCHIVE_EOF) return Status::Ok();
    if (result != ARCHIVE_OK || offset != expected) {
      const char* text = archive_error_string(archive_);
      return Status::Error(ErrorKind::kIo, "extract", filePath, archive_errno(archive_),
                           text ? text : "damaged member data");
    }
    if (size > 0) {
      Status status = file.Write(block, size);
      if (!status.ok()) return status;
    }
    expected += static_cast<int64_t>(size);
  }
}

}  // namespace tcv
