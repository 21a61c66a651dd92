// Holds a file open in a second process for the sharing tests. Its orders
// come from "hold.txt" in the working folder (path, access, share, one per
// line) because program start passes no arguments.
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/platform.h"

using namespace tcv;

static bool Exists(const char* name) { return std::ifstream(name).good(); }

int main() {
  std::ifstream orders("hold.txt");
  std::string path, access, share;
  std::getline(orders, path);
  std::getline(orders, access);
  std::getline(orders, share);
  std::unique_ptr<File> file;
  Status status = SystemEnv().OpenFile(Utf8ToUtf16(path), static_cast<unsigned>(std::stoul(access)),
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
  std::remove("ready");
  return 0;
}
