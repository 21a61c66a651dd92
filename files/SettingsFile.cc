#include "files/SettingsFile.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "files/WaitOutHolds.h"
#include "files/WholeFile.h"
#include "platform/platform.h"

namespace tcv {

namespace {

bool HoldsLineEnd(const std::u16string& text) {
  return text.find_first_of(u"\r\n") != std::u16string::npos;
}

// Reading cuts a key at "=", drops its blanks at either end, and takes a
// line that starts with ";" or "[" for something else; such a key would be
// added again on every write and never found.
bool KeyReadsBack(const std::u16string& key) {
  if (key.find(u'=') != std::u16string::npos || HoldsLineEnd(key)) return false;
  if (key.empty()) return true;
  char16_t first = key.front();
  char16_t last = key.back();
  return first != u';' && first != u'[' && first != u' ' && first != u'\t' &&
         last != u' ' && last != u'\t';
}

// The three opens, from most to least capable; the last two leave the file
// readable only. The failure is the first open's: it says why the file
// cannot be used as it should.
Status OpenForSession(Env& env, const std::u16string& path, std::unique_ptr<File>* file,
                      bool* readOnly) {
  *readOnly = false;
  Status status = WaitOutHolds(env, [&] {
    return env.OpenFile(path, kAccessRead | kAccessWrite, FileCreation::kOpenExisting, kShareRead,
                        file);
  });
  if (status.ok()) return status;
  if (env.OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead, file).ok() ||
      env.OpenFile(path, kAccessRead, FileCreation::kOpenExisting, kShareRead | kShareWrite,
                   file)
          .ok()) {
    *readOnly = true;
    return Status::Ok();
  }
  return status;
}

// Through a buffer of its own: a file of many thousand entries is never
// held formatted whole beside its text.
Status WriteFormatted(const SettingsText& text, File& file) {
  constexpr size_t kBufferSize = 64 * 1024;
  std::string buffer;
  buffer.reserve(kBufferSize);
  Status status;
  auto write = [&](std::string_view bytes) {
    if (status.ok() && !bytes.empty()) status = file.Write(bytes.data(), bytes.size());
  };
  text.Format([&](std::string_view piece) {
    if (buffer.size() + piece.size() > kBufferSize) {
      write(buffer);
      buffer.clear();
    }
    if (piece.size() > kBufferSize) write(piece);
    else buffer.append(piece);
  });
  write(buffer);
  return status;
}

// New entries after the last line go into the file where it lies: what is
// there is not written again, which for a file of many thousand entries is
// most of a launch's disk work. Lines not all added and forced to the disk
// are cut off again, so the file is as it was; a line cut short by a crash
// has no line end and is read as nothing.
Status AppendLines(File& file, const std::u16string& path, int64_t size,
                   const std::string& lines) {
  int64_t now = 0;
  Status status = file.Size(&now);
  if (status.ok() && now != size)
    return Status::Error(ErrorKind::kIo, "append settings", path, 0,
                         "another program changed the file while it was read");
  if (status.ok()) status = file.Seek(size);
  if (status.ok()) status = file.Write(lines.data(), lines.size());
  if (status.ok()) status = file.Flush();
  if (!status.ok() && file.Seek(size).ok()) (void)file.Truncate();
  return status;
}

}  // namespace

SettingsFile::SettingsFile(Env& env, std::u16string path) : env_(env), path_(std::move(path)) {}

SettingsFile::~SettingsFile() = default;

void SettingsFile::Forget() {
  file_.reset();
  text_.reset();
  created_ = false;
  dropChanges_ = Status::Ok();
}

Status SettingsFile::Open() {
  Forget();
  text_ = std::make_unique<SettingsText>();
  text_->Expect(expected_);
  bool readOnly = false;
  Status status = OpenForSession(env_, path_, &file_, &readOnly);
  if (readOnly)
    dropChanges_ = Status::Error(ErrorKind::kSharingViolation, "write settings", path_, 0,
                                 "the file could only be read; the changes are dropped");
  if (status.ok()) status = ReadText();
  // Only a file that is not there yet may be made from the writes alone;
  // one that exists but cannot be read would lose every entry it holds.
  if (!status.ok()) {
    if (status.kind() != ErrorKind::kNotFound) dropChanges_ = status;
    text_ = std::make_unique<SettingsText>();
  }
  return status;
}

