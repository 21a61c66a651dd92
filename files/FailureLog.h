// The failure log for support: one short line per failure, in the
// program's home, so that "it will not open" can be answered from the
// user's disk. The program never reads it back, and a log that cannot be
// written changes nothing about the run: its lines go to standard error
// instead.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Env.h"

namespace tcv {

class FailureLog {
 public:
  // The log grows to about this size, then loses its older half.
  static constexpr int64_t kLimitBytes = 64 * 1024;

  // Lines go to path and name the version.
  FailureLog(Env& env, std::u16string path, std::string version);

  // From now on lines go to path; an empty path has no log file, and its
  // lines go to standard error.
  void SetPath(std::u16string path) { path_ = std::move(path); }

  // Appends "UTC time, version, step: cause" as one line.
  void Record(const std::string& step, const Status& cause);

  const std::u16string& path() const { return path_; }

 private:
  Status Append(const std::string& line);

  Env& env_;
  std::u16string path_;
  std::string version_;
};

// The time as "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970 in UTC.
std::string UtcTimeText(int64_t secondsSince1970);

}  // namespace tcv
