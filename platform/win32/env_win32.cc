// The file system and program start on Windows: the system's own sharing
// modes.
#include <windows.h>

#include "platform/ProgramRunner.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/win32/folder_security_win32.h"
#include "platform/win32/handle.h"
#include "platform/win32/started_program_win32.h"
#include "platform/win32/wide.h"

namespace tcv {
namespace {

// ReadFile and WriteFile take 32-bit counts.
constexpr size_t kLargestRequest = 0x40000000;

std::u16string DecimalText(unsigned long long number) {
  std::string text = std::to_string(number);
  return std::u16string(text.begin(), text.end());
}

class WindowsFile final : public File {
 public:
  WindowsFile(std::u16string path, HANDLE handle) : path_(std::move(path)), handle_(handle) {}

  Status Read(void* buffer, size_t count, size_t* got) override {
    *got = 0;
    DWORD done = 0;
    DWORD ask = static_cast<DWORD>(count > kLargestRequest ? kLargestRequest : count);
    if (!ReadFile(handle_.get(), buffer, ask, &done, nullptr))
      return SystemError("read", path_, GetLastError());
    *got = done;
    return Status::Ok();
  }

  Status Write(const void* data, size_t count) override {
    const char* p = static_cast<const char*>(data);
    size_t total = 0;
    while (total < count) {
      size_t left = count - total;
      DWORD ask = static_cast<DWORD>(left > kLargestRequest ? kLargestRequest : left);
      DWORD done = 0;
      if (!WriteFile(handle_.get(), p + total, ask, &done, nullptr))
        return SystemError("write", path_, GetLastError());
      if (done == 0) return SystemError("write", path_, ERROR_DISK_FULL);
      total += done;
    }
    return Status::Ok();
  }

  Status WriteProgramData(const void* data, size_t count) override { return Write(data, count); }

  Status Seek(int64_t offset) override {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    if (!SetFilePointerEx(handle_.get(), to, nullptr, FILE_BEGIN))
      return SystemError("seek", path_, GetLastError());
    return Status::Ok();
  }

  Status Truncate() override {
    if (!SetEndOfFile(handle_.get())) return SystemError("truncate", path_, GetLastError());
    return Status::Ok();
  }

  Status Size(int64_t* size) override {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(handle_.get(), &value)) return SystemError("size", path_, GetLastError());
    *size = value.QuadPart;
    return Status::Ok();
  }

  Status Flush() override {
    if (!FlushFileBuffers(handle_.get())) return SystemError("flush", path_, GetLastError());
    return Status::Ok();
  }

  // A flush of a whole volume needs an administrator's rights.
  Status FlushWithFileSystem() override { return Flush(); }

