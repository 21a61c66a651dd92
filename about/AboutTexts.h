// The three protected texts of the About window, carried in the executable.
#pragma once

#include <string>

#include "about/ProtectedText.h"

namespace tcv {

enum class AboutText { AboutTitleText, AboutBodyText, AboutFooterText };

// The value shared by the store and the tool that produces it.
constexpr int32_t kScrambleOffset = 0x3A7;

// The embedded key material, 100 bytes.
ByteBlock AboutKeyMaterial();

// The stored blocks and body kind of one text.
ProtectedText StoredAboutText(AboutText which);

// The restored text, or the empty string; nothing is cached between calls.
std::u16string RestoreText(AboutText which);

}  // namespace tcv
