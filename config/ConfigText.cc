/*
 * Reads numbers through a string copy, and overwrites text in place so that offsets taken earlier
 * still hold.
 */
#include "config/ConfigText.h"

#include <algorithm>
#include <cassert>

#include "files/Text.h"

namespace tcv {

int64_t NumberIn(TextView text) { return TextToNumber(std::u16string(text)); }

void ReplaceEverySameLength(std::u16string& text, TextView what, TextView with) {
  assert(what.size() == with.size());
  // An empty what would match at the same offset forever, since the search advances by its size.
  if (what.empty()) return;
  for (size_t at = text.find(what); at != kNotFound; at = text.find(what, at + what.size()))
    std::copy(with.begin(), with.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace tcv
