// A system handle owned by one object; the twin of platform/posix/descriptor.h.
#pragma once

#include <windows.h>

namespace tcv {

class Handle final {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  // The caller must close what this returns; the object is left empty, so its destructor closes
  // nothing.
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }
  // Null is tested too because OpenProcess fails with null, while CreateFileW fails with
  // INVALID_HANDLE_VALUE.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

}  // namespace tcv
