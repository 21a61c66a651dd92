// Renaming without replacing on file systems that may lack the ways to.
// No win32 twin: MoveFileEx without MOVEFILE_REPLACE_EXISTING never replaces.
#pragma once

namespace tcv {

// The steps tried before the last resort, each 0 or -1 with errno.
struct RenameSteps {
  int (*RenameNoReplace)(const char* from, const char* to);
  int (*Link)(const char* from, const char* to);
};

// The system's renameat2(RENAME_NOREPLACE) and link().
const RenameSteps& SystemRenameSteps();

// Gives from the name to unless to exists (-1 with EEXIST). Tries
// rename-without-replace, then a hard link and the old name's removal; a
// file system that has neither (FUSE mounts, some network shares: EINVAL,
// ENOSYS, EOPNOTSUPP, EPERM) gets a look for the target and a plain
// rename(), which the launch lock keeps to one launch at a time.
int RenameWithoutReplacing(const char* from, const char* to,
                           const RenameSteps& steps = SystemRenameSteps());

}  // namespace tcv
