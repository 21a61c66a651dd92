// The layout of a tile cache as far as this program relies on it: an SQLite
// file with one table "tiles", one record per tile of 256 x 256 pixels.
#pragma once

#include <cstdint>

namespace tcv {

constexpr int64_t kTileSize = 256;

// Positions in "SELECT * FROM tiles": f1, f2 (level), f3 (column),
// f4 (row), f5 (layer), in the table's own column order.
constexpr int kColumnLevel = 1;
constexpr int kColumnTileColumn = 2;
constexpr int kColumnTileRow = 3;
constexpr int kColumnLayer = 4;

// The centre pixel of tile i or j along one axis.
constexpr int64_t TileCentre(int64_t index) { return index * kTileSize + kTileSize / 2; }

}  // namespace tcv
