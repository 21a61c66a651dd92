// A second process for the seam's tests. Its orders come from files in the
// working folder, because program start passes no arguments: "hold.txt"
// (path, access, share, one per line) holds a file open; "lock.txt" (path)
// takes the launch lock on a file; "exit.txt" (a number) is the exit status.
// It answers in "ready" and keeps what it took until "quit" appears.
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/platform.h"

using namespace tcv;

static bool Exists(const char* name) { return std::ifstream(name).good(); }

static Status Lock(std::unique_ptr<ProcessLock>* lock) {
  std::ifstream orders("lock.txt");
  std::string path;
  std::getline(orders, path);
  return SystemEnv().LockAcrossProcesses(Utf8ToUtf16(path), 0, lock);
}

int main() {
  std::unique_ptr<ProcessLock> lock;
  Status status = Exists("lock.txt") ? Lock(&lock) : Status::Ok();
  std::ifstream orders("hold.txt");
  std::string path, access, share;
  std::getline(orders, path);
  std::getline(orders, access);
  std::getline(orders, share);
  std::unique_ptr<File> file;
  if (!path.empty()) status = SystemEnv().OpenFile(Utf8ToUtf16(path), static_cast<unsigned>(std::stoul(access)),
                                       FileCreation::kOpenExisting,
                                       static_cast<unsigned>(std::stoul(share)), &file);
  {
    std::ofstream answer("ready.tmp");
    if (status.ok()) answer << "held";
    else if (status.kind() == ErrorKind::kSharingViolation) answer << "refused";
    else answer << "failed: " << status.ToString();
  }
  std::rename("ready.tmp", "ready");
  for (int i = 0; i < 3000 && !Exists("quit"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  file.reset();
  lock.reset();
  std::remove("ready");
  int code = 0;
  std::ifstream("exit.txt") >> code;
  return code;
}
