/*
 * Asks the kernel to back a buffer's whole pages before they are used, ignoring any refusal.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/platform.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it
#endif

namespace tcv {

void PrepareMemory(void* data, size_t size) {
  static const uintptr_t kPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Rounds inward to whole pages: with 4096-byte pages, address 5000 and size 10000 give 8192 to
  // 12288.
  uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPage - 1);
  if (end > begin)
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace tcv
