#include "app/ProgramState.h"

namespace tcv {

std::u16string MakeVersionText() {
  return u"версия 1.0." + std::u16string(1, u'0' + 7);
}

}  // namespace tcv
