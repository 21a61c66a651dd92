#!/usr/bin/env python3
"""Builds a tile cache for the whole-process benchmark, laid out as the
viewer lays out its caches: the tiles of resources/sample_cache.sql (the first
record is level 9, column 309, row 160, layer 2), then, to reach SIZE bytes,
large tile images in rows of their own. A SIZE the sample tiles already fill
adds nothing.

usage: make_tile_cache.py SIZE OUTPUT
"""
import os
import sqlite3
import sys

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources",
                      "sample_cache.sql")
BLOB_ROW = 256 * 1024 * 1024  # below SQLite's 1e9-byte limit on one value


def main(size, output):
    size = int(size)
    partial = output + ".part"
    if os.path.exists(partial):
        os.remove(partial)
    db = sqlite3.connect(partial)
    with open(SCRIPT, encoding="utf-8") as f:
        db.executescript(f.read())
    db.execute("PRAGMA journal_mode=OFF")
    db.execute("PRAGMA synchronous=OFF")
    column = 0
    while os.path.getsize(partial) + 16384 < size:
        missing = size - os.path.getsize(partial)
        db.execute("INSERT INTO tiles (f2, f3, f4, f5, f7, f8, f10, f11, f12)"
                   " VALUES (18, ?, 0, 2, 0, 0, 0.0, 0, zeroblob(?))",
                   (column, min(BLOB_ROW, missing - 4 * 16384)))
        db.commit()
        column += 1
    db.close()
    os.replace(partial, output)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
