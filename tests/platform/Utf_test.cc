// UTF-8 and UTF-16 conversion, both through the seam and through the shared
// code in platform/utf.h, against the Unicode Standard's recommended
// practice for ill-formed input (chapter 3, "U+FFFD Substitution of Maximal
// Subparts"): each maximal subpart of an ill-formed sequence, and each byte
// that begins no sequence, becomes one U+FFFD.
//
// The Windows tests run under Wine, whose conversion (Wine 8) departs from
// that practice in two ways: after E0, ED, F0 or F4 a continuation byte
// outside the narrowed range is replaced together with its lead, and a lead
// byte that announces more bytes than the input has left replaces all the
// rest of the input, characters included. Where a case meets either, Wine's
// answer is written beside the recommended one and the seam may give it;
// the shared code must always give the recommended one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/utf.h"

namespace tcv {
namespace {

struct Converter {
  const char* name;
  std::u16string (*toUtf16)(const std::string&);
  std::string (*toUtf8)(const std::u16string&);
  bool takesWineAnswers;
};

const Converter kConverters[] = {
    {"shared code", utf::Utf8ToUtf16, utf::Utf16ToUtf8, false},
    {"platform seam", Utf8ToUtf16, Utf16ToUtf8, true},
};

std::u16string Replacements(size_t count) { return std::u16string(count, u'\uFFFD'); }

struct WellFormed {
  const char* what;
  std::string utf8;
  std::u16string utf16;
};

TEST(UtfConversion, WellFormedTextConvertsBothWays) {
  const WellFormed cases[] = {
      {"empty", "", u""},
      {"ASCII with a zero byte", std::string("a\0~\x7F", 4), std::u16string(u"a\0~\x7F", 4)},
      {"two bytes, lowest", "\xC2\x80", u"\u0080"},
      {"two bytes, highest", "\xDF\xBF", u"\u07FF"},
      {"three bytes, lowest", "\xE0\xA0\x80", u"\u0800"},
      {"three bytes, last before the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
      {"three bytes, first after the surrogates", "\xEE\x80\x80", u"\uE000"},
      {"three bytes, highest", "\xEF\xBF\xBF", u"\uFFFF"},
      {"byte-order mark", "\xEF\xBB\xBF", u"\uFEFF"},
      {"the replacement character itself", "\xEF\xBF\xBD", u"\uFFFD"},
      {"four bytes, lowest", "\xF0\x90\x80\x80", u"\U00010000"},
      {"four bytes, highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"mixed lengths", "a\xD0\xBA\xE2\x82\xAC\xF0\x9F\x97\xBA" "z", u"a\u043A\u20AC\U0001F5FAz"},
  };
  for (const Converter& converter : kConverters) {
    for (const auto& c : cases) {
      EXPECT_EQ(c.utf16, converter.toUtf16(c.utf8)) << converter.name << ": " << c.what;
      EXPECT_EQ(c.utf8, converter.toUtf8(c.utf16)) << converter.name << ": " << c.what;
    }
  }
}

struct IllFormed {
  const char* what;
  std::string utf8;
  std::u16string utf16;                // the recommended answer
  std::optional<std::u16string> wine;  // Wine's answer where it differs
};

TEST(Utf8ToUtf16, EachMaximalSubpartBecomesOneReplacement) {
  const IllFormed cases[] = {
      {"lone continuation bytes", "a\x80\xBF" "z", u"a\uFFFD\uFFFDz"},
      {"C0 and C1 begin no sequence", "\xC0\x80\xC1\xBF", Replacements(4)},
      {"F5 to FF begin no sequence", "\xF5\x80\x80\x80\xFF", Replacements(5)},
      {"old five-byte form", "\xF8\x88\x80\x80\x80", Replacements(5)},
      {"overlong three bytes", "\xE0\x80\x80", Replacements(3), Replacements(2)},
      {"overlong three bytes, highest", "\xE0\x9F\xBF", Replacements(3), Replacements(2)},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", Replacements(4), Replacements(3)},
      {"encoded high surrogate", "\xED\xA0\x80", Replacements(3), Replacements(2)},
      {"encoded low surrogate", "\xED\xBF\xBF", Replacements(3), Replacements(2)},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", Replacements(4), Replacements(3)},
      {"two bytes cut short at the end", "a\xC3", u"a\uFFFD"},
      {"three bytes cut short at the end", "a\xE2\x82", u"a\uFFFD"},
      {"four bytes cut short at the end", "a\xF0\x9F\x97", u"a\uFFFD"},
      {"cut short before letters", "\xE2\x82" "A\xF0\x9F\x97" "B", u"\uFFFDA\uFFFDB"},
      {"cut short before a sequence", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
      {"lead announcing more bytes than are left", "\xF1" "AB", u"\uFFFDAB", u"\uFFFD"},
      // The Standard's own examples of maximal subparts.
      {"mixed", "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
       u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
      {"non-shortest forms", "\xC0\xAF\xE0\x80\xBF\xF0\x81\x82" "A", Replacements(8) + u"A",
       Replacements(6) + u"A"},
      {"surrogates", "\xED\xA0\x80\xED\xBF\xBF\xED\xAF" "A", Replacements(8) + u"A",
       Replacements(5) + u"A"},
      {"other ill-formed sequences", "\xF4\x91\x92\x93\xFF" "A\x80\xBF" "B",
       Replacements(5) + u"A\uFFFD\uFFFDB", Replacements(4) + u"A\uFFFD\uFFFDB"},
      {"truncated sequences", "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF" "A", Replacements(4) + u"A",
       Replacements(4)},
  };
  for (const Converter& converter : kConverters) {
    for (const auto& c : cases) {
      std::u16string got = converter.toUtf16(c.utf8);
      if (converter.takesWineAnswers && c.wine && got == *c.wine) continue;
      EXPECT_EQ(c.utf16, got) << converter.name << ": " << c.what;
    }
  }
}

struct LoneSurrogate {
  const char* what;
  std::u16string utf16;
  std::string utf8;
};

TEST(Utf16ToUtf8, EachLoneSurrogateBecomesOneReplacement) {
  const LoneSurrogate cases[] = {
      {"high surrogate at the end", u"a\xD800", "a\xEF\xBF\xBD"},
      {"high surrogate before a letter", u"\xDBFF" u"b", "\xEF\xBF\xBD" "b"},
      {"low surrogate alone", u"\xDC00", "\xEF\xBF\xBD"},
      {"pair in the wrong order", u"\xDFFF\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"high surrogate before a pair", u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {"pair after a low surrogate", u"\xDC00\xDBFF\xDFFF", "\xEF\xBF\xBD\xF4\x8F\xBF\xBF"},
  };
  for (const Converter& converter : kConverters) {
    for (const auto& c : cases)
      EXPECT_EQ(c.utf8, converter.toUtf8(c.utf16)) << converter.name << ": " << c.what;
  }
}

// Every Unicode scalar value, surrogates excepted, in one text: the UTF-8
// has the length the encoding form gives and converts back unchanged.
TEST(UtfConversion, EveryScalarValueRoundTrips) {
  std::u16string all;
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    if (code < 0x10000) {
      all += static_cast<char16_t>(code);
    } else {
      all += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      all += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  const size_t utf8Length = 0x80 * 1 + (0x800 - 0x80) * 2 + (0x10000 - 0x800 - 0x800) * 3 +
                            (0x110000 - 0x10000) * 4;
  for (const Converter& converter : kConverters) {
    std::string utf8 = converter.toUtf8(all);
    EXPECT_EQ(utf8Length, utf8.size()) << converter.name;
    EXPECT_TRUE(converter.toUtf16(utf8) == all) << converter.name;
  }
}

}  // namespace
}  // namespace tcv
