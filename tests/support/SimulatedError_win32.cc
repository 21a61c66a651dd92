/*
 * Picks one Win32 error code to stand for each error kind and hands it to SystemError, which
 * builds the Status returned.
 */
#include <windows.h>

#include "platform/Env.h"
#include "tests/support/SimulatedError.h"

namespace tcv {
namespace {

long CodeOf(ErrorKind kind) {
  switch (kind) {
    // kNone has no failure code of its own, so it shares kOther's.
    case ErrorKind::kNone:
    case ErrorKind::kOther: return ERROR_INVALID_FUNCTION;
    case ErrorKind::kNotFound: return ERROR_FILE_NOT_FOUND;
    case ErrorKind::kExists: return ERROR_FILE_EXISTS;
    case ErrorKind::kNoSpace: return ERROR_DISK_FULL;
    case ErrorKind::kAccessDenied: return ERROR_ACCESS_DENIED;
    case ErrorKind::kSharingViolation: return ERROR_SHARING_VIOLATION;
    case ErrorKind::kNotRegularFile: return ERROR_DIRECTORY;
    case ErrorKind::kReadOnly: return ERROR_WRITE_PROTECT;
    case ErrorKind::kIo: return ERROR_READ_FAULT;
    case ErrorKind::kBadData: return ERROR_INVALID_DATA;
    case ErrorKind::kUntrusted: return ERROR_CANT_ACCESS_FILE;
  }
  // Reached only by a value outside the enumerators above; without a default label, compilers can
  // warn about a kind left out.
  return ERROR_INVALID_FUNCTION;
}

}  // namespace

Status SimulatedError(ErrorKind kind, const std::string& what, const std::u16string& path) {
  return SystemError(what, path, CodeOf(kind));
}

}  // namespace tcv
