// The file system and program start on Linux, with Windows sharing modes
// emulated by open-file-description locks. Each open claims shared locks on
// marker bytes far beyond any file's data, one byte per role; a new open
// first checks the roles that would conflict with it. Check-and-claim runs
// under an exclusive flock() on the new description, which serialises it
// against every other open of the same file (flock and fcntl locks do not
// interact on Linux).
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>

#include "platform/ProgramRunner.h"
#include "platform/platform.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/native_path.h"
#include "platform/posix/program_data_posix.h"
#include "platform/posix/rename_posix.h"
#include "platform/posix/started_program_posix.h"
#include "platform/posix/wine.h"

namespace tcv {
namespace {

// Marker bytes, one per role, at the very top of the offset range.
enum Role : off_t { kRoleRead, kRoleWrite, kRoleDenyRead, kRoleDenyWrite, kRoleDenyDelete, kRoleCount };
constexpr off_t kRoleBase = LLONG_MAX - 64;

// The emulation's refusal; Linux has no code of its own for it.
constexpr int kSharingCode = EBUSY;

// Holds the exclusive gate of one file description for a short critical
// section.
class Gate final {
 public:
  explicit Gate(int fd) : fd_(fd) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~Gate() { flock(fd_, LOCK_UN); }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

 private:
  int fd_;
};

struct flock RoleByte(short type, Role role) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kRoleBase + role;
  lock.l_len = 1;
  return lock;
}

// Any other description's claim on the role shows as a conflict with a
// write lock on its byte.
bool SomeoneHolds(int fd, Role role) {
  struct flock probe = RoleByte(F_WRLCK, role);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;  // be safe: refuse
  return probe.l_type != F_UNLCK;
}

bool Claim(int fd, Role role) {
  struct flock lock = RoleByte(F_RDLCK, role);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool Conflicts(int fd, unsigned access, unsigned share) {
  if ((access & kAccessRead) && SomeoneHolds(fd, kRoleDenyRead)) return true;
  if ((access & kAccessWrite) && SomeoneHolds(fd, kRoleDenyWrite)) return true;
  if (!(share & kShareRead) && SomeoneHolds(fd, kRoleRead)) return true;
  if (!(share & kShareWrite) && SomeoneHolds(fd, kRoleWrite)) return true;
  return false;
}

bool ClaimRoles(int fd, unsigned access, unsigned share) {
  bool ok = true;
  if (access & kAccessRead) ok = ok && Claim(fd, kRoleRead);
  if (access & kAccessWrite) ok = ok && Claim(fd, kRoleWrite);
  if (!(share & kShareRead)) ok = ok && Claim(fd, kRoleDenyRead);
  if (!(share & kShareWrite)) ok = ok && Claim(fd, kRoleDenyWrite);
  if (!(share & kShareDelete)) ok = ok && Claim(fd, kRoleDenyDelete);
  return ok;
}

class PosixFile final : public File {
 public:
  PosixFile(std::u16string path, int fd, int lockFd)
      : path_(std::move(path)), fd_(fd), lockFd_(lockFd) {}

  Status Read(void* buffer, size_t count, size_t* got) override {
    *got = 0;
    ssize_t n;
    do n = read(fd_.get(), buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) return SystemError("read", path_, errno);
    *got = static_cast<size_t>(n);
    return Status::Ok();
  }

  Status Write(const void* data, size_t count) override {
    int error = WriteAll(fd_.get(), data, count);
    if (error != 0) return SystemError("write", path_, error);
    return Status::Ok();
  }

  Status WriteProgramData(const void* data, size_t count) override {
    size_t copied = CopyProgramData(fd_.get(), data, count);
    return Write(static_cast<const char*>(data) + copied, count - copied);
  }

  Status Seek(int64_t offset) override {
    if (lseek(fd_.get(), offset, SEEK_SET) < 0) return SystemError("seek", path_, errno);
    return Status::Ok();
  }

  Status Truncate() override {
    off_t at = lseek(fd_.get(), 0, SEEK_CUR);
    if (at < 0 || ftruncate(fd_.get(), at) != 0) return SystemError("truncate", path_, errno);
    return Status::Ok();
  }

  Status Size(int64_t* size) override {
    struct stat st;
    if (fstat(fd_.get(), &st) != 0) return SystemError("size", path_, errno);
    *size = st.st_size;
    return Status::Ok();
  }

  Status Flush() override {
    if (fsync(fd_.get()) != 0) return SystemError("flush", path_, errno);
    return Status::Ok();
  }

  // syncfs() writes it out with everything else.
  Status FlushWithFileSystem() override { return Status::Ok(); }

 private:
  std::u16string path_;
  Descriptor fd_;
  Descriptor lockFd_;  // only for write-only opens; role locks need reading
};

// Files the program makes are the user's alone: what they hold (positions,
// the log, a viewer) is nobody else's to read, and none may be changed by
// another account, whatever the umask.
constexpr mode_t kPrivateFileMode = 0600;
// Folders inside the private ones: the umask may not open them to a group.
constexpr mode_t kFolderMode = 0755;

// Whether an open may change the file or make one: such an open never goes
// through a link, so that what is written is what the program sees.
bool MayWrite(unsigned access, FileCreation creation) {
  return (access & kAccessWrite) || creation != FileCreation::kOpenExisting;
}

// Non-blocking, so that a FIFO or a device in a file's place answers at once
// instead of waiting for a writer; the open is refused below anyway.
int OpenFlags(unsigned access, FileCreation creation) {
  int flags = O_CLOEXEC | O_NONBLOCK;
  if (MayWrite(access, creation)) flags |= O_NOFOLLOW;
  if ((access & kAccessRead) && (access & kAccessWrite)) flags |= O_RDWR;
  else if (access & kAccessWrite) flags |= O_WRONLY;
  else flags |= O_RDONLY;
  switch (creation) {
    case FileCreation::kOpenExisting:
    case FileCreation::kTruncateExisting: break;
    case FileCreation::kOpenAlways:
    case FileCreation::kCreateAlways: flags |= O_CREAT; break;
    case FileCreation::kCreateNew: flags |= O_CREAT | O_EXCL; break;
  }
  return flags;
}

Status NotRegular(const std::u16string& path) {
  return Status::Error(ErrorKind::kNotRegularFile, "open", path, 0, "not a regular file");
}

// Opens with flags (which hold O_NONBLOCK, so that a FIFO or a device
// answers at once) and refuses anything but a regular file; the descriptor
// blocks again afterwards, as files do.
Status OpenRegularFile(const std::string& native, const std::u16string& path, int flags,
                       const std::string& what, Descriptor* fd) {
  fd->Reset(open(native.c_str(), flags, kPrivateFileMode));
  if (!fd->valid()) {
    if (errno == EISDIR || errno == ENXIO) return NotRegular(path);
    return SystemError(what, path, errno);
  }
  struct stat st;
  if (fstat(fd->get(), &st) != 0) return SystemError(what, path, errno);
  if (!S_ISREG(st.st_mode)) return NotRegular(path);
  fcntl(fd->get(), F_SETFL, fcntl(fd->get(), F_GETFL) & ~O_NONBLOCK);
  return Status::Ok();
}

// ext4 takes a file cut to nothing as one being replaced, and writes all
// that is written into it afterwards out to the disk at its close: for a
// freshly made file of many megabytes, that is the whole deployment's data
// put on the disk while it is still being made. A file that is empty needs
// no cut (docs/performance.md, "An empty file is not cut").
bool IsEmpty(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_size == 0;
}

Status SharingRefused(const std::string& what, const std::u16string& path) {
  return SystemError(what, path, kSharingCode);
}

bool DeleteRefused(const std::string& native) {
  Descriptor probe(open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!probe.valid()) return false;
  Gate gate(probe.get());
  return SomeoneHolds(probe.get(), kRoleDenyDelete);
}

void SyncFolderOf(const std::string& native) {
  size_t slash = native.rfind('/');
  std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) fsync(dir.get());
}

// A folder's path without its final separators, as lstat() and
// O_NOFOLLOW need it: "a/link/" would follow the link.
std::u16string TrimmedFolder(const std::u16string& path) {
  std::u16string name = path;
  while (name.size() > 1 && (name.back() == u'\\' || name.back() == u'/')) name.pop_back();
  return name;
}

Status MakeFolder(const std::u16string& path, mode_t mode) {
  std::u16string name = path;
  while (!name.empty() && (name.back() == u'\\' || name.back() == u'/')) name.pop_back();
  if (name.empty()) return SystemError("create folder", path, ENOENT);
  if (mkdir(NativePath(name).c_str(), mode) != 0) return SystemError("create folder", name, errno);
  return Status::Ok();
}

// A group that stands for this user alone: the user's own primary group,
// named as the user and with no other members, as systems that give each
// user a group of their own (and a umask of 002) make it. Its write bit
// lets nobody else in.
bool IsPrivateGroup(gid_t gid) {
  const passwd* user = getpwuid(geteuid());
  if (!user || user->pw_gid != gid) return false;
  std::string name = user->pw_name;
  const group* own = getgrgid(gid);
  if (!own || name != own->gr_name) return false;
  for (char** member = own->gr_mem; *member; ++member)
    if (name != *member) return false;
  return true;
}

class FileLock final : public ProcessLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}

 private:
  Descriptor fd_;  // closing it releases the flock
};

