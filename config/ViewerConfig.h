// Text operations on the viewer's configuration "tessra.xml", held as one
// string. The text is never parsed as XML: elements are found by their
// literal tags, so everything else stays byte for byte as it was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/ViewPosition.h"

namespace tcv {

// The first enabled cache entry after entry 0: the cache the viewer had
// enabled before this run. Index 0 and an empty path when there is none.
struct ActiveEntry {
  int32_t Index = 0;
  std::u16string Path;
};

// The cache list's Count and where its digits stand: Length units from
// offset Position, counted from 0.
struct CacheCount {
  int32_t Value = 0;
  size_t Position = 0;
  size_t Length = 0;
};

ActiveEntry ReadActiveEntry(const std::u16string& text);
CacheCount ReadCacheCount(const std::u16string& text);
ViewPosition ReadConfigPosition(const std::u16string& text);

// Makes cachePath the enabled entry of the cache list, adding it when it is
// not listed. False when the list's structure is broken.
bool ActivateCache(std::u16string& text, const std::u16string& cachePath,
                   const CacheCount& count);

void WriteConfigPosition(std::u16string& text, const ViewPosition& position);

}  // namespace tcv
