#include "package/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "files/WaitOutHolds.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "platform/utf8_scope.h"

namespace tcv {

struct ArchiveReader::Source {
  std::unique_ptr<File> file;
  int64_t size = 0;
  int64_t position = 0;
  std::vector<char> block;
  Status failure;  // why the file could not be read, when it could not
};

namespace {

using Source = ArchiveReader::Source;

// libarchive asks for more bytes through these, a block at a time.
constexpr size_t kBlockSize = 1 << 18;

la_ssize_t ReadBlock(struct archive* archive, void* data, const void** block) {
  auto* source = static_cast<Source*>(data);
  size_t got = 0;
  Status status = source->file->Read(source->block.data(), source->block.size(), &got);
  if (!status.ok()) {
    source->failure = status;
    archive_set_error(archive, EIO, "%s", status.ToString().c_str());
    return ARCHIVE_FATAL;
  }
  source->position += static_cast<int64_t>(got);
  *block = source->block.data();
  return static_cast<la_ssize_t>(got);
}

la_int64_t SeekTo(struct archive* archive, void* data, la_int64_t offset, int whence) {
  auto* source = static_cast<Source*>(data);
  int64_t target = offset;
  if (whence == SEEK_CUR) target += source->position;
  if (whence == SEEK_END) target += source->size;
  if (target < 0) target = 0;
  Status status = source->file->Seek(target);
  if (!status.ok()) {
    source->failure = status;
    archive_set_error(archive, EIO, "%s", status.ToString().c_str());
    return ARCHIVE_FATAL;
  }
  source->position = target;
  return target;
}

la_int64_t SkipAhead(struct archive* archive, void* data, la_int64_t request) {
  auto* source = static_cast<Source*>(data);
  int64_t before = source->position;
  int64_t target = std::min<int64_t>(before + request, source->size);
  // libarchive takes a negative count for bytes skipped and asks again for
  // ever; skipping nothing makes it read its way instead, and that read
  // meets the failure.
  if (SeekTo(archive, data, target, SEEK_SET) < 0) return 0;
  return target - before;
}

// wchar_t is UTF-16 on Windows and UTF-32 elsewhere.
std::u16string WideToUtf16(const wchar_t* wide) {
  std::u16string text;
  for (; *wide; ++wide) {
    if (sizeof(wchar_t) == 2) text += static_cast<char16_t>(*wide);
    else utf::AppendUtf16(static_cast<char32_t>(*wide), text);
  }
  return text;
}

// A ZIP reader whose member names come out as Unicode whatever the locale:
// libarchive learns the system's text once, when the first conversion is
// set up, and that happens here, inside the scope that makes it UTF-8.
// Names without the UTF-8 flag are code page 437, as the ZIP format says.
struct archive* NewZipReader(const std::u16string& path, Status* failure) {
  Utf8Scope utf8;
  if (!utf8.ok()) {
    *failure = Status::Error(ErrorKind::kOther, "read archive", path, 0,
                             "the system offers no UTF-8 text conversion");
    return nullptr;
  }
  struct archive* archive = archive_read_new();
  if (!archive) {
    *failure = Status::Error(ErrorKind::kOther, "read archive", path, ENOMEM, "out of memory");
    return nullptr;
  }
  archive_read_support_format_zip(archive);
  if (archive_read_set_format_option(archive, "zip", "hdrcharset", "CP437") != ARCHIVE_OK) {
    const char* text = archive_error_string(archive);
    *failure = Status::Error(ErrorKind::kOther, "read archive", path, 0,
                             text ? text : "no conversion from code page 437");
    archive_read_free(archive);
    return nullptr;
  }
  return archive;
}

}  // namespace

std::unique_ptr<ArchiveReader> ArchiveReader::Open(Env& env, const std::u16string& path,
                                                   Status* failure) {
  std::unique_ptr<ArchiveReader> reader(new ArchiveReader());
  reader->path_ = path;
  reader->source_ = std::make_unique<Source>();
  Source& source = *reader->source_;
  // Read a block at a time, and seek: the archive is never held whole, and
  // libarchive finds the central directory by seeking to it.
  Status status = WaitOutHolds(env, [&] {
    return env.OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead, &source.file);
  });
  if (status.ok()) status = source.file->Size(&source.size);
  if (!status.ok()) {
    *failure = status;
    return nullptr;
  }
  // No larger than the archive: a small one costs no fresh pages.
  source.block.resize(static_cast<size_t>(
      std::max<int64_t>(1, std::min<int64_t>(source.size, static_cast<int64_t>(kBlockSize)))));
  reader->archive_ = NewZipReader(path, failure);
  if (!reader->archive_) return nullptr;
  struct archive* archive = reader->archive_;
  archive_read_set_read_callback(archive, ReadBlock);
  archive_read_set_seek_callback(archive, SeekTo);
  archive_read_set_skip_callback(archive, SkipAhead);
  archive_read_set_callback_data(archive, &source);
  *failure = archive_read_open1(archive) == ARCHIVE_OK ? reader->Start() : reader->NotZip();
  if (!failure->ok()) return nullptr;
  return reader;
}