class PosixEnv final : public Env {
 public:
  int64_t FileSize(const std::u16string& path) override {
    if (path.empty()) return -1;
    struct stat st;
    if (stat(NativePath(path).c_str(), &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) return -2;
    return st.st_size;
  }

  Status OpenFile(const std::u16string& path, unsigned access, FileCreation creation,
                  unsigned share, std::unique_ptr<File>* file) override {
    file->reset();
    if (path.empty()) return SystemError("open", path, ENOENT);
    std::string native = NativePath(path);
    Descriptor fd;
    Status opened = OpenRegularFile(native, path, OpenFlags(access, creation), "open", &fd);
    if (!opened.ok()) return opened;

    Descriptor lockFd;
    if (!(access & kAccessRead)) {
      lockFd.Reset(open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
      if (!lockFd.valid()) return SystemError("open", path, errno);
    }
    int locks = lockFd.valid() ? lockFd.get() : fd.get();
    {
      Gate gate(locks);
      if (Conflicts(locks, access, share) || !ClaimRoles(locks, access, share))
        return SharingRefused("open", path);
      if ((creation == FileCreation::kCreateAlways ||
           creation == FileCreation::kTruncateExisting) &&
          !IsEmpty(fd.get())) {
        if (ftruncate(fd.get(), 0) != 0) return SystemError("open", path, errno);
      }
    }
    int rawFd = fd.Release();
    *file = std::make_unique<PosixFile>(path, rawFd, lockFd.Release());
    return Status::Ok();
  }

  Status CreatePrivateFile(const std::u16string& path, std::unique_ptr<File>* file) override {
    file->reset();
    std::string native = NativePath(path);
    // unlink() removes a link itself, never what it leads to.
    if (unlink(native.c_str()) != 0 && errno != ENOENT) return SystemError("create", path, errno);
    Descriptor fd;
    Status created = OpenRegularFile(
        native, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, "create",
        &fd);
    if (!created.ok()) return created;
    *file = std::make_unique<PosixFile>(path, fd.Release(), -1);
    return Status::Ok();
  }

  Status RemoveFile(const std::u16string& path) override {
    if (path.empty()) return SystemError("delete", path, ENOENT);
    std::string native = NativePath(path);
    if (DeleteRefused(native)) return SharingRefused("delete", path);
    if (unlink(native.c_str()) != 0) return SystemError("delete", path, errno);
    return Status::Ok();
  }

  Status CreateOneFolder(const std::u16string& path) override {
    return MakeFolder(path, kFolderMode);
  }

  Status CreatePrivateFolder(const std::u16string& path) override {
    return MakeFolder(path, 0700);
  }

  Status ReadFolderSecurity(const std::u16string& path, FolderSecurity* security) override {
    *security = FolderSecurity();
    struct stat st;
    if (path.empty()) return SystemError("read folder owner", path, ENOENT);
    if (lstat(NativePath(TrimmedFolder(path)).c_str(), &st) != 0)
      return SystemError("read folder owner", path, errno);
    security->IsLink = S_ISLNK(st.st_mode);
    security->IsFolder = S_ISDIR(st.st_mode);
    security->Owner = st.st_uid == geteuid() ? FolderOwner::kThisUser
                      : st.st_uid == 0       ? FolderOwner::kSystem
                                             : FolderOwner::kOtherAccount;
    // A sticky folder still lets others add names: they could take one
    // before this user does.
    security->OthersMayChange = (st.st_mode & S_IWOTH) != 0 ||
                                ((st.st_mode & S_IWGRP) && !IsPrivateGroup(st.st_gid));
    return Status::Ok();
  }

  bool IsLink(const std::u16string& path) override {
    struct stat st;
    return !path.empty() && lstat(NativePath(TrimmedFolder(path)).c_str(), &st) == 0 &&
           S_ISLNK(st.st_mode);
  }

  Status TestCanCreateIn(const std::u16string& folder) override {
    // The effective ids, as an open would use them: a read-only medium
    // answers EROFS even to root.
    if (faccessat(AT_FDCWD, NativePath(folder).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
      return SystemError("test folder", folder, errno);
    return Status::Ok();
  }

  Status RemoveEmptyFolder(const std::u16string& path) override {
    if (path.empty()) return SystemError("remove folder", path, ENOENT);
    if (rmdir(NativePath(path).c_str()) != 0) return SystemError("remove folder", path, errno);
    return Status::Ok();
  }

  Status ListFolder(const std::u16string& folder, std::vector<std::u16string>* names) override {
    names->clear();
    // The folder itself is not followed either: a link in a folder's place
    // would list, and lead to, what lies elsewhere.
    int fd = open(NativePath(TrimmedFolder(folder)).c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // O_DIRECTORY answers a link with ENOTDIR before O_NOFOLLOW can say
    // ELOOP: a link is not a missing folder.
    if (fd < 0) return SystemError("list folder", folder, IsLink(folder) ? ELOOP : errno);
    DIR* dir = fdopendir(fd);
    if (!dir) {
      int error = errno;
      close(fd);
      return SystemError("list folder", folder, error);
    }
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(PathFromNative(name));
    }
    int error = errno;
    closedir(dir);
    if (error != 0) return SystemError("list folder", folder, error);
    return Status::Ok();
  }

  std::u16string FileNameKey(const std::u16string& name) override { return name; }

  Status ReplaceFileWith(const std::u16string& from, const std::u16string& to,
                         Durability durability = Durability::kDurable) override {
    std::string source = NativePath(from), target = NativePath(to);
    // Like Windows, refuse while anyone has the target open: a rename over an
    // open file fails there even when the opener shares deletion.
    Descriptor probe(open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (probe.valid()) {
      Gate gate(probe.get());
      if (SomeoneHolds(probe.get(), kRoleRead) || SomeoneHolds(probe.get(), kRoleWrite))
        return SharingRefused("replace", to);
      if (rename(source.c_str(), target.c_str()) != 0) return SystemError("replace", to, errno);
    } else if (rename(source.c_str(), target.c_str()) != 0) {
      return SystemError("replace", to, errno);
    }
    if (durability == Durability::kDurable) SyncFolderOf(target);
    return Status::Ok();
  }

  Status RenameFile(const std::u16string& from, const std::u16string& to) override {
    std::string source = NativePath(from), target = NativePath(to);
    if (DeleteRefused(source)) return SharingRefused("rename", from);
    if (RenameWithoutReplacing(source.c_str(), target.c_str()) != 0)
      return SystemError("rename", to, errno);
    return Status::Ok();
  }

  // One syncfs() costs what the flush of the slowest file costs, far less
  // than a deployment's 400 files flushed one by one (docs/performance.md,
  // "One flush of the file system").
  Status FlushFileSystem(const std::u16string& folder) override {
    Descriptor dir(open(NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return SystemError("flush file system", folder, errno);
    if (syncfs(dir.get()) != 0) return SystemError("flush file system", folder, errno);
    return Status::Ok();
  }

  Status MakeExecutable(const std::u16string& path) override {
    if (path.empty()) return SystemError("make executable", path, ENOENT);
    // The mode is set on what was opened, never through a link.
    Descriptor fd(open(NativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (!fd.valid() || fstat(fd.get(), &st) != 0)
      return SystemError("make executable", path, errno);
    if (!S_ISREG(st.st_mode)) return NotRegular(path);
    // Whoever may read the file may run it, as with a program installed by hand.
    mode_t mode = st.st_mode & 07777;
    mode |= (mode & 0444) >> 2;
    if (fchmod(fd.get(), mode) != 0) return SystemError("make executable", path, errno);
    return Status::Ok();
  }

  Status StartProgram(const std::u16string& path, const std::u16string& folder,
                      std::unique_ptr<StartedProgram>* started) override {
    return SpawnProgram({NativePath(path)}, NativePath(folder), path, started);
  }

  Status RunnerFor(const std::string& head, std::unique_ptr<ProgramRunner>* runner) override {
    runner->reset();
    if (!IsWindowsProgram(head)) {
      *runner = NativeRunner(*this);
      return Status::Ok();
    }
    return WineRunnerFor(head, runner);
  }

  bool ProcessRuns(const ProcessIdentity& who) override { return ProcessRunsNow(who); }
  ProcessIdentity CurrentProcess() override {
    return IdentityOf(static_cast<uint64_t>(getpid()));
  }

  Status LockAcrossProcesses(const std::u16string& lockFile, int timeoutMs,
                             std::unique_ptr<ProcessLock>* lock) override {
    lock->reset();
    std::string native = NativePath(lockFile);
    Descriptor fd(open(native.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                       kPrivateFileMode));
    // Another account's lock file could be held by it for ever: it is never
    // waited on, nor one reached through a link.
    if (!fd.valid() && (errno == EACCES || errno == EPERM))
      return Status::Error(ErrorKind::kUntrusted, "lock", lockFile, errno,
                           "the lock file is another account's");
    if (!fd.valid()) return SystemError("lock", lockFile, errno);
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return SystemError("lock", lockFile, errno);
    if (st.st_uid != geteuid())
      return Status::Error(ErrorKind::kUntrusted, "lock", lockFile, 0,
                           "the lock file is another account's");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) return SystemError("lock", lockFile, errno);
      if (std::chrono::steady_clock::now() >= deadline)
        return SharingRefused("lock", lockFile);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *lock = std::make_unique<FileLock>(fd.Release());
    return Status::Ok();
  }

  std::u16string FullPath(const std::u16string& path) override {
    if (path.empty() || path[0] == u'/' || path[0] == u'\\') return path;
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return path;
    std::u16string folder = PathFromNative(buffer);
    if (folder.empty() || folder.back() != u'/') folder += u'/';
    return folder + path;
  }
};

ErrorKind KindOf(long code) {
  switch (code) {
    case 0: return ErrorKind::kOther;
    case ENOENT:
    case ENOTDIR: return ErrorKind::kNotFound;
    case EEXIST:
    case ENOTEMPTY: return ErrorKind::kExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorKind::kNoSpace;
    case EACCES:
    case EPERM: return ErrorKind::kAccessDenied;
    case EROFS: return ErrorKind::kReadOnly;
    case EBUSY:
    case ETXTBSY: return ErrorKind::kSharingViolation;
    case EISDIR:
    case ENXIO: return ErrorKind::kNotRegularFile;
    case EIO: return ErrorKind::kIo;
    // O_NOFOLLOW met a link.
    case ELOOP: return ErrorKind::kUntrusted;
    default: return ErrorKind::kOther;
  }
}

}  // namespace

Env& SystemEnv() {
  static PosixEnv env;
  return env;
}

Status SystemError(const std::string& what, const std::u16string& path, long code) {
  std::string text = std::strerror(static_cast<int>(code));
  if (code == kSharingCode) text += " (held by another open)";
  return Status::Error(KindOf(code), what, path, code, text);
}

}  // namespace tcv
