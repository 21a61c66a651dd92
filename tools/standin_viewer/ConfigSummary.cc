/*
 * Finds values in the configuration by plain text search, without parsing the XML. EnabledCache
 * reads Cache1 to Cache99 and then Cache0 through ElementText, and the first enabled entry with a
 * path wins.
 */
#include "tools/standin_viewer/ConfigSummary.h"

#include "files/Text.h"

namespace tcv::standin {
namespace {

constexpr char16_t kNone[] = u"(none)";
constexpr int kHighestEntry = 99;

// The path of entry n when it is enabled, else empty.
std::u16string EnabledEntryPath(const std::u16string& config, int n) {
  std::u16string content = ElementText(config, u"Cache" + NumberToText(n));
  // A missing element arrives as "(none)" and fails here too. "1|a|b.db" passes and gives "b.db";
  // "1|" gives an empty path, which counts as not enabled.
  if (content.size() < 2 || content[0] != u'1' || content[1] != u'|') return {};
  size_t last = content.rfind(u'|');
  return content.substr(last + 1);
}

}  // namespace

std::u16string ElementText(const std::u16string& config, const std::u16string& tag) {
  std::u16string open = u"<" + tag + u">";
  size_t begin = config.find(open);
  if (begin == std::u16string::npos) return kNone;
  size_t from = begin + open.size();
  size_t end = config.find(u"</" + tag + u">", from);
  if (end == std::u16string::npos) return kNone;
  return config.substr(from, end - from);
}

std::u16string EnabledCache(const std::u16string& config) {
  for (int n = 1; n <= kHighestEntry; ++n) {
    std::u16string path = EnabledEntryPath(config, n);
    if (!path.empty()) return path;
  }
  std::u16string first = EnabledEntryPath(config, 0);
  return first.empty() ? kNone : first;
}

}  // namespace tcv::standin
