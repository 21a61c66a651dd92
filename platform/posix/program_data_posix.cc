// A page of the executable's image is read from its file at its first touch,
// one fault at a time; for tens of megabytes carried inside, writing them out
// through memory costs several times what the kernel needs to copy them from
// file to file. Paid for by the cold deploy's peak memory: docs/performance.md,
// "The carried package is copied by the kernel".
#include "platform/posix/program_data_posix.h"

#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tcv {

namespace {

struct ImageSearch {
  uintptr_t Begin;
  size_t Count;
  off_t Offset = -1;
};

// Only the first object dl_iterate_phdr reports, the program itself, and
// only its read-only segments, whose bytes are the file's.
int FindInProgram(dl_phdr_info* info, size_t, void* argument) {
  auto* search = static_cast<ImageSearch*>(argument);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W)) continue;
    uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    if (search->Begin >= begin && search->Count <= segment.p_filesz &&
        search->Begin - begin <= segment.p_filesz - search->Count) {
      search->Offset = static_cast<off_t>(segment.p_offset + (search->Begin - begin));
    }
  }
  return 1;
}

}  // namespace

size_t CopyProgramData(int toFd, const void* data, size_t count) {
  ImageSearch search{reinterpret_cast<uintptr_t>(data), count};
  dl_iterate_phdr(FindInProgram, &search);
  if (search.Offset < 0) return 0;
  // The running image's own file, even when its name now holds another.
  int program = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (program < 0) return 0;
  off_t from = search.Offset;
  size_t done = 0;
  while (done < count) {
    ssize_t n = copy_file_range(program, &from, toFd, nullptr, count - done, 0);
    if (n < 0 && errno == EINTR) continue;
    // Whatever the reason (no such call, other file systems, a full disk),
    // the plain write of the rest does it or reports why it cannot.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(program);
  return done;
}

}  // namespace tcv
