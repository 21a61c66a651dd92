#include "package/WriteBlockToFile.h"

#include <memory>

#include "files/WaitOutHolds.h"

namespace tcv {

Status WriteBlockToFile(Env& env, const void* block, const std::u16string& path,
                        uint32_t length) {
  // No sharing: a second instance deploying the same slot at the same moment
  // fails here instead of interleaving its bytes with ours.
  std::unique_ptr<File> file;
  Status status = WaitOutHolds(env, [&] {
    return env.OpenFile(path, kAccessWrite, FileCreation::kCreateAlways, kShareNone, &file);
  });
  if (!status.ok() || length == 0) return status;
  return file->WriteProgramData(block, length);
}

}  // namespace tcv
