#!/usr/bin/env python3
"""Builds a viewer package of a real distribution's size for the whole-process
benchmark: the shipped tessra.xml and empty caches of the default package, a
viewer executable given on the command line, and about 400 data files in
several folders, half of the bytes random (as images are), half text.

usage: make_viewer_package.py VIEWER_EXECUTABLE OUTPUT_ZIP
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "resources", "viewer"))
import build_package  # noqa: E402

import zipfile  # noqa: E402

SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "viewer")
FOLDERS = ["Data/Waypoints/", "Data/Tracks/", "Data/Polygons/", "Maps/", "Maps/Icons/",
           "Help/", "Lang/", "Plugins/"]
FILES = 400
FILE_SIZE = 100 * 1024  # 400 of them: about 40 MB


def text_bytes(rng, size):
    """Track points as a viewer keeps them: compressible, but not one line
    repeated."""
    lines = []
    length = 0
    while length < size:
        line = ('<trkpt lat="%.6f" lon="%.6f"><ele>%d</ele><time>2024-%02d-%02dT%02d:%02d:%02dZ'
                "</time></trkpt>\r\n" % (rng.uniform(40, 70), rng.uniform(20, 60),
                                         rng.randrange(0, 3000), rng.randrange(1, 13),
                                         rng.randrange(1, 29), rng.randrange(24),
                                         rng.randrange(60), rng.randrange(60)))
        lines.append(line)
        length += len(line)
    return "".join(lines).encode("ascii")[:size]


def main(viewer, output):
    rng = random.Random(20240101)
    with open(viewer, "rb") as f:
        viewer_bytes = f.read()
    cache = build_package.empty_tile_cache()
    partial = output + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        build_package.add_file(archive, "TessraGPS_multi.exe", viewer_bytes, 0o755)
        build_package.add_file(archive, "tessra.xml", build_package.shipped_config(
            os.path.join(SOURCES, "tessra.xml")))
        build_package.add_file(archive, "cache", cache)
        build_package.add_file(archive, "cache.cache", cache)
        build_package.add_folder(archive, "Data/")
        for folder in FOLDERS:
            build_package.add_folder(archive, folder)
        for n in range(FILES):
            folder = FOLDERS[n % len(FOLDERS)]
            if n % 2 == 0:
                name, data = "image%03d.png" % n, rng.randbytes(FILE_SIZE)
            else:
                name, data = "track%03d.gpx" % n, text_bytes(rng, FILE_SIZE)
            build_package.add_file(archive, folder + name, data)
    os.replace(partial, output)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
