// Files on Windows: the system's own sharing modes.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace tcv {
namespace {

// Opens, reads, writes, measures, deletes and moves files through Win32 calls, with UTF-16 paths
// passed through Wide. OpenFile turns portable access, sharing and creation values into Win32 ones
// and hands the resulting handle to a WindowsFile, whose Handle member closes it on destruction.
// Reads, writes and truncation share that handle's file position, so their order matters. Failures
// come back as null, false or a negative number.
class Handle final {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  // A copy would close the same handle twice.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  // Win32 calls report failure as either value, depending on the function, so neither is closed.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

class WindowsFile final : public File {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}

  int64_t Read(void* buffer, size_t count) override {
    DWORD done = 0;
    // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB; callers wanting more must
    // call again. Zero means end of file.
    DWORD ask = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    if (!ReadFile(handle_.get(), buffer, ask, &done, nullptr)) return -1;
    return done;
  }

  int64_t Write(const void* data, size_t count) override {
    const char* p = static_cast<const char*>(data);
    size_t total = 0;
    while (total < count) {
      DWORD ask = count - total > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - total);
      DWORD done = 0;
      // A zero-byte write counts as failure, or the loop would never end. Bytes already written
      // are reported instead of -1, so callers must compare the result with count.
      if (!WriteFile(handle_.get(), p + total, ask, &done, nullptr) || done == 0)
        return total > 0 ? static_cast<int64_t>(total) : -1;
      total += done;
    }
    return static_cast<int64_t>(total);
  }

  // Cuts or extends the file at the current position, not at zero.
  bool Truncate() override { return SetEndOfFile(handle_.get()) != 0; }

  int64_t Size() override {
    LARGE_INTEGER size;
    return GetFileSizeEx(handle_.get(), &size) ? size.QuadPart : -1;
  }

  bool Flush() override { return FlushFileBuffers(handle_.get()) != 0; }

 private:
  Handle handle_;
};

DWORD DesiredAccess(unsigned access) {
  DWORD desired = 0;
  if (access & kAccessRead) desired |= GENERIC_READ;
  if (access & kAccessWrite) desired |= GENERIC_WRITE;
  return desired;
}

DWORD ShareMode(unsigned share) {
  // With no share bits the mode stays 0, and other opens fail until this handle closes.
  DWORD mode = 0;
  if (share & kShareRead) mode |= FILE_SHARE_READ;
  if (share & kShareWrite) mode |= FILE_SHARE_WRITE;
  if (share & kShareDelete) mode |= FILE_SHARE_DELETE;
  return mode;
}

DWORD Disposition(FileCreation creation) {
  switch (creation) {
    case FileCreation::kOpenExisting: return OPEN_EXISTING;
    case FileCreation::kOpenAlways: return OPEN_ALWAYS;
    case FileCreation::kCreateAlways: return CREATE_ALWAYS;
    case FileCreation::kCreateNew: return CREATE_NEW;
    case FileCreation::kTruncateExisting: return TRUNCATE_EXISTING;
  }
  return OPEN_EXISTING;
}

}  // namespace

int64_t FileSize(const std::u16string& path) {
  if (path.empty()) return -1;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path), GetFileExInfoStandard, &data)) return -1;
  // -2 tells a folder apart from a path that can't be read.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -2;
  // Widening before the shift keeps the high half: high 1 and low 5 give 4294967301.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::unique_ptr<File> OpenFile(const std::u16string& path, unsigned access,
                               FileCreation creation, unsigned share) {
  if (path.empty()) return nullptr;
  HANDLE handle = CreateFileW(Wide(path), DesiredAccess(access), ShareMode(share), nullptr,
                              Disposition(creation), FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsFile>(handle);
}

bool DeleteFileAt(const std::u16string& path) {
  return !path.empty() && DeleteFileW(Wide(path)) != 0;
}

bool CreateOneFolder(const std::u16string& path) {
  std::u16string name = path;
  // "a/b/ " becomes "a/b"; a name of only separators and spaces ends up empty and fails.
  while (!name.empty() && (name.back() == u'\\' || name.back() == u'/' || name.back() == u' '))
    name.pop_back();
  if (name.empty()) return false;
  // Creates the last level only, and returns false if it already exists.
  return CreateDirectoryW(Wide(name), nullptr) != 0;
}

bool ReplaceFileWith(const std::u16string& from, const std::u16string& to) {
  return MoveFileExW(Wide(from), Wide(to),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace tcv
