// Small ZIP archives made byte by byte for the unpacking tests, so that a
// test can hold names and kinds of member that no friendly writer produces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tcv::test {

struct ZipMember {
  std::string Name;        // as stored; a folder entry ends in "/"
  std::string Data;        // a link's target for a link
  bool Deflate = true;     // else stored; folder entries are always stored
  uint32_t UnixMode = 0;   // 0: a plain file (0644) or, for "…/", a folder
  bool Descriptor = false; // sizes and CRC after the data, as streaming writers do
  bool Utf8 = false;       // the name is flagged as UTF-8 (general purpose bit 11)
  // When not 0: made on MS-DOS with these attributes instead of on Unix.
  uint32_t DosAttributes = 0;
};

// A complete archive: local headers, data, central directory, end record.
// No comment.
std::string MakeZip(const std::vector<ZipMember>& members);

// A symbolic link member.
ZipMember LinkMember(const std::string& name, const std::string& target);

}  // namespace tcv::test
