// Produces the stored form of one About text from its plain UTF-8 file:
//   ProtectText <key material> <plain text> plain|compressed <header> <body>
// The executable carries only the two written blocks.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "about/AboutTexts.h"
#include "about/ProtectedText.h"

namespace {

// Binary mode keeps the bytes as they are, with no line end translation. An empty file is no
// failure: it gives an empty string and true.
bool ReadWhole(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

bool WriteWhole(const char* path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // The program name and five arguments make six. Status 2 means a wrong command line, 1 a file
  // that could not be read or written.
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: %s <key material> <plain text> plain|compressed "
                 "<header out> <body out>\n",
                 argv[0]);
    return 2;
  }
  std::string key, text;
  if (!ReadWhole(argv[1], key) || !ReadWhole(argv[2], text)) {
    std::fprintf(stderr, "cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  std::string kind = argv[3];
  // Checked here because the choice below takes whatever is not "plain" as compressed.
  if (kind != "plain" && kind != "compressed") {
    std::fprintf(stderr, "unknown body kind %s\n", argv[3]);
    return 2;
  }
  // Built from a pointer into key's buffer, so key must stay alive and unchanged until ProtectText
  // returns. The size goes along because the key may hold zero bytes.
  tcv::ByteBlock material{reinterpret_cast<const unsigned char*>(key.data()),
                          key.size()};
  tcv::StoredText stored = tcv::ProtectText(
      text,
      kind == "plain" ? tcv::TextBodyKind::kPlain
                      : tcv::TextBodyKind::kCompressed,
      material, tcv::kScrambleOffset);
  // The header goes first; when it fails, the body file is not touched.
  if (!WriteWhole(argv[4], stored.header) || !WriteWhole(argv[5], stored.body)) {
    std::fprintf(stderr, "cannot write %s or %s\n", argv[4], argv[5]);
    return 1;
  }
  return 0;
}
