/*
 * Converts text to and from XML's escaped form. Unescaping walks the text and lets
 * EscapedCharacterAt decide, at each offset, which character stands there and how many units to
 * skip. That function tries the named entities first, then a numeric reference, and otherwise
 * takes the unit as it is, so malformed escapes pass through unchanged.
 */
#include "config/XmlEscapes.h"

#include "platform/utf.h"

namespace tcv {

namespace {

struct Entity {
  std::u16string_view Name;
  char16_t Character;
};
constexpr Entity kEntities[] = {{u"&amp;", u'&'},
                                {u"&lt;", u'<'},
                                {u"&gt;", u'>'},
                                {u"&quot;", u'"'},
                                {u"&apos;", u'\''}};

// A reference names at most 8 digits; longer ones are left as text.
constexpr size_t kMaxReferenceDigits = 8;
constexpr char32_t kLastCodePoint = 0x10FFFF;

int DigitValue(char16_t c, bool hex) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (hex && c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (hex && c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

EscapedCharacter FromCodePoint(char32_t code, size_t length) {
  EscapedCharacter c;
  c.Length = length;
  c.UnitCount = utf::EncodeUtf16(code, c.Units);
  return c;
}

// "&#" digits ";" or "&#x" hex digits ";", naming a character other than
// U+0000 or a surrogate; Length 0 when the text at offset at is none.
EscapedCharacter ReferenceAt(std::u16string_view text, size_t at) {
  EscapedCharacter none;
  none.Length = 0;
  if (text.compare(at, 2, u"&#") != 0) return none;
  size_t digitsAt = at + 2;
  bool hex = digitsAt < text.size() && (text[digitsAt] == u'x' || text[digitsAt] == u'X');
  if (hex) ++digitsAt;
  char32_t code = 0;
  size_t end = digitsAt;
  // Reads one digit past the limit, so that a ninth digit is noticed and the reference refused.
  // Eight hex digits still fit in 32 bits, so code has not wrapped in an accepted reference.
  for (; end < text.size() && end - digitsAt <= kMaxReferenceDigits; ++end) {
    int value = DigitValue(text[end], hex);
    if (value < 0) break;
    code = code * (hex ? 16 : 10) + static_cast<char32_t>(value);
  }
  size_t digits = end - digitsAt;
  if (digits == 0 || digits > kMaxReferenceDigits || end >= text.size() || text[end] != u';')
    return none;
  if (code == 0 || code > kLastCodePoint || utf::IsSurrogate(code)) return none;
  // For "&#x41;" at offset 0, end is 5, so Length is 6 and takes in the semicolon.
  return FromCodePoint(code, end + 1 - at);
}

}  // namespace

std::u16string EscapeXml(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // Quotes stay raw here, though EscapedCharacterAt also decodes their entities.
    if (c == u'&') out += u"&amp;";
    else if (c == u'<') out += u"&lt;";
    else if (c == u'>') out += u"&gt;";
    else out += c;
  }
  return out;
}

EscapedCharacter EscapedCharacterAt(std::u16string_view text, size_t at) {
  EscapedCharacter c;
  c.Units[0] = text[at];
  if (text[at] != u'&') return c;
  for (const Entity& entity : kEntities) {
    if (text.compare(at, entity.Name.size(), entity.Name) == 0) {
      c.Units[0] = entity.Character;
      c.Length = entity.Name.size();
      return c;
    }
  }
  EscapedCharacter reference = ReferenceAt(text, at);
  // Length 0 must not reach UnescapeXml, whose loop would then never advance; c still holds the
  // plain "&" with Length 1.
  return reference.Length > 0 ? reference : c;
}

std::u16string UnescapeXml(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    EscapedCharacter c = EscapedCharacterAt(text, at);
    // Decoded output is not looked at again: "&amp;lt;" becomes "&lt;", not "<".
    out.append(c.Units, c.UnitCount);
    at += c.Length;
  }
  return out;
}

}  // namespace tcv
