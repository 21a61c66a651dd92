#include "package/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include "platform/platform.h"

namespace tcv {
namespace {

bool ReadWholeFile(const std::u16string& path, std::string& bytes) {
  auto file = OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead);
  if (!file) return false;
  char buffer[65536];
  int64_t n;
  while ((n = file->Read(buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  return n == 0;
}

}  // namespace

std::unique_ptr<ArchiveReader> ArchiveReader::Open(const std::u16string& path) {
  std::unique_ptr<ArchiveReader> reader(new ArchiveReader());
  if (!ReadWholeFile(path, reader->bytes_)) return nullptr;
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

int64_t ArchiveReader::ExtractEntry(const std::u16string& filePath) {
  if (!entry_ || EntryIsFolder()) return -1;
  auto file = OpenFile(filePath, kAccessWrite, FileCreation::kCreateAlways, kShareNone);
  if (!file) return -1;
  int64_t written = 0;
  bool complete = CopyData(*file) && (written = file->Size()) >= 0;
  if (complete && archive_entry_size_is_set(entry_))
    complete = written == archive_entry_size(entry_);
  file.reset();
  if (!complete) {
    // No partial member may remain for the viewer to trip over.
    DeleteFileAt(filePath);
    return -1;
  }
  return written;
}

bool ArchiveReader::CopyData(File& file) {
  int64_t expected = 0;
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int result = archive_read_data_block(archive_, &block, &size, &offset);
    // The CRC-32 is checked when the data ends; a mismatch comes back as a
    // warning, which counts as a failure here.
    if (result == ARCHIVE_EOF) return true;
    if (result != ARCHIVE_OK || offset != expected) return false;
    if (size > 0 && file.Write(block, size) != static_cast<int64_t>(size)) return false;
    expected += static_cast<int64_t>(size);
  }
}

}  // namespace tcv
