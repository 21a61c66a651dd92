/*
 * Converts texts between readable form and a stored pair of scrambled blocks. Restoring derives
 * the key, descrambles the header to learn the text's length, then descrambles the body and either
 * inflates it or cuts it to that length. Protecting runs the same steps the other way round, so a
 * change to the key, shift or header format must keep both directions matched. Failures while
 * restoring end in an empty string.
 */
#include "about/ProtectedText.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"

namespace tcv {
namespace {

constexpr size_t kHeaderSize = 8;

// Deflate cannot expand its input more than about 1032 to 1; a header that
// asks for more than that can only fail, so no buffer is made for it.
constexpr uint64_t kMaxInflateRatio = 1032;

int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of the first count bytes, ending early at a zero byte.
std::u16string DecodeUpToZero(const unsigned char* bytes, size_t count) {
  size_t end = 0;
  while (end < count && bytes[end] != 0) ++end;
  return Utf8ToUtf16(std::string(reinterpret_cast<const char*>(bytes), end));
}

// The length must be positive: a negative one would become a huge size in the casts. RestoreText
// rules that out before calling.
std::u16string InflateExactly(const std::vector<unsigned char>& stream,
                              int32_t length) {
  // The extra 64 leaves slack for tiny streams; a 10-byte stream may claim up to 10384 bytes.
  if (static_cast<uint64_t>(length) > stream.size() * kMaxInflateRatio + 64) {
    return std::u16string();
  }
  std::vector<unsigned char> out(static_cast<size_t>(length));
  uLongf produced = static_cast<uLongf>(length);
  int status = uncompress(out.data(), &produced, stream.data(),
                          static_cast<uLong>(stream.size()));
  // Both tests are needed: a stream holding more than length bytes fails with an error status,
  // while one holding fewer succeeds with a smaller count.
  if (status != Z_OK || produced != static_cast<uLongf>(length)) {
    return std::u16string();
  }
  return DecodeUpToZero(out.data(), out.size());
}

std::vector<unsigned char> Transform(const ByteBlock& block,
                                     const std::string& key, int sign,
                                     int32_t scrambleOffset) {
  std::vector<unsigned char> out(block.size);
  for (size_t i = 0; i < block.size; ++i) {
    // Only the low 8 bits of the shift matter, as the sum wraps modulo 256, which is why adding
    // and subtracting undo each other. With offset 0x3A7 and key character 'a' (0x61) the shift is
    // 0x408, so 0x41 is stored as 0x49.
    unsigned shift = static_cast<unsigned>(scrambleOffset) +
                     static_cast<unsigned char>(KeyCharacterAt(key, i + 1));
    out[i] = static_cast<unsigned char>(block.data[i] + sign * shift);
  }
  return out;
}

// The result only points into the vector, which must outlive it and not be resized meanwhile.
ByteBlock BlockOf(const std::vector<unsigned char>& bytes) {
  return ByteBlock{bytes.data(), bytes.size()};
}

}  // namespace

std::string DeriveKey(const ByteBlock& keyMaterial) {
  std::string key;
  // Clearing the key makes emptiness the one sign of failure that callers need to test.
  if (!Md5Hex(keyMaterial.data, keyMaterial.size, &key).ok()) key.clear();
  return key;
}

char KeyCharacterAt(const std::string& key, size_t position) {
  // Also keeps the modulo below from dividing by zero.
  if (key.empty()) return 0;
  size_t j = position % key.size();
  // With 32 characters, position 31 gives key[30], while 32 and 33 both give key[0].
  return j == 0 ? key[0] : key[j - 1];
}

std::vector<unsigned char> DescrambleBlock(const ByteBlock& block,
                                           const std::string& key,
                                           int32_t scrambleOffset) {
  return Transform(block, key, -1, scrambleOffset);
}

std::vector<unsigned char> ScrambleBlock(const ByteBlock& block,
                                         const std::string& key,
                                         int32_t scrambleOffset) {
  return Transform(block, key, 1, scrambleOffset);
}

int32_t ReadLengthHeader(const std::vector<unsigned char>& header) {
  uint32_t value = 0;
  for (size_t i = 0; i < header.size() && i < kHeaderSize; ++i) {
    int digit = HexDigitValue(header[i]);
    // Digits read so far still count, so "1F" followed by a zero byte gives 31. Eight digits fill
    // all 32 bits: "FFFFFFFF" comes out as -1, which RestoreText rejects.
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return static_cast<int32_t>(value);
}

std::u16string RestoreText(const ProtectedText& text,
                           const ByteBlock& keyMaterial,
                           int32_t scrambleOffset) {
  std::string key = DeriveKey(keyMaterial);
  // Descrambled with no key, the blocks would read as some other text.
  if (key.empty()) return std::u16string();
  int32_t length =
      ReadLengthHeader(DescrambleBlock(text.header, key, scrambleOffset));
  if (length <= 0 || text.body.size == 0) return std::u16string();
  std::vector<unsigned char> body =
      DescrambleBlock(text.body, key, scrambleOffset);
  if (text.kind == TextBodyKind::kCompressed) {
    return InflateExactly(body, length);
  }
  // A header that claims more than the block holds must not lead the read
  // past the block's end: the text is cut at the block.
  size_t count = std::min(body.size(), static_cast<size_t>(length));
  // The count is in UTF-8 bytes, not characters, matching the size that ProtectText records.
  return DecodeUpToZero(body.data(), count);
}

StoredText ProtectText(const std::string& utf8, TextBodyKind kind,
                       const ByteBlock& keyMaterial, int32_t scrambleOffset) {
  std::string key = DeriveKey(keyMaterial);
  char digits[kHeaderSize + 1];
  // The size is taken before compression, since InflateExactly needs the inflated length; 300
  // bytes give "0000012C". The ninth byte of digits holds the terminator and stays out of the
  // header.
  std::snprintf(digits, sizeof digits, "%08X",
                static_cast<unsigned>(utf8.size()));
  std::vector<unsigned char> header(digits, digits + kHeaderSize);

  std::vector<unsigned char> body(utf8.begin(), utf8.end());
  if (kind == TextBodyKind::kCompressed) {
    // Goes in as the buffer's worst-case capacity and comes back from compress2 as the stream's
    // real length, to which the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(utf8.size()));
    std::vector<unsigned char> stream(size);
    compress2(stream.data(), &size, body.data(),
              static_cast<uLong>(body.size()), Z_BEST_COMPRESSION);
    stream.resize(size);
    body.swap(stream);
  }
  return StoredText{ScrambleBlock(BlockOf(header), key, scrambleOffset),
                    ScrambleBlock(BlockOf(body), key, scrambleOffset)};
}

}  // namespace tcv
