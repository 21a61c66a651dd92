// Texts that the executable carries only in a scrambled form: an 8-byte
// length header and a body, each scrambled on its own with a key derived
// from a shared block of key material. A compressed body is one zlib stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tcv {

// A run of bytes that the caller keeps alive; it is never modified.
struct ByteBlock {
  const unsigned char* data = nullptr;
  size_t size = 0;
};

enum class TextBodyKind { kPlain, kCompressed };

// The two stored blocks of one text and the kind of its body.
struct ProtectedText {
  ByteBlock header;
  ByteBlock body;
  TextBodyKind kind = TextBodyKind::kPlain;
};

// The 32 lowercase hex digits of the MD5 digest of the whole key material,
// zero bytes included; empty when the system cannot hash.
std::string DeriveKey(const ByteBlock& keyMaterial);

// The key character that serves position p (counted from 1). The last of
// the 32 characters never serves: position p uses character p % 32, and a
// remainder of 0 falls back to the first one.
char KeyCharacterAt(const std::string& key, size_t position);

// The plain bytes of a stored block, positions starting at 1 for the block.
std::vector<unsigned char> DescrambleBlock(const ByteBlock& block,
                                           const std::string& key,
                                           int32_t scrambleOffset);

// The inverse of DescrambleBlock; used when the stored form is produced.
std::vector<unsigned char> ScrambleBlock(const ByteBlock& block,
                                         const std::string& key,
                                         int32_t scrambleOffset);

// L from a restored length header: the leading run of hex digits of the
// bytes up to the first zero byte (at most 8), as a signed 32-bit value.
int32_t ReadLengthHeader(const std::vector<unsigned char>& header);

// The restored text, or the empty string when anything is wrong with it.
std::u16string RestoreText(const ProtectedText& text,
                           const ByteBlock& keyMaterial,
                           int32_t scrambleOffset);

// The stored form of a text: its header and body blocks before scrambling
// are L as 8 hex digits and the UTF-8 bytes (or their zlib stream).
struct StoredText {
  std::vector<unsigned char> header;
  std::vector<unsigned char> body;
};
StoredText ProtectText(const std::string& utf8, TextBodyKind kind,
                       const ByteBlock& keyMaterial, int32_t scrambleOffset);

}  // namespace tcv
