// No Windows twin: there the program's paths are the system's own.
// Windows-form paths handed to Linux and back. Linux names are bytes, and
// not every name is UTF-8; so a byte that is not part of a well-formed
// sequence travels inside the program as the lone surrogate U+DC80 + byte
// and turns back into the same byte, and such a path names the same file
// however often it goes back and forth. A "\" in a name travels as U+DC5C,
// since "\" inside the program separates levels.
#pragma once

#include <string>

namespace tcv {

// UTF-8 with every "\" turned into "/".
std::string NativePath(const std::u16string& path);

// A name from the system, "/" kept as it is.
std::u16string PathFromNative(const std::string& native);

}  // namespace tcv
