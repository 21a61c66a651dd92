/*
 * Holds one zeroed record for the process, made on first call.
 */
#include "app/ProgramState.h"

#include "tcv_version.h"

namespace tcv {

ProgramState& State() {
  static ProgramState state;
  return state;
}

std::u16string MakeVersionText() {
  return u"версия " TESSRA_VERSION;
}

}  // namespace tcv
