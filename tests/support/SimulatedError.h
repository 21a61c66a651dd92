// A failure of a given kind as this system would report it, with the
// system's own code and text for it: what a test's fault looks like to the
// code under test.
#pragma once

#include <string>

#include "platform/Status.h"

namespace tcv {

Status SimulatedError(ErrorKind kind, const std::string& what, const std::u16string& path);

}  // namespace tcv
