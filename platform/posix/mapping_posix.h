// Whole-file mappings on Linux, safe against a file cut short meanwhile.
#pragma once

#include <memory>
#include <string>

#include "platform/Env.h"

namespace tcv {

Status MapWholeFile(int fd, const std::u16string& path, std::unique_ptr<FileMapping>* mapping);

}  // namespace tcv
