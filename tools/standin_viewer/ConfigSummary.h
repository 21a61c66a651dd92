// What the stand-in viewer reports of the configuration it was started
// with, read straight from the text so that it does not share the patching
// code whose work it is there to show.
#pragma once

#include <string>

namespace tcv::standin {

// The content between <tag> and </tag>; "(none)" when either is missing.
std::u16string ElementText(const std::u16string& config, const std::u16string& tag);

// The path of the first enabled cache entry after entry 0, else of entry 0
// when that one is enabled; "(none)" when no entry is enabled.
std::u16string EnabledCache(const std::u16string& config);

}  // namespace tcv::standin
