/*
 * Tests how a text is turned into two scrambled blocks, a header with its length in hex and a
 * body, plain or compressed, and back again. DeriveKey makes the key from the key material; each
 * byte is then shifted by a fixed offset and a key character chosen by position. Store builds
 * blocks from arbitrary headers and bodies, including malformed ones that ProtectText would not
 * produce, and Restore reads them with the same material and offset.
 */
#include "about/ProtectedText.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tcv {
namespace {

using Bytes = std::vector<unsigned char>;

// Eight digits and the closing zero fill the buffer; 31 gives 0000001F.
std::string Hex8(size_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08zX", value);
  return text;
}

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Borrows the bytes without owning them. A temporary passed here lives until the full expression
// ends, long enough for the call that takes the block, but the block must not be kept beyond it.
ByteBlock BlockOf(const Bytes& bytes) { return ByteBlock{bytes.data(), bytes.size()}; }

// compressBound allows for the worst case, so compress2 has room enough; it then writes the true
// length into size, and the resize drops the unused tail.
Bytes ZlibStream(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  Bytes out(size);
  compress2(out.data(), &size, reinterpret_cast<const Bytes::value_type*>(text.data()),
            static_cast<uLong>(text.size()), 6);
  out.resize(size);
  return out;
}

// Key material with zero bytes, the first one included, so that a reader that
// stops at a zero byte derives a different key.
Bytes KeyMaterial() {
  Bytes material(100);
  for (size_t i = 0; i < material.size(); ++i) material[i] = static_cast<unsigned char>(i);
  return material;
}

constexpr int32_t kOffset = 1000;  // 232 modulo 256

// A stored text from plain header bytes and plain body bytes.
struct StoredBlocks {
  Bytes header, body;
};
StoredBlocks Store(const std::string& header, const Bytes& body) {
  std::string key = DeriveKey(BlockOf(KeyMaterial()));
  return {ScrambleBlock(BlockOf(ToBytes(header)), key, kOffset),
          ScrambleBlock(BlockOf(body), key, kOffset)};
}

std::u16string Restore(const StoredBlocks& stored, TextBodyKind kind) {
  Bytes material = KeyMaterial();
  return RestoreText({BlockOf(stored.header), BlockOf(stored.body), kind},
                     BlockOf(material), kOffset);
}

TEST(DeriveKey, HashesAllHundredBytesIncludingZeros) {
  Bytes material = KeyMaterial();
  EXPECT_EQ(DeriveKey(BlockOf(material)), "7acedd1a84a4cfcb6e7a16003242945e");
}

// Positions count from 1 and repeat every 32. A remainder of 0 takes the first character, not the
// last, so that one serves twice running: 31 gives u, 32 and 33 both give 0, 34 gives 1.
TEST(KeyCharacterAt, TheLastCharacterNeverServes) {
  const std::string key = "0123456789abcdefghijklmnopqrstuZ";
  ASSERT_EQ(key.size(), 32u);
  struct Case {
    size_t position;
    char expected;
  } cases[] = {{1, '0'},  {2, '1'},  {31, 'u'}, {32, '0'}, {33, '0'},
               {34, '1'}, {63, 'u'}, {64, '0'}, {65, '0'}, {96, '0'}};
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCharacterAt(key, c.position), c.expected) << "position " << c.position;
  }
  for (size_t p = 1; p <= 1000; ++p) ASSERT_NE(KeyCharacterAt(key, p), 'Z') << p;
}

TEST(DescrambleBlock, SubtractsOffsetAndKeyCharacterPerPosition) {
  const std::string key = "0123456789abcdefghijklmnopqrstuZ";
  Bytes stored(64, 0);
  Bytes plain = DescrambleBlock(BlockOf(stored), key, 0x105);  // 5 modulo 256
  ASSERT_EQ(plain.size(), 64u);
  // With stored bytes of zero the result is just the negated shift modulo 256: for the character
  // 0, code 48, it is 256 - 5 - 48 = 203.
  auto expect = [](char c) { return static_cast<unsigned char>(0 - 5 - c); };
  EXPECT_EQ(plain[0], expect('0'));   // position 1
  EXPECT_EQ(plain[1], expect('1'));   // position 2
  EXPECT_EQ(plain[30], expect('u'));  // position 31
  EXPECT_EQ(plain[31], expect('0'));  // position 32
  EXPECT_EQ(plain[32], expect('0'));  // position 33
  EXPECT_EQ(plain[63], expect('0'));  // position 64
}

TEST(DescrambleBlock, UndoesScramblingAndLeavesTheBlockAlone) {
  std::string key = DeriveKey(BlockOf(KeyMaterial()));
  Bytes plain;
  // 7 is odd, so the first 256 products modulo 256 run through every byte value once.
  for (int i = 0; i < 300; ++i) plain.push_back(static_cast<unsigned char>(i * 7));
  Bytes stored = ScrambleBlock(BlockOf(plain), key, -77);
  Bytes copy = stored;
  // An offset that differs by a multiple of 256 must undo the same scrambling.
  EXPECT_EQ(DescrambleBlock(BlockOf(stored), key, -77 + 256 * 3), plain);
  EXPECT_EQ(stored, copy);
}

