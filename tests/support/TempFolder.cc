/*
 * Keeps a test's files on the real disk, in a folder that lives as long as its TempFolder object.
 * The file helpers pass names through ToFs, which leaves separators as they are, so program paths
 * need SystemPath first.
 */
#include "tests/support/TempFolder.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace tcv::test {

namespace {
fs::path ToFs(const std::u16string& path) { return fs::path(path); }
}  // namespace

char16_t Separator() { return static_cast<char16_t>(fs::path::preferred_separator); }

std::u16string SystemPath(std::u16string path) {
  for (char16_t& c : path)
    if (c == u'\\') c = Separator();
  return path;
}

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  fs::path base = fs::temp_directory_path();
  for (;;) {
    std::ostringstream name;
    // The counter keeps names apart within one process, across threads too; the stamp makes a
    // clash with another process unlikely.
    name << "tcv-test-" << stamp << "-" << counter++;
    fs::path candidate = base / name.str();
    // False means the folder already exists, so the next counter value is tried; other errors
    // throw and end the loop.
    if (fs::create_directory(candidate)) {
      path_ = candidate.u16string() + Separator();
      return;
    }
  }
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports failures instead of throwing, which would end the
  // program from a destructor.
  std::error_code ignored;
  fs::remove_all(ToFs(path_), ignored);
}

std::string TempFolder::Utf8(const std::u16string& name) const {
  return Utf16ToUtf8(Path(name));
}

std::string ReadBytes(const std::u16string& path) {
  std::ifstream in(ToFs(path), std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened yields an empty string, the same as an empty file.
  out << in.rdbuf();
  return out.str();
}

std::string FileDigest(const std::u16string& path) {
  std::string bytes = ReadBytes(path), digest;
  Status status = Md5Hex(bytes.data(), bytes.size(), &digest);
  return status.ok() ? digest : status.ToString();
}

void WriteBytes(const std::u16string& path, const std::string& bytes) {
  std::ofstream out(ToFs(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::u16string& path) {
  std::error_code ignored;
  return fs::exists(ToFs(path), ignored);
}

}  // namespace tcv::test
