/*
 * Describes the embedded blocks by address and size and passes them, with the key material, to the
 * restoring code. The blocks are viewed in place, and each request for a text restores it afresh.
 */
#include "about/AboutTexts.h"

// Each block lies in read-only data between two marks; its size is the
// distance between them.
#define TCV_DECLARE_BLOCK(name)                    \
  extern "C" const unsigned char name##_start[]; \
  extern "C" const unsigned char name##_end[];
TCV_DECLARE_BLOCK(AboutKeyMaterial)
TCV_DECLARE_BLOCK(AboutTitleTextHeader)
TCV_DECLARE_BLOCK(AboutTitleTextBody)
TCV_DECLARE_BLOCK(AboutBodyTextHeader)
TCV_DECLARE_BLOCK(AboutBodyTextBody)
TCV_DECLARE_BLOCK(AboutFooterTextHeader)
TCV_DECLARE_BLOCK(AboutFooterTextBody)
#undef TCV_DECLARE_BLOCK

namespace tcv {
namespace {

ByteBlock Between(const unsigned char* start, const unsigned char* end) {
  // The end mark lies just past the last byte, so equal marks give an empty block.
  return ByteBlock{start, static_cast<size_t>(end - start)};
}

#define TCV_BLOCK(name) Between(name##_start, name##_end)

}  // namespace

ByteBlock AboutKeyMaterial() { return TCV_BLOCK(AboutKeyMaterial); }

ProtectedText StoredAboutText(AboutText which) {
  switch (which) {
    case AboutText::AboutTitleText:
      return ProtectedText{TCV_BLOCK(AboutTitleTextHeader),
                           TCV_BLOCK(AboutTitleTextBody), TextBodyKind::kPlain};
    // The kind must match how the body was produced, because RestoreText relies on it alone to
    // decide whether to inflate.
    case AboutText::AboutBodyText:
      return ProtectedText{TCV_BLOCK(AboutBodyTextHeader),
                           TCV_BLOCK(AboutBodyTextBody),
                           TextBodyKind::kCompressed};
    case AboutText::AboutFooterText:
      return ProtectedText{TCV_BLOCK(AboutFooterTextHeader),
                           TCV_BLOCK(AboutFooterTextBody),
                           TextBodyKind::kPlain};
  }
  // Reached only for a value outside the enumeration; its empty header reads as length 0, which
  // restores to an empty string.
  return ProtectedText{};
}

std::u16string RestoreText(AboutText which) {
  return RestoreText(StoredAboutText(which), AboutKeyMaterial(),
                     kScrambleOffset);
}

}  // namespace tcv
