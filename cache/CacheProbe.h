// Opens the tile cache named by CachePath and reads its first tile record
// (f1 = 1) into ProgramState.
#pragma once

namespace tcv {

constexpr int kDefaultBusyTimeoutMs = 20000;

// True when the first tile record was read: TileLevel and TileLayer are set,
// and with readColumnAndRow also TileColumn and TileRow. ErrorText receives
// the database layer's error text of a failed preparation, else empty; it is
// untouched for an empty path and for a path of size 0 or less.
bool CacheProbe(bool readColumnAndRow, int busyTimeoutMs = kDefaultBusyTimeoutMs);

}  // namespace tcv
