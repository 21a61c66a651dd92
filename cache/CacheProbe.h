// Opens a tile cache and reads its first tile record (f1 = 1).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Env.h"

namespace tcv {

constexpr int kDefaultBusyTimeoutMs = 20000;

// What the probe found.
struct ProbeResult {
  bool Found = false;  // the first tile record was read
  int32_t TileLevel = 0;
  int32_t TileLayer = 0;
  int64_t TileColumn = 0;  // read only when asked for
  int64_t TileRow = 0;
  // The database layer's error text of a failed preparation, else empty.
  // Nothing is asked of the database for an empty path or a path of size 0
  // or less, and then the text is empty too.
  std::u16string ErrorText;
  // Why the record was not read, for the failure log: the database layer's
  // own code and words, or the system's where the file itself failed.
  Status Cause;
};

ProbeResult CacheProbe(Env& env, const std::u16string& cachePath, bool readColumnAndRow,
                       int busyTimeoutMs = kDefaultBusyTimeoutMs);

}  // namespace tcv