// A file in the program's own form is scanned through one buffer used
// again for each piece: read whole, a file of many thousand entries would
// cost a fresh page of memory for every 4 KiB of it, more than the rest of
// a launch's work with it (docs/performance.md, "The file is scanned through
// one reused buffer"). Any other file is read whole.
Status SettingsFile::ReadText() {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  constexpr int64_t kPiece = 64 * 1024;
  // A small file gets a buffer of its size (one more byte sees its end):
  // every 4 KiB of a fresh buffer costs a page fault.
  int64_t size = kPiece;
  if (!file_->Size(&size).ok() || size < 0 || size >= kPiece) size = kPiece - 1;
  std::string buffer(static_cast<size_t>(size) + 1, '\0');
  size_t filled = 0;
  bool pieces = false;
  for (;;) {
    if (filled == buffer.size()) buffer.resize(2 * buffer.size());
    size_t got = 0;
    Status status = file_->Read(buffer.data() + filled, buffer.size() - filled, &got);
    if (!status.ok()) return status;
    filled += got;
    bool atEnd = got == 0;
    if (!pieces && (filled >= kMark.size() || atEnd)) {
      if (std::string_view(buffer.data(), filled).substr(0, kMark.size()) != kMark) {
        std::string rest;
        status = ReadAll(*file_, &rest);
        if (status.ok()) text_->Load(buffer.substr(0, filled) + rest);
        return status;
      }
      pieces = true;
      text_->BeginPieces();
      buffer.erase(0, kMark.size());
      buffer.resize(buffer.size() + kMark.size());
      filled -= kMark.size();
    }
    if (!pieces) continue;
    std::string_view read(buffer.data(), filled);
    if (atEnd) {
      text_->ScanPiece(read, true);
      return Status::Ok();
    }
    size_t lines = read.rfind('\n') + 1;  // 0 when no line ends in it yet
    if (lines == 0) continue;
    text_->ScanPiece(read.substr(0, lines), false);
    buffer.erase(0, lines);
    buffer.resize(buffer.size() + lines);
    filled -= lines;
  }
}

// The whole text, for a key the scan did not look for, or to be written.
Status SettingsFile::LoadText() {
  if (text_->Holds()) return Status::Ok();
  std::string bytes;
  Status status = file_->Seek(0);
  if (status.ok()) status = ReadAll(*file_, &bytes);
  if (status.ok() && bytes.size() != text_->BytesRead())
    status = Status::Error(ErrorKind::kIo, "read settings", path_, 0,
                           "another program changed the file while it was read");
  if (status.ok()) text_->Load(std::move(bytes));
  // What could not be read must not be written over.
  if (!status.ok() && dropChanges_.ok()) dropChanges_ = status;
  return status;
}

Status SettingsFile::Create() {
  Forget();
  // The old content is not cut here: it is replaced whole at Close, so a
  // failed close never leaves an emptied file behind.
  Status status = env_.OpenFile(path_, kAccessRead | kAccessWrite, FileCreation::kOpenAlways,
                                kShareRead, &file_);
  if (!status.ok()) return status;
  text_ = std::make_unique<SettingsText>();
  created_ = true;
  return Status::Ok();
}

void SettingsFile::ExpectKeys(const std::vector<std::u16string>& keys) {
  expected_.clear();
  for (const std::u16string& key : keys) expected_.push_back(Utf16ToUtf8(key));
  if (text_) text_->Expect(expected_);
}

void SettingsFile::AddComment(const std::u16string& text) {
  if (text_) text_->AddComment(Utf16ToUtf8(text));
}

void SettingsFile::WriteString(const std::u16string& key, const std::u16string& value) {
  if (!text_ || !KeyReadsBack(key) || HoldsLineEnd(value)) return;
  std::string utf8Key = Utf16ToUtf8(key);
  // A text that could not be loaded takes the write all the same; Close
  // then drops it and tells why.
  if (!text_->Knows(utf8Key)) (void)LoadText();
  text_->Write(std::move(utf8Key), Utf16ToUtf8(value));
}

std::u16string SettingsFile::ReadString(const std::u16string& key,
                                        const std::u16string& fallback) {
  if (!text_) return fallback;
  std::string utf8Key = Utf16ToUtf8(key);
  if (!text_->Knows(utf8Key) && !LoadText().ok()) return fallback;
  std::optional<std::string_view> value = text_->Find(utf8Key);
  if (!value) return fallback;
  return Utf8ToUtf16(std::string(TrimSettingsBlanks(*value)));
}

Status SettingsFile::Close() {
  if (!text_) return Status::Ok();
  Status status;
  if (!created_ && !text_->Changed()) {
    // Nothing to write.
  } else if (!dropChanges_.ok()) {
    status = dropChanges_;
  } else if (std::optional<std::string> lines = file_ ? text_->AppendedLines() : std::nullopt) {
    status = AppendLines(*file_, path_, static_cast<int64_t>(text_->BytesRead()), *lines);
  } else {
    // A file held open by this process cannot be replaced on Windows, so
    // the session's own hold ends before the new content goes in.
    status = LoadText();
    file_.reset();
    if (status.ok())
      status = ReplaceFileContent(env_, path_,
                                  [this](File& file) { return WriteFormatted(*text_, file); });
  }
  Forget();
  return status;
}

}  // namespace tcv
