#include "files/FailureLog.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "files/Text.h"
#include "files/WaitOutHolds.h"
#include "files/WholeFile.h"
#include "platform/platform.h"

namespace tcv {
namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t dayOfEra = days - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  *day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  *month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

// The newer half of the log, starting at a line.
std::string NewerHalf(const std::string& log) {
  size_t cut = log.find('\n', log.size() / 2);
  return cut == std::string::npos ? std::string() : log.substr(cut + 1);
}

// Another instance may be writing its own line this moment, or another
// program holding the file, as for any of the program's own files.
Status OpenLog(Env& env, const std::u16string& path, std::unique_ptr<File>* file) {
  return WaitOutHolds(env, [&] {
    return env.OpenFile(path, kAccessRead | kAccessWrite, FileCreation::kOpenAlways, kShareRead,
                        file);
  });
}

}  // namespace

std::string UtcTimeText(int64_t secondsSince1970) {
  int64_t days = secondsSince1970 / 86400, seconds = secondsSince1970 % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  int64_t year = 0;
  int month = 0, day = 0;
  CivilFromDays(days, &year, &month, &day);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ",
                static_cast<long long>(year), month, day, static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

FailureLog::FailureLog(Env& env, std::u16string path, std::string version)
    : env_(env), path_(std::move(path)), version_(std::move(version)) {}

void FailureLog::Record(const std::string& step, const Status& cause) {
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  std::string line = UtcTimeText(now) + " " + version_ + " " + cause.Within(step).ToString();
  // One line each, whatever the cause's text holds.
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  // Without a place for the log the cause still goes somewhere. A log
  // that cannot be written changes nothing: the user has the message, and
  // the run goes on exactly as it would have.
  if (path_.empty()) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    return;
  }
  (void)Append(line + "\r\n");
}

Status FailureLog::Append(const std::string& line) {
  std::unique_ptr<File> file;
  Status status = OpenLog(env_, path_, &file);
  if (!status.ok()) return status;
  int64_t size = 0;
  status = file->Size(&size);
  if (!status.ok()) return status;
  if (size + static_cast<int64_t>(line.size()) <= kLimitBytes) {
    status = file->Seek(size);
    return status.ok() ? file->Write(line.data(), line.size()) : status;
  }
  std::string log;
  // A log that cannot be read back is not cut: the line still goes in, at
  // its end, rather than being lost.
  if (!ReadAll(*file, &log).ok()) {
    status = file->Seek(size);
    return status.ok() ? file->Write(line.data(), line.size()) : status;
  }
  log = NewerHalf(log) + line;
  status = file->Seek(0);
  if (status.ok()) status = file->Write(log.data(), log.size());
  return status.ok() ? file->Truncate() : status;
}

}  // namespace tcv
