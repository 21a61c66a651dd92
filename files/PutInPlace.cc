#include "files/PutInPlace.h"

#include "files/WaitOutHolds.h"

namespace tcv {

Status PutInPlace(Env& env, const std::u16string& part, const std::u16string& path,
                  Placing placing, Durability durability, bool* placed) {
  if (placed) *placed = false;
  Status status;
  if (placing == Placing::kReplace) {
    status = WaitOutHolds(env, [&] { return env.ReplaceFileWith(part, path, durability); });
  } else {
    status = WaitOutHolds(env, [&] { return env.RenameFile(part, path); });
    // Only a name that is really there counts: a system that says "exists"
    // for another reason must not leave the place empty.
    if (status.kind() == ErrorKind::kExists && env.FileSize(path) >= 0) {
      (void)env.RemoveFile(part);
      return Status::Ok();
    }
  }
  if (!status.ok()) {
    (void)env.RemoveFile(part);  // the cause is above
    return status;
  }
  if (placed) *placed = true;
  return status;
}

}  // namespace tcv
