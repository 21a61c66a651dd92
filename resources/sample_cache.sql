-- The bundled sample cache: a handful of tiles around one place at two
-- levels, laid out as the viewer lays out its caches. The first record is
-- not at tile (0, 0) and not at level 0, so a run on it shows real numbers.
-- tools/make_sample_cache builds resources/sample.cache from this file.
PRAGMA page_size = 16384;
PRAGMA encoding = 'UTF-8';
CREATE TABLE tiles (
  f1 INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  f2 INTEGER, f3 INTEGER, f4 INTEGER, f5 INTEGER,
  f7 INTEGER, f8 INTEGER, f10 DOUBLE, f11 INTEGER, f12 BLOB);
CREATE UNIQUE INDEX i1 ON tiles (f2, f5, f3, f4);
-- level, column, row, layer; the image is a small placeholder block.
INSERT INTO tiles (f2, f3, f4, f5, f7, f8, f10, f11, f12) VALUES
  (9, 309, 160, 2, 0, 0, 0.0, 0, zeroblob(64)),
  (9, 310, 160, 2, 0, 0, 0.0, 0, zeroblob(64)),
  (9, 309, 161, 2, 0, 0, 0.0, 0, zeroblob(64)),
  (9, 310, 161, 2, 0, 0, 0.0, 0, zeroblob(64)),
  (10, 618, 321, 2, 0, 0, 0.0, 0, zeroblob(64)),
  (10, 619, 321, 2, 0, 0, 0.0, 0, zeroblob(64));
