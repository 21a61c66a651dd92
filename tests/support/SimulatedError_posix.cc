#include <cerrno>

#include "platform/Env.h"
#include "tests/support/SimulatedError.h"

namespace tcv {
namespace {

long CodeOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kNone:
    case ErrorKind::kOther: return EINVAL;
    case ErrorKind::kNotFound: return ENOENT;
    case ErrorKind::kExists: return EEXIST;
    case ErrorKind::kNoSpace: return ENOSPC;
    case ErrorKind::kAccessDenied: return EACCES;
    // The seam's own code for a refusal of its sharing emulation.
    case ErrorKind::kSharingViolation: return EBUSY;
    case ErrorKind::kNotRegularFile: return EISDIR;
    case ErrorKind::kReadOnly: return EROFS;
    case ErrorKind::kIo: return EIO;
    case ErrorKind::kBadData: return EBADMSG;
    // What O_NOFOLLOW answers for a link.
    case ErrorKind::kUntrusted: return ELOOP;
  }
  return EINVAL;
}

}  // namespace

Status SimulatedError(ErrorKind kind, const std::string& what, const std::u16string& path) {
  return SystemError(what, path, CodeOf(kind));
}

}  // namespace tcv
