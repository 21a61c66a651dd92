#include "platform/platform.h"

namespace tcv {

// Windows commits pages on first touch too, but has no way to fault a range
// in for writing short of touching it, which is what the caller does next.
void PrepareMemory(void*, size_t) {}

}  // namespace tcv
