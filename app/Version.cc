/*
 * The compiler joins the prefix and TESSRA_VERSION, which must be a string literal.
 */
#include "app/Version.h"

#include "tcv_version.h"

namespace tcv {

std::u16string MakeVersionText() {
  return u"версия " TESSRA_VERSION;
}

}  // namespace tcv
