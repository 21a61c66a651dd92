// An open file descriptor owned by one object, and writing all of a block.
// The twin of platform/win32/handle.h.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace tcv {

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

// Writes all count bytes; 0, or the errno of the failure (ENOSPC when a
// write takes nothing: it has run out of room).
inline int WriteAll(int fd, const void* data, size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = write(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace tcv
