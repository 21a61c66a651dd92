/*
 * Restores each text carried in the program and compares it with its plain source, linked into the
 * test as raw bytes. Further tests fix the form in which the texts are stored and tie the footer
 * to the version being built.
 */
#include "about/AboutTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tcv_version.h"

// The plain texts, as the build fills them in from the same folder as the
// stored blocks, so the two cannot drift apart unnoticed.
#define TCV_DECLARE_PLAIN(name)                         \
  extern "C" const unsigned char Plain##name##_start[]; \
  extern "C" const unsigned char Plain##name##_end[];
TCV_DECLARE_PLAIN(AboutTitleText)
TCV_DECLARE_PLAIN(AboutBodyText)
TCV_DECLARE_PLAIN(AboutFooterText)
#undef TCV_DECLARE_PLAIN

namespace tcv {
namespace {

// The end symbol lies one past the last byte, so the length is the difference and no closing zero
// is needed.
std::u16string PlainText(const unsigned char* start, const unsigned char* end) {
  return Utf8ToUtf16(std::string(reinterpret_cast<const char*>(start),
                                 static_cast<size_t>(end - start)));
}

TEST(AboutTexts, EveryStoredTextRestoresToItsPlainText) {
  struct Case {
    AboutText text;
    std::u16string plain;
  } cases[] = {
      {AboutText::AboutTitleText,
       PlainText(PlainAboutTitleText_start, PlainAboutTitleText_end)},
      {AboutText::AboutBodyText,
       PlainText(PlainAboutBodyText_start, PlainAboutBodyText_end)},
      {AboutText::AboutFooterText,
       PlainText(PlainAboutFooterText_start, PlainAboutFooterText_end)},
  };
  for (const Case& c : cases) {
    // RestoreText gives an empty string for blocks it cannot restore, so an empty plain text would
    // let a failed restore pass as equal.
    ASSERT_FALSE(c.plain.empty());
    EXPECT_EQ(RestoreText(c.text), c.plain) << static_cast<int>(c.text);
  }
}

TEST(AboutTexts, KindsAndKeyMaterialAsCarried) {
  EXPECT_EQ(AboutKeyMaterial().size, 100u);
  EXPECT_EQ(StoredAboutText(AboutText::AboutTitleText).kind, TextBodyKind::kPlain);
  EXPECT_EQ(StoredAboutText(AboutText::AboutBodyText).kind, TextBodyKind::kCompressed);
  EXPECT_EQ(StoredAboutText(AboutText::AboutFooterText).kind, TextBodyKind::kPlain);
  for (AboutText t : {AboutText::AboutTitleText, AboutText::AboutBodyText,
                      AboutText::AboutFooterText}) {
    EXPECT_EQ(StoredAboutText(t).header.size, 8u);
  }
}

TEST(AboutTexts, FooterStatesTheVersion) {
  // Joining a plain literal to a u literal makes the whole UTF-16, so the version needs no
  // conversion.
  EXPECT_NE(RestoreText(AboutText::AboutFooterText).find(u"версия " TESSRA_VERSION),
            std::u16string::npos)
      << "stored footer blocks of another version: rebuild them with the about_texts target";
}

}  // namespace
}  // namespace tcv
