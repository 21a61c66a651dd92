// Outside libraries that convert text by the process's locale (libarchive's
// member names) cannot convert a UTF-8 name at all in the C locale on Linux.
// While a Utf8Scope lives, such conversions on its thread take UTF-8 as the
// system's own text, whatever the process's locale. On Windows they convert
// to UTF-16 and the scope does nothing.
#pragma once

namespace tcv {

class Utf8Scope {
 public:
  Utf8Scope();
  ~Utf8Scope();
  Utf8Scope(const Utf8Scope&) = delete;
  Utf8Scope& operator=(const Utf8Scope&) = delete;

  // False when the system has no UTF-8 locale to lend the thread.
  bool ok() const { return ok_; }

 private:
  bool ok_ = true;
  void* previous_ = nullptr;
};

}  // namespace tcv
