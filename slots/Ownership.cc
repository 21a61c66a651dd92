/*
 * Turns a path's owner and rights into a verdict. TestOwnership reads them and passes on a failed
 * read as it came; JudgeOwnership decides from the values alone.
 */
#include "slots/Ownership.h"

namespace tcv {
namespace {

Status Untrusted(const std::u16string& path, const std::string& why) {
  return Status::Error(ErrorKind::kUntrusted, "check owner", path, 0, why);
}

}  // namespace

Status JudgeOwnership(const std::u16string& path, const FolderSecurity& security) {
  // A link leads wherever its maker chose, whoever owns it.
  if (security.IsLink) return Untrusted(path, "a link, not followed");
  // Stands before the owner tests, so their fields don't count here; a link is still refused.
  if (security.NoOwners) return Status::Ok();
  if (security.Owner == FolderOwner::kOtherAccount)
    return Untrusted(path, "owned by another account");
  if (security.OthersMayChange) return Untrusted(path, "other accounts may change it");
  return Status::Ok();
}

Status TestOwnership(Env& env, const std::u16string& path) {
  FolderSecurity security;
  Status read = env.ReadFolderSecurity(path, &security);
  if (!read.ok()) return read;
  return JudgeOwnership(path, security);
}

}  // namespace tcv
