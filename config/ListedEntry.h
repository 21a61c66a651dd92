// Finding the cache list's entry for a cache file. An entry is an opening
// tag "<CacheN>" and the first closing tag with the same digits after it;
// its path field is the text after the last "|" before that closing tag.
// Damaged files may hold tags that never close, tags inside other entries
// and any number of both, so the search looks at each tag a fixed number of
// times instead of searching onward from every opening tag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tcv {

struct ListedEntry {
  std::u16string OpenTag;  // "<CacheN>" with the digits as the file writes them
  int32_t Number = 0;
};

// The first entry, in the order of the opening tags, whose unescaped path
// field is cachePath as a whole; nothing when none is.
std::optional<ListedEntry> FindListedEntry(std::u16string_view text,
                                           std::u16string_view cachePath);

}  // namespace tcv