// libarchive names the format only when it reads the first header; that
// header is handed out by the first NextEntry.
Status ArchiveReader::Start() {
  firstHeader_ = archive_read_next_header(archive_, &firstEntry_);
  if (archive_format(archive_) == 0) return NotZip();
  firstPending_ = true;
  return Status::Ok();
}

Status ArchiveReader::NotZip() const {
  if (!source_->failure.ok()) return source_->failure;
  return Status::Error(ErrorKind::kBadData, "read archive", path_, 0, "not a ZIP archive");
}

Status ArchiveReader::Damaged(const std::string& what, const std::u16string& path) const {
  if (!source_->failure.ok()) return source_->failure;
  const char* text = archive_error_string(archive_);
  return Status::Error(ErrorKind::kBadData, what, path, archive_errno(archive_),
                       text ? text : "damaged archive");
}

ArchiveReader::~ArchiveReader() {
  if (archive_) archive_read_free(archive_);
}

Status ArchiveReader::NextEntry(bool* found) {
  *found = false;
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
  if (result == ARCHIVE_EOF) return Status::Ok();
  // A warning too: a header read with one (a name that cannot be converted,
  // among others) is not the member the archive holds.
  if (result != ARCHIVE_OK) return Damaged("read archive", path_);
  // Converted on this thread, which libarchive asks for its text again.
  // The wide form is the one every system holds whole: Windows keeps the
  // name as UTF-16 from the header on.
  Utf8Scope utf8;
  const wchar_t* name = archive_entry_pathname_w(next);
  if (!name)
    return Status::Error(ErrorKind::kBadData, "read archive", path_, 0,
                         "a member's name cannot be read");
  name_ = WideToUtf16(name);
  entry_ = next;
  *found = true;
  return Status::Ok();
}

std::u16string ArchiveReader::EntryName() const {
  return entry_ ? name_ : std::u16string();
}

bool ArchiveReader::EntryIsFolder() const {
  return entry_ && archive_entry_filetype(entry_) == AE_IFDIR;
}

Status ArchiveReader::ExtractEntry(Env& env, const std::u16string& filePath) {
  if (!entry_ || EntryIsFolder())
    return Status::Error(ErrorKind::kNotRegularFile, "extract", filePath, 0, "not a file entry");
  std::unique_ptr<File> file;
  Status status = env.CreatePrivateFile(filePath, &file);
  if (!status.ok()) return status;
  status = CopyData(*file, filePath);
  // The file system is flushed before the viewer goes in; the member's data
  // must be there by then, or a power loss leaves a slot that looks whole
  // with empty members.
  if (status.ok()) status = file->FlushWithFileSystem();
  int64_t written = 0;
  if (status.ok()) status = file->Size(&written);
  if (status.ok() && archive_entry_size_is_set(entry_) && written != archive_entry_size(entry_))
    status =
        Status::Error(ErrorKind::kBadData, "extract", filePath, 0, "the member's size differs");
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
    if (result != ARCHIVE_OK) return Damaged("extract", filePath);
    if (offset != expected)
      return Status::Error(ErrorKind::kBadData, "extract", filePath, 0, "the member has holes");
    if (size > 0) {
      Status status = file.Write(block, size);
      if (!status.ok()) return status;
    }
    expected += static_cast<int64_t>(size);
  }
}

}  // namespace tcv
