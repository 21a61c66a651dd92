// Windows-form paths handed to Linux: UTF-8 with "\" turned into "/".
#pragma once

#include <string>

namespace tcv {

std::string NativePath(const std::u16string& path);

}  // namespace tcv
