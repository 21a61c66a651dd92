// Files on Linux, with Windows sharing modes emulated by open-file-
// description locks. Each open claims shared locks on marker bytes far
// beyond any file's data, one byte per role; a new open first checks the
// roles that would conflict with it. Check-and-claim runs under an exclusive
// flock() on the new description, which serialises it against every other
// open of the same file (flock and fcntl locks do not interact on Linux).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace tcv {
namespace {

// Marker bytes, one per role, at the very top of the offset range.
enum Role : off_t { kRoleRead, kRoleWrite, kRoleDenyRead, kRoleDenyWrite, kRoleDenyDelete, kRoleCount };
constexpr off_t kRoleBase = LLONG_MAX - 64;

class Descriptor final {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  bool valid() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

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
  PosixFile(int fd, int lockFd) : fd_(fd), lockFd_(lockFd) {}

  int64_t Read(void* buffer, size_t count) override {
    ssize_t n;
    do n = read(fd_.get(), buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
  }

  int64_t Write(const void* data, size_t count) override {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < count) {
      ssize_t n = write(fd_.get(), p + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return done > 0 ? static_cast<int64_t>(done) : -1;
      done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
  }

  bool Truncate() override {
    off_t at = lseek(fd_.get(), 0, SEEK_CUR);
    return at >= 0 && ftruncate(fd_.get(), at) == 0;
  }

  int64_t Size() override {
    struct stat st;
    return fstat(fd_.get(), &st) == 0 ? st.st_size : -1;
  }

  bool Flush() override { return fsync(fd_.get()) == 0; }

 private:
  Descriptor fd_;
  Descriptor lockFd_;  // only for write-only opens; role locks need reading
};

int OpenFlags(unsigned access, FileCreation creation) {
  int flags = O_CLOEXEC;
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

bool DeleteRefused(const std::string& native) {
  Descriptor probe(open(native.c_str(), O_RDONLY | O_CLOEXEC));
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

}  // namespace

int64_t FileSize(const std::u16string& path) {
  if (path.empty()) return -1;
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) return -2;
  return st.st_size;
}

std::unique_ptr<File> OpenFile(const std::u16string& path, unsigned access,
                               FileCreation creation, unsigned share) {
  if (path.empty()) return nullptr;
  std::string native = NativePath(path);
  Descriptor fd(open(native.c_str(), OpenFlags(access, creation), 0666));
  if (!fd.valid()) return nullptr;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;

  Descriptor lockFd;
  if (!(access & kAccessRead)) {
    lockFd.Reset(open(native.c_str(), O_RDONLY | O_CLOEXEC));
    if (!lockFd.valid()) return nullptr;
  }
  int locks = lockFd.valid() ? lockFd.get() : fd.get();
  {
    Gate gate(locks);
    if (Conflicts(locks, access, share) || !ClaimRoles(locks, access, share))
      return nullptr;
    if (creation == FileCreation::kCreateAlways ||
        creation == FileCreation::kTruncateExisting) {
      if (ftruncate(fd.get(), 0) != 0) return nullptr;
    }
  }
  int rawFd = fd.Release();
  return std::make_unique<PosixFile>(rawFd, lockFd.Release());
}

bool DeleteFileAt(const std::u16string& path) {
  if (path.empty()) return false;
  std::string native = NativePath(path);
  if (DeleteRefused(native)) return false;
  return unlink(native.c_str()) == 0;
}

bool CreateOneFolder(const std::u16string& path) {
  std::u16string name = path;
  while (!name.empty() && (name.back() == u'\\' || name.back() == u'/' || name.back() == u' '))
    name.pop_back();
  if (name.empty()) return false;
  return mkdir(NativePath(name).c_str(), 0777) == 0;
}

bool ReplaceFileWith(const std::u16string& from, const std::u16string& to) {
  std::string source = NativePath(from), target = NativePath(to);
  // Like Windows, refuse while anyone has the target open: a rename over an
  // open file fails there even when the opener shares deletion.
  Descriptor probe(open(target.c_str(), O_RDONLY | O_CLOEXEC));
  if (probe.valid()) {
    Gate gate(probe.get());
    if (SomeoneHolds(probe.get(), kRoleRead) || SomeoneHolds(probe.get(), kRoleWrite))
      return false;
    if (rename(source.c_str(), target.c_str()) != 0) return false;
  } else if (rename(source.c_str(), target.c_str()) != 0) {
    return false;
  }
  SyncFolderOf(target);
  return true;
}

}  // namespace tcv