// Reading stops at the first character that is no hex digit, so 0000001g gives 1. A leading space
// or sign gives 0, where strtol would accept it. The literal with the zero byte is split because
// \045 would be read as one octal escape.
TEST(ReadLengthHeader, TakesTheLeadingHexRunAsSigned32Bits) {
  struct Case {
    std::string header;
    int32_t expected;
  } cases[] = {
      {"00000000", 0},
      {"0000001f", 31},
      {"0000001F", 31},
      {"0000001g", 1},
      {"00000100", 256},
      {"7fffffff", 0x7fffffff},
      {"80000000", INT32_MIN},
      {"FFFFFFFF", -1},
      {" 0000001", 0},
      {"+0000001", 0},
      {"-0000001", 0},
      {std::string("12\0" "45678", 8), 0x12},
      {"12", 0x12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadLengthHeader(ToBytes(c.header)), c.expected) << c.header;
  }
}

TEST(RestoreText, PlainBodies) {
  std::string long_body(131, 'a');
  for (int i = 0; i < 131; ++i) long_body[i] = static_cast<char>('a' + i % 26);
  std::string zero_at_40 = long_body;
  // Both long cases claim 0x64, or 100, of the 131 bytes; the zero at index 40 cuts the second to
  // 40 characters.
  zero_at_40[40] = '\0';
  struct Case {
    const char* name;
    std::string header;
    std::string body;
    std::u16string expected;
  } cases[] = {
      {"utf8 text", Hex8(std::string("Привет & мир").size()), "Привет & мир", u"Привет & мир"},
      {"first L bytes", "00000064", long_body,
       Utf8ToUtf16(long_body.substr(0, 100))},
      {"zero byte ends the text", "00000064", zero_at_40,
       Utf8ToUtf16(long_body.substr(0, 40))},
      {"zero length", "00000000", "abc", u""},
      {"negative length", "FFFFFFFF", "abc", u""},
      {"lowest negative length", "80000000", "abc", u""},
      {"not a number", "x0000001", "abc", u""},
      {"digits end at g", "0000001g", "xyz", u"x"},
      {"length beyond the block", "00000010", "short", u"short"},
      {"ill-formed utf8", "00000003", "a\xff" "b", u"a\xfffd" "b"},
  };
  for (const Case& c : cases) {
    StoredBlocks stored = Store(c.header, ToBytes(c.body));
    EXPECT_EQ(Restore(stored, TextBodyKind::kPlain), c.expected) << c.name;
  }
}

TEST(RestoreText, CompressedBodies) {
  const std::string text = "Сжатый текст\r\nвторая строка";
  const std::string length = Hex8(text.size());
  // A compressed body must inflate to exactly the header's length, or the result is empty; a plain
  // body shorter than its header says is still returned.
  Bytes stream = ZlibStream(text);
  // Removes the four checksum bytes that end a zlib stream and one byte of data before them.
  Bytes truncated(stream.begin(), stream.end() - 5);
  Bytes corrupt = stream;
  corrupt[stream.size() / 2] ^= 0x55;
  struct Case {
    const char* name;
    std::string header;
    Bytes body;
    std::u16string expected;
  } cases[] = {
      {"exact length", length, stream, Utf8ToUtf16(text)},
      {"inflates to L + 1", Hex8(text.size() - 1), stream, u""},
      {"inflates to L - 1", Hex8(text.size() + 1), stream, u""},
      {"incomplete stream", length, truncated, u""},
      {"corrupt stream", length, corrupt, u""},
      {"not zlib at all", "00000003", ToBytes("abc"), u""},
      {"zero byte inside", "00000005", ZlibStream(std::string("ab\0cd", 5)), u"ab"},
      {"absurd length", "7fffffff", stream, u""},
      {"zero length", "00000000", stream, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Restore(Store(c.header, c.body), TextBodyKind::kCompressed), c.expected)
        << c.name;
  }
}

TEST(RestoreText, TwiceGivesTheSameTextAndChangesNoBlock) {
  StoredBlocks stored = Store("00000005", ToBytes("hello"));
  StoredBlocks copy = stored;
  EXPECT_EQ(Restore(stored, TextBodyKind::kPlain), u"hello");
  EXPECT_EQ(Restore(stored, TextBodyKind::kPlain), u"hello");
  EXPECT_EQ(stored.header, copy.header);
  EXPECT_EQ(stored.body, copy.body);
}

TEST(ProtectText, ProducesTheStoredFormThatRestoresToTheText) {
  Bytes material = KeyMaterial();
  std::string key = DeriveKey(BlockOf(material));
  const std::string text = "Окно & текст";
  for (TextBodyKind kind : {TextBodyKind::kPlain, TextBodyKind::kCompressed}) {
    StoredText stored = ProtectText(text, kind, BlockOf(material), kOffset);
    ASSERT_EQ(stored.header.size(), 8u);
    // The header holds the UTF-8 length before compression for both kinds: here 21 bytes, so
    // 00000015.
    EXPECT_EQ(DescrambleBlock(BlockOf(stored.header), key, kOffset), ToBytes(Hex8(text.size())));
    // Each block starts again at position 1, with the key's first character.
    Bytes plainBody = DescrambleBlock(BlockOf(stored.body), key, kOffset);
    // In the plain case the first byte is 0xD0, or 208, and the key starts with 7, code 55: 208 +
    // 1000 + 55 = 1263, stored as 239 modulo 256.
    EXPECT_EQ(stored.body[0], static_cast<unsigned char>(plainBody[0] + kOffset + key[0]));
    EXPECT_EQ(RestoreText({BlockOf(stored.header), BlockOf(stored.body), kind},
                          BlockOf(material), kOffset),
              Utf8ToUtf16(text));
  }
}

}  // namespace
}  // namespace tcv
