#include "platform/utf8_scope.h"

#include <clocale>
#include <locale.h>

namespace tcv {
namespace {

// Made once and kept: a scope is opened for every member's name. Only the
// character type; numbers and messages keep the process's form.
locale_t Utf8Locale() {
  static const locale_t utf8 =
      newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return utf8;
}

}  // namespace

Utf8Scope::Utf8Scope() {
  locale_t utf8 = Utf8Locale();
  if (!utf8) {
    ok_ = false;
    return;
  }
  previous_ = uselocale(utf8);
}

Utf8Scope::~Utf8Scope() {
  if (ok_) uselocale(static_cast<locale_t>(previous_));
}

}  // namespace tcv
