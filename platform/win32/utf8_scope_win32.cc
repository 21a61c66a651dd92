// libarchive converts member names to UTF-16 on Windows, which holds every
// name whatever the code page: there is nothing to lend the thread.
#include "platform/utf8_scope.h"

namespace tcv {

Utf8Scope::Utf8Scope() = default;
Utf8Scope::~Utf8Scope() = default;

}  // namespace tcv
