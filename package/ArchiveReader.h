// ZIP reading over libarchive: the few operations that unpacking needs. The
// archive file is read through the platform's files, so a Unicode path opens
// the same way on every system, a block at a time and with seeking, so that
// libarchive can go to the central directory: only there are the sizes of
// members written with data descriptors, and the marks of links, to be
// found.
//
// Every warning or error of libarchive is a failure with libarchive's own
// words as its cause; only the end of the archive ends the listing. Member
// names are read as UTF-8 when a member's UTF-8 flag is set and as code page
// 437 (the ZIP format's own rule) otherwise, whatever the process's locale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Env.h"

struct archive;
struct archive_entry;

namespace tcv {

class ArchiveReader {
 public:
  // Null when the file cannot be opened or read or is not a ZIP archive;
  // the cause goes to *failure, which must be given.
  static std::unique_ptr<ArchiveReader> Open(Env& env, const std::u16string& path,
                                             Status* failure);
  ~ArchiveReader();  // releases the archive and its file

  // The archive file, read a block at a time.
  struct Source;
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Makes the next entry current: *found is false at the end of the
  // archive. A header that is not read cleanly (damaged, cut short, a name
  // that is not valid in its encoding) is a failure, and the listing ends.
  Status NextEntry(bool* found);

  // The current entry's name as stored ("/" separators, a final "/" for a
  // folder).
  std::u16string EntryName() const;
  bool EntryIsFolder() const;

  // Writes the current entry's data to filePath, a name of the caller's own
  // that nobody else opens, replacing a file there. Its data is safe on the
  // disk after the next Env::FlushFileSystem.
  // Fails for a folder, a file that cannot be created or written, or data
  // that cannot be read completely or fails its CRC-32; a file created
  // before such a failure is deleted again.
  Status ExtractEntry(Env& env, const std::u16string& filePath);

 private:
  ArchiveReader() = default;
  Status Start();
  Status NotZip() const;
  Status Damaged(const std::string& what, const std::u16string& path) const;
  Status CopyData(File& file, const std::u16string& filePath);

  std::u16string path_;
  std::unique_ptr<Source> source_;
  struct archive* archive_ = nullptr;
  struct archive_entry* entry_ = nullptr;
  std::u16string name_;  // the current entry's
  // Open reads the first header to learn that the file is a ZIP archive;
  // NextEntry hands it out first.
  int firstHeader_ = 0;
  struct archive_entry* firstEntry_ = nullptr;
  bool firstPending_ = false;
};

}  // namespace tcv
