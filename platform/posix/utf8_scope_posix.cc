#include "platform/utf8_scope.h"

#include <clocale>
#include <locale.h>

namespace tcv {

Utf8Scope::Utf8Scope() {
  // Only the character type: numbers and messages keep the process's form.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (!utf8) {
    ok_ = false;
    return;
  }
  own_ = utf8;
  previous_ = uselocale(utf8);
}

Utf8Scope::~Utf8Scope() {
  if (!own_) return;
  uselocale(static_cast<locale_t>(previous_));
  freelocale(static_cast<locale_t>(own_));
}

}  // namespace tcv
