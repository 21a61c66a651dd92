// No Windows twin: the Win32 toolkit is part of the system there.
// The desktop module's bytes lie in the executable's read-only data, so the
// program stays one file. They are written to an anonymous in-memory file
// and loaded from there: nothing lands on disk, and nothing is left behind.
// A warm launch shows nothing and never loads it; what loading from memory
// costs is in docs/performance.md, "The module loaded from memory".
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "platform/posix/descriptor.h"
#include "platform/posix/desktop/desktop_module.h"

extern "C" const unsigned char tessra_desktop_module_start[];
extern "C" const unsigned char tessra_desktop_module_end[];

namespace tcv {
namespace {

bool HaveDisplay() {
  const char* x = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// The loaded module stays for the life of the process: GTK cannot be shut
// down and brought up again.
void* LoadDesktopModule() {
  if (!HaveDisplay()) return nullptr;
  Descriptor memory(memfd_create("tessra-desktop", MFD_CLOEXEC));
  if (memory.get() < 0) return nullptr;
  size_t size = static_cast<size_t>(tessra_desktop_module_end -
                                    tessra_desktop_module_start);
  if (WriteAll(memory.get(), tessra_desktop_module_start, size) != 0) return nullptr;
  // The mapping outlives the descriptor, which closes on return.
  std::string path = "/proc/self/fd/" + std::to_string(memory.get());
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

void* DesktopModuleEntry(const char* name) {
  static void* const module = LoadDesktopModule();
  return module ? dlsym(module, name) : nullptr;
}

}  // namespace tcv
