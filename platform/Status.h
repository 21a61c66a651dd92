// The result of an operation that can fail, carrying its cause: what was
// being done, the path it was done to, and the operating system's error code
// with its text. An ok Status carries nothing.
#pragma once

#include <string>

namespace tcv {

// What callers need to tell apart; the code and text keep the detail.
enum class ErrorKind {
  kNone,
  kNotFound,          // the file or a folder on its path is missing
  kExists,            // the name is taken
  kNoSpace,           // the disk or the quota is full
  kAccessDenied,      // no permission, read-only medium, or a file in the way
  kSharingViolation,  // another open's sharing refuses this one
  kNotRegularFile,    // a folder, a FIFO, a device
  kReadOnly,          // the medium or file system takes no writes
  kIo,                // the medium failed, or a read or write fell short
  kBadData,           // content that is not in the form it must have (an archive)
  kUntrusted,         // another account could have made or changed it: a folder
                      // or file not this user's, one others may write, a link
  kOther,
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(ErrorKind kind, std::string what, std::u16string path, long code,
                      std::string text);

  bool ok() const { return kind_ == ErrorKind::kNone; }
  ErrorKind kind() const { return kind_; }
  const std::string& what() const { return what_; }
  const std::u16string& path() const { return path_; }
  long code() const { return code_; }
  const std::string& text() const { return text_; }

  // The same failure described as a later step: "unpack" failing because
  // "write" failed keeps the write's path and code. A cause that begins
  // with step already is returned as it is.
  Status Within(const std::string& step) const;

  // One line of UTF-8: "what: path: text (code N)".
  std::string ToString() const;

 private:
  ErrorKind kind_ = ErrorKind::kNone;
  std::string what_;
  std::u16string path_;
  long code_ = 0;
  std::string text_;
};

// The first failure of two steps; ok when both are.
inline Status FirstFailure(Status first, Status second) {
  return first.ok() ? second : first;
}

}  // namespace tcv