 private:
  std::u16string path_;
  Handle handle_;
};

DWORD DesiredAccess(unsigned access) {
  DWORD desired = 0;
  if (access & kAccessRead) desired |= GENERIC_READ;
  if (access & kAccessWrite) desired |= GENERIC_WRITE;
  return desired;
}

DWORD ShareMode(unsigned share) {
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

// Paths from about 248 characters on need the extended form, which skips the
// system's own length limit and normalisation; below that the plain form is
// handed on as it was given.
constexpr size_t kPlainPathLimit = 240;

// "C:\..." or "\\server\..." (and the long forms); "C:x" and "\x" depend on
// the current drive and folder.
bool IsFullPath(const std::u16string& path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return true;
  return path.size() >= 3 && path[1] == u':' && IsSeparator(path[2]);
}

std::u16string FullPathOf(const std::u16string& path) {
  DWORD needed = GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring buffer(needed, L'\0');
  DWORD length = GetFullPathNameW(Wide(path), needed, buffer.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  return FromWide(buffer.c_str(), length);
}

std::u16string SystemPath(const std::u16string& path) {
  if (path.size() < kPlainPathLimit) return path;
  if (path.rfind(u"\\\\?\\", 0) == 0 || path.rfind(u"\\\\.\\", 0) == 0) return path;
  std::u16string full = FullPathOf(path);
  if (full.rfind(u"\\\\", 0) == 0) return u"\\\\?\\UNC\\" + full.substr(2);
  return u"\\\\?\\" + full;
}

// The byte the launch lock takes: far beyond any data, so that the lock,
// which Windows enforces on reads and writes of its range, stops none.
OVERLAPPED LockedRange() {
  OVERLAPPED at = {};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  return at;
}

// Whether the path itself, not what it may lead to, is a reparse point: a
// symbolic link, a junction, or a mount point.
bool IsReparsePoint(const std::u16string& systemPath) {
  DWORD attributes = GetFileAttributesW(Wide(systemPath));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The same for what a handle opened without following one names: a link
// planted between the look and the open shows here.
bool HandleIsReparsePoint(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  return !GetFileInformationByHandle(handle, &information) ||
         (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

Status NotFollowed(const std::string& what, const std::u16string& path) {
  return Status::Error(ErrorKind::kUntrusted, what, path, 0,
                       "a link or reparse point, not followed");
}

// Devices and pipes open like files, and may block a read for ever.
Status CheckIsDiskFile(HANDLE handle, const std::string& what, const std::u16string& path) {
  if (GetFileType(handle) != FILE_TYPE_DISK)
    return Status::Error(ErrorKind::kNotRegularFile, what, path, ERROR_INVALID_HANDLE,
                         "not a regular file");
  return Status::Ok();
}

// The folder name as it is created: without trailing separators and blanks.
std::u16string FolderName(const std::u16string& path) {
  std::u16string name = path;
  while (!name.empty() && (name.back() == u'\\' || name.back() == u'/' || name.back() == u' '))
    name.pop_back();
  return name;
}

// The path without trailing separators, which would make the system read
// what a link leads to instead of the link; a drive's root keeps its own.
std::u16string WithoutTrailingSeparators(const std::u16string& path) {
  std::u16string name = path;
  while (name.size() > 1 && IsSeparator(name.back()) && !(name.size() == 3 && name[1] == u':'))
    name.pop_back();
  return name;
}

// A lock that this user cannot open for writing, or that is someone
// else's, could be held by another account for ever: never waited on.
Status CheckLockIsOwn(HANDLE handle, const std::u16string& lockFile) {
  if (HandleIsReparsePoint(handle)) return NotFollowed("lock", lockFile);
  FolderSecurity security;
  Status read = ReadHandleSecurity(handle, lockFile, &security);
  if (!read.ok()) return read;
  if (security.Owner == FolderOwner::kOtherAccount)
    return Status::Error(ErrorKind::kUntrusted, "lock", lockFile, 0,
                         "the lock file is another account's");
  return Status::Ok();
}

Status WaitForLock(HANDLE file, const std::u16string& lockFile, int timeoutMs) {
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  for (;;) {
    OVERLAPPED at = LockedRange();
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      return Status::Ok();
    DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
      return SystemError("lock", lockFile, error);
    if (GetTickCount64() >= deadline) return SystemError("lock", lockFile, ERROR_SHARING_VIOLATION);
    Sleep(10);
  }
}

class FileRangeLock final : public ProcessLock {
 public:
  explicit FileRangeLock(HANDLE file) : file_(file) {}
  ~FileRangeLock() override {
    OVERLAPPED at = LockedRange();
    UnlockFileEx(file_.get(), 0, 1, 0, &at);
  }

 private:
  Handle file_;  // closing it would release the lock as well
};

class WindowsEnv final : public Env {
 public:
  int64_t FileSize(const std::u16string& path) override {
    if (path.empty()) return -1;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Wide(SystemPath(path)), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -2;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

  Status OpenFile(const std::u16string& path, unsigned access, FileCreation creation,
                  unsigned share, std::unique_ptr<File>* file) override {
    file->reset();
    if (path.empty()) return SystemError("open", path, ERROR_FILE_NOT_FOUND);
    bool changes = (access & kAccessWrite) || creation != FileCreation::kOpenExisting;
    if (!changes) return OpenToRead(path, access, share, file);
    std::u16string systemPath = SystemPath(path);
    if (IsReparsePoint(systemPath)) return NotFollowed("open", path);
    SECURITY_ATTRIBUTES attributes;
    Status made = PrivateFileAttributes(&attributes);
    if (!made.ok()) return made;
    Handle handle(CreateFileW(Wide(systemPath), DesiredAccess(access), ShareMode(share),
                              &attributes, Disposition(creation),
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) return OpenFailure("open", path, GetLastError());
    Status checked = CheckIsDiskFile(handle.get(), "open", path);
    if (!checked.ok()) return checked;
    if (HandleIsReparsePoint(handle.get())) return NotFollowed("open", path);
    *file = std::make_unique<WindowsFile>(path, handle.Release());
    return Status::Ok();
  }

  Status CreatePrivateFile(const std::u16string& path, std::unique_ptr<File>* file) override {
    file->reset();
    if (path.empty()) return SystemError("create", path, ERROR_FILE_NOT_FOUND);
    std::u16string systemPath = SystemPath(path);
    // DeleteFileW removes a link itself, never what it leads to.
    if (!DeleteFileW(Wide(systemPath))) {
      DWORD error = GetLastError();
      // A link to a folder is removed as a folder would be: never here.
      if (IsReparsePoint(systemPath)) return NotFollowed("create", path);
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        return OpenFailure("create", path, error);
    }
    SECURITY_ATTRIBUTES attributes;
    Status made = PrivateFileAttributes(&attributes);
    if (!made.ok()) return made;
    Handle handle(CreateFileW(Wide(systemPath), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) return OpenFailure("create", path, GetLastError());
    *file = std::make_unique<WindowsFile>(path, handle.Release());
    return Status::Ok();
  }

  Status RemoveFile(const std::u16string& path) override {
    if (path.empty()) return SystemError("delete", path, ERROR_FILE_NOT_FOUND);
    if (!DeleteFileW(Wide(SystemPath(path)))) return SystemError("delete", path, GetLastError());
    return Status::Ok();
  }

  Status CreateOneFolder(const std::u16string& path) override {
    return CreateFolderWith(path, nullptr);
  }

  Status CreatePrivateFolder(const std::u16string& path) override {
    SECURITY_ATTRIBUTES attributes;
    Status made = PrivateFolderAttributes(&attributes);
    if (!made.ok()) return made;
    return CreateFolderWith(path, &attributes);
  }

  Status ReadFolderSecurity(const std::u16string& path, FolderSecurity* security) override {
    if (path.empty()) return SystemError("read folder security", path, ERROR_PATH_NOT_FOUND);
    return ReadFolderSecurityAt(path, SystemPath(WithoutTrailingSeparators(path)), security);
  }

  bool IsLink(const std::u16string& path) override {
    return !path.empty() && IsReparsePoint(SystemPath(WithoutTrailingSeparators(path)));
  }

  Status TestCanCreateIn(const std::u16string& folder) override {
    std::u16string name = folder;
    if (!name.empty() && name.back() != u'\\') name += u'\\';
    name += u"~TessraCacheView-" + DecimalText(GetCurrentProcessId()) + u"-" +
            DecimalText(GetTickCount64()) + u".tmp";
    Handle file(CreateFileW(Wide(SystemPath(name)), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN |
                                FILE_FLAG_DELETE_ON_CLOSE,
                            nullptr));
    // Another launch's test file of the same name: the folder takes files.
    if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS)
      return SystemError("test folder", folder, GetLastError());
    return Status::Ok();
  }

  Status RemoveEmptyFolder(const std::u16string& path) override {
    if (path.empty()) return SystemError("remove folder", path, ERROR_PATH_NOT_FOUND);
    if (!RemoveDirectoryW(Wide(SystemPath(path))))
      return SystemError("remove folder", path, GetLastError());
    return Status::Ok();
  }

  Status ListFolder(const std::u16string& folder, std::vector<std::u16string>* names) override {
    names->clear();
    std::u16string pattern = folder;
    if (pattern.empty() || !IsSeparator(pattern.back())) pattern += u'\\';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(Wide(SystemPath(pattern + u"*")), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return SystemError("list folder", folder, GetLastError());
    DWORD error = ERROR_NO_MORE_FILES;
    do {
      std::u16string name = FromWide(found.cFileName);
      if (name != u"." && name != u"..") names->push_back(name);
    } while (FindNextFileW(search, &found) || (error = GetLastError()) != ERROR_NO_MORE_FILES);
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return SystemError("list folder", folder, error);
    return Status::Ok();
  }

  // The upper-case mapping that NTFS compares names by, character for
  // character, whatever the user's language.
  std::u16string FileNameKey(const std::u16string& name) override {
    if (name.empty()) return name;
    std::u16string key(name.size(), u'\0');
    int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, Wide(name),
                               static_cast<int>(name.size()),
                               reinterpret_cast<wchar_t*>(key.data()),
                               static_cast<int>(key.size()), nullptr, nullptr, 0);
    return length == static_cast<int>(name.size()) ? key : name;
  }

  // Written through whatever durability is asked: no later flush of the
  // volume would make a replacement safe, and a slot on a medium without a
  // journal must not keep the old file under a record naming the new one.
  Status ReplaceFileWith(const std::u16string& from, const std::u16string& to,
                         Durability = Durability::kDurable) override {
    if (!MoveFileExW(Wide(SystemPath(from)), Wide(SystemPath(to)),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return SystemError("replace", to, GetLastError());
    return Status::Ok();
  }

  // Renames and replacements are written through as they are made, and
  // promised data at FlushWithFileSystem: nothing is left to do.
  Status FlushFileSystem(const std::u16string&) override { return Status::Ok(); }

  Status RenameFile(const std::u16string& from, const std::u16string& to) override {
    // Without MOVEFILE_REPLACE_EXISTING an existing target is refused.
    if (!MoveFileExW(Wide(SystemPath(from)), Wide(SystemPath(to)), MOVEFILE_WRITE_THROUGH))
      return SystemError("rename", to, GetLastError());
    return Status::Ok();
  }

  // Windows starts any file with an executable image; there is no mode to set.
  Status MakeExecutable(const std::u16string& path) override {
    if (path.empty()) return SystemError("make executable", path, ERROR_FILE_NOT_FOUND);
    DWORD attributes = GetFileAttributesW(Wide(SystemPath(path)));
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return SystemError("make executable", path, GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      return Status::Error(ErrorKind::kNotRegularFile, "make executable", path,
                           ERROR_DIRECTORY, "not a regular file");
    return Status::Ok();
  }

  Status StartProgram(const std::u16string& path, const std::u16string& folder,
                      std::unique_ptr<StartedProgram>* started) override {
    return CreateProgramProcess(path, folder, started);
  }

  // Windows starts every program itself, and each sees paths as they are.
  Status RunnerFor(const std::string&, std::unique_ptr<ProgramRunner>* runner) override {
    *runner = NativeRunner(*this);
    return Status::Ok();
  }

  bool ProcessRuns(const ProcessIdentity& who) override { return ProcessRunsNow(who); }
  ProcessIdentity CurrentProcess() override { return CurrentProcessIdentity(); }

  Status LockAcrossProcesses(const std::u16string& lockFile, int timeoutMs,
                             std::unique_ptr<ProcessLock>* lock) override {
    lock->reset();
    std::u16string systemPath = SystemPath(lockFile);
    if (IsReparsePoint(systemPath)) return NotFollowed("lock", lockFile);
    SECURITY_ATTRIBUTES attributes;
    Status made = PrivateFileAttributes(&attributes);
    if (!made.ok()) return made;
    // Every sharing allowed: the lock, not the open, is what excludes.
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    Handle file(CreateFileW(Wide(systemPath), GENERIC_READ | GENERIC_WRITE, share, &attributes,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr));
    if (!file.valid() && GetLastError() == ERROR_ACCESS_DENIED)
      return Status::Error(ErrorKind::kUntrusted, "lock", lockFile, ERROR_ACCESS_DENIED,
                           "the lock file cannot be written by this user");
    if (!file.valid()) return SystemError("lock", lockFile, GetLastError());
    Status own = CheckLockIsOwn(file.get(), lockFile);
    if (!own.ok()) return own;
    Status locked = WaitForLock(file.get(), lockFile, timeoutMs);
    if (!locked.ok()) return locked;
    *lock = std::make_unique<FileRangeLock>(file.Release());
    return Status::Ok();
  }

  // A full path is used as given: the system's own form of it (case,
  // "..", "/") would no longer match what earlier runs remembered.
  std::u16string FullPath(const std::u16string& path) override {
    return path.empty() || IsFullPath(path) ? path : FullPathOf(path);
  }

 private:
  // Existing files only, read as the user named them: a link is followed.
  Status OpenToRead(const std::u16string& path, unsigned access, unsigned share,
                    std::unique_ptr<File>* file) {
    Handle handle(CreateFileW(Wide(SystemPath(path)), DesiredAccess(access), ShareMode(share),
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) return OpenFailure("open", path, GetLastError());
    Status checked = CheckIsDiskFile(handle.get(), "open", path);
    if (!checked.ok()) return checked;
    *file = std::make_unique<WindowsFile>(path, handle.Release());
    return Status::Ok();
  }

  // A folder refuses a file open as access denied.
  Status OpenFailure(const std::string& what, const std::u16string& path, DWORD error) {
    if (error == ERROR_ACCESS_DENIED && FileSize(path) == -2)
      return Status::Error(ErrorKind::kNotRegularFile, what, path, error, "not a regular file");
    return SystemError(what, path, error);
  }

  Status CreateFolderWith(const std::u16string& path, SECURITY_ATTRIBUTES* attributes) {
    std::u16string name = FolderName(path);
    if (name.empty()) return SystemError("create folder", path, ERROR_PATH_NOT_FOUND);
    if (!CreateDirectoryW(Wide(SystemPath(name)), attributes))
      return SystemError("create folder", name, GetLastError());
    return Status::Ok();
  }
};

// Not named by every version of the system's headers.
constexpr long kStoppedOnSymlink = 681;

ErrorKind KindOf(long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ErrorKind::kNotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY: return ErrorKind::kExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ErrorKind::kNoSpace;
    case ERROR_ACCESS_DENIED: return ErrorKind::kAccessDenied;
    case ERROR_WRITE_PROTECT: return ErrorKind::kReadOnly;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return ErrorKind::kSharingViolation;
    case ERROR_DIRECTORY: return ErrorKind::kNotRegularFile;
    case ERROR_CANT_ACCESS_FILE:
    case kStoppedOnSymlink: return ErrorKind::kUntrusted;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_NOT_READY: return ErrorKind::kIo;
    default: return ErrorKind::kOther;
  }
}

std::string MessageText(long code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::u16string text = length > 0 ? FromWide(buffer, length) : std::u16string();
  if (buffer) LocalFree(buffer);
  // The system's texts end in a line break; a log line must not.
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
    text.pop_back();
  if (text.empty()) return "error " + std::to_string(code);
  return Utf16ToUtf8(text);
}

}  // namespace

Env& SystemEnv() {
  static WindowsEnv env;
  return env;
}

Status SystemError(const std::string& what, const std::u16string& path, long code) {
  return Status::Error(KindOf(code), what, path, code, MessageText(code));
}

}  // namespace tcv
