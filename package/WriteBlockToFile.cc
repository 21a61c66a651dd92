#include "package/WriteBlockToFile.h"

#include "platform/platform.h"

namespace tcv {

int WriteBlockToFile(const void* block, const std::u16string& path, uint32_t length) {
  // No sharing: a second instance deploying the same slot at the same moment
  // fails here instead of interleaving its bytes with ours.
  auto file = OpenFile(path, kAccessWrite, FileCreation::kCreateAlways, kShareNone);
  if (!file) return 0;
  if (length == 0) return 1;
  return file->Write(block, length) == static_cast<int64_t>(length) ? 1 : 0;
}

}  // namespace tcv
