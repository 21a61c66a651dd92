#!/usr/bin/env python3
"""Builds the default viewer package: a ZIP with the layout the cache viewer
relies on, around the stand-in viewer built for the same target.

usage: build_package.py VIEWER_EXECUTABLE SOURCE_FOLDER OUTPUT_ZIP
"""
import os
import sqlite3
import sys
import tempfile
import zipfile

# A fixed time for every entry, so that two builds give the same bytes.
STAMP = (2024, 1, 1, 0, 0, 0)
TOP_FOLDER = "Data/"
SUB_FOLDERS = ["Waypoints/", "Tracks/", "Polygons/"]


def shipped_config(path):
    """The configuration as the viewer ships it: UTF-8 with a byte-order mark
    and CR LF line ends, whatever the checkout did to the source file."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8-sig")
    lines = text.replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return b"\xef\xbb\xbf" + "".join(line + "\r\n" for line in lines).encode("utf-8")


def empty_tile_cache():
    """An empty tile cache as the viewer creates one: no rows, 16 KiB pages."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "cache")
        db = sqlite3.connect(path)
        db.execute("PRAGMA page_size=16384")
        db.execute(
            "CREATE TABLE tiles (f1 INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,"
            " f2 INTEGER, f3 INTEGER, f4 INTEGER, f5 INTEGER, f7 INTEGER,"
            " f8 INTEGER, f10 DOUBLE, f11 INTEGER, f12 BLOB)")
        db.execute("CREATE UNIQUE INDEX i1 ON tiles (f2, f5, f3, f4)")
        db.commit()
        db.close()
        with open(path, "rb") as f:
            return f.read()


def add_folder(archive, name):
    info = zipfile.ZipInfo(name, STAMP)
    info.compress_type = zipfile.ZIP_STORED
    info.external_attr = (0o40755 << 16) | 0x10
    archive.writestr(info, b"")


def add_file(archive, name, data, mode=0o644):
    info = zipfile.ZipInfo(name, STAMP)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = mode << 16
    archive.writestr(info, data)


def main(viewer, sources, output):
    with open(viewer, "rb") as f:
        viewer_bytes = f.read()
    with open(os.path.join(sources, "waypoints.gpx"), "rb") as f:
        gpx = f.read()
    cache = empty_tile_cache()

    partial = output + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        add_file(archive, "TessraGPS_multi.exe", viewer_bytes, 0o755)
        add_file(archive, "tessra.xml", shipped_config(os.path.join(sources, "tessra.xml")))
        add_file(archive, "cache", cache)
        add_file(archive, "cache.cache", cache)
        add_folder(archive, TOP_FOLDER)
        add_folder(archive, TOP_FOLDER + SUB_FOLDERS[0])
        add_file(archive, TOP_FOLDER + SUB_FOLDERS[0] + "waypoints.gpx", gpx)
        for sub in SUB_FOLDERS[1:]:
            add_folder(archive, TOP_FOLDER + sub)
    os.replace(partial, output)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
