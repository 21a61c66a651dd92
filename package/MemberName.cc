#include "package/MemberName.h"

namespace tcv {
namespace {

// Windows drops trailing dots and blanks from a name, so ".. " and "..."
// can climb like "..".
bool ClimbsUp(const std::u16string& level) {
  size_t dots = 0;
  for (char16_t c : level) {
    if (c == u'.') ++dots;
    else if (c != u' ') return false;
  }
  return dots >= 2;
}

}  // namespace

bool StaysInsideTarget(const std::u16string& name) {
  if (name.empty() || name.front() == u'\\') return false;
  if (name.find(u':') != std::u16string::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t end = name.find(u'\\', start);
    std::u16string level = name.substr(start, end == std::u16string::npos ? end : end - start);
    if (ClimbsUp(level)) return false;
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
}

}  // namespace tcv
