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
  // The database layer's primary result code and error text of a failed
  // preparation, else 0 and empty. Nothing is asked of the database for an
  // empty path or a path of size 0 or less, and then they are 0 and empty
  // too.
  int ErrorCode = 0;
  std::u16string ErrorText;
  // Why the record was not read, for the failure log: the database layer's
  // own code and words, or the system's where the file itself failed.
  Status Cause;

  // Whether the file is no database at all. Told by the code: the text is
  // the library's own wording and may change between its versions.
  bool NotADatabase() const;
  // Whether the file is plainly no tile cache: no database, or one without
  // the table of tiles. No wait would find a tile there, unlike a cache
  // whose first record is missing or that could not be read in time.
  bool PlainlyNoCache() const;
};

ProbeResult CacheProbe(Env& env, const std::u16string& cachePath, bool readColumnAndRow,
                       int busyTimeoutMs = kDefaultBusyTimeoutMs);

}  // namespace tcv
