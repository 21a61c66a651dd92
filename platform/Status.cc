/*
 * Builds failure values, prefixes them with the steps they passed through and prints them as one
 * line.
 */
#include "platform/Status.h"

#include "platform/platform.h"

namespace tcv {

Status Status::Error(ErrorKind kind, std::string what, std::u16string path, long code,
                     std::string text) {
  Status status;
  // A failure must never carry kNone, or ok() would report success.
  status.kind_ = kind == ErrorKind::kNone ? ErrorKind::kOther : kind;
  status.what_ = std::move(what);
  status.path_ = std::move(path);
  status.code_ = code;
  status.text_ = std::move(text);
  return status;
}

// Within("unpack") turns "write" into "unpack: write"; applied again, it returns that unchanged.
Status Status::Within(const std::string& step) const {
  // A step that the cause names already is said once.
  if (ok() || what_ == step || what_.compare(0, step.size() + 2, step + ": ") == 0) return *this;
  Status status = *this;
  status.what_ = step + ": " + what_;
  return status;
}

std::string Status::ToString() const {
  if (ok()) return "ok";
  std::string line = what_;
  if (!path_.empty()) line += ": " + Utf16ToUtf8(path_);
  // With neither path nor text, "open" reads "open: failed".
  line += ": " + (text_.empty() ? std::string("failed") : text_);
  if (code_ != 0) line += " (code " + std::to_string(code_) + ")";
  return line;
}

}  // namespace tcv
