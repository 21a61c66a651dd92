// The stand-in viewer's processes, as its record names them ("process=" id
// and start time on each line). A stand-in asked to quit lets go of its
// configuration and removes "quit" before its process has ended; the slot
// is free for the next launch only once the process is gone (its program's
// file is writable again, its claim no longer runs), which on a loaded
// machine, and under a sanitizer's exit checks, takes a while longer.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "files/Text.h"
#include "platform/platform.h"
#include "tests/support/TempFolder.h"

namespace tcv::test {

// Every process that the record at recordPath names.
inline std::vector<ProcessIdentity> RecordedViewerProcesses(const std::u16string& recordPath) {
  std::vector<ProcessIdentity> processes;
  std::string record = ReadBytes(SystemPath(recordPath));
  const std::string field = "\tprocess=";
  for (size_t at = record.find(field); at != std::string::npos; at = record.find(field, at)) {
    at += field.size();
    char* end = nullptr;
    ProcessIdentity process{};
    process.Id = std::strtoull(record.c_str() + at, &end, 10);
    process.StartTime = std::strtoull(end, nullptr, 10);
    processes.push_back(process);
  }
  return processes;
}

// Waits until none of the processes that the record names runs, at most
// until deadline; false when one still runs then, or when the record names
// none (no viewer recorded itself, or the record lost its form).
inline bool WaitForRecordedViewersToEnd(const std::u16string& recordPath,
                                        std::chrono::steady_clock::time_point deadline) {
  std::vector<ProcessIdentity> processes = RecordedViewerProcesses(recordPath);
  if (processes.empty()) return false;
  for (const ProcessIdentity& process : processes) {
    while (SystemEnv().ProcessRuns(process)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return true;
}

}  // namespace tcv::test
