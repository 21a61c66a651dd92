/*
 * Moves a name by the strongest method the file system accepts, going on to the next only when
 * errno says the last was unsupported; another failure, such as an existing target, ends the
 * attempt.
 */
#include "platform/posix/rename_posix.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tcv {
namespace {

int RenameNoReplace(const char* from, const char* to) {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

bool Unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

}  // namespace

const RenameSteps& SystemRenameSteps() {
  static const RenameSteps steps{RenameNoReplace, link};
  return steps;
}

int RenameWithoutReplacing(const char* from, const char* to, const RenameSteps& steps) {
  if (steps.RenameNoReplace(from, to) == 0) return 0;
  if (!Unsupported(errno)) return -1;
  // A hard link onto an existing name is refused, which gives the same
  // guarantee.
  if (steps.Link(from, to) == 0) return unlink(from);
  if (!Unsupported(errno)) return -1;
  struct stat st;
  // A dangling symbolic link counts as an existing target here, where stat() would report ENOENT.
  if (lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return rename(from, to);
}

}  // namespace tcv
