// The names under which a package's members may be written.
#pragma once

#include <string>

namespace tcv {

// Even though the package is a build input, a member name must not reach
// outside the folder it is unpacked into: no absolute name, no drive or
// stream colon, no level that climbs. The name has "\" separators.
bool StaysInsideTarget(const std::u16string& name);

}  // namespace tcv
