#!/usr/bin/env python3
"""Makes two viewer packages from the default one, an earlier and a later
release of the viewer, for the test of an upgrade of a used slot. The later
one changes the viewer, its library and its configuration, adds members (two
with Cyrillic names) and drops one.

usage: make_upgrade_packages.py DEFAULT_ZIP OLD_ZIP NEW_ZIP
"""
import sys
import zipfile

STAMP = (2024, 1, 1, 0, 0, 0)
OLD_MARKER = b"<!-- as the earlier package shipped it -->\r\n"


def members(path):
    with zipfile.ZipFile(path) as archive:
        return [(info, archive.read(info)) for info in archive.infolist()]


def write(path, entries):
    with zipfile.ZipFile(path, "w") as archive:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = mode << 16
            archive.writestr(info, data)


def main(default, old, new):
    shipped = [(info.filename, data, info.external_attr >> 16) for info, data in members(default)]
    earlier = []
    for name, data, mode in shipped:
        if name == "TessraGPS_multi.exe":
            data = data + b"\0earlier build"  # runs as before: nothing reads past the image
        elif name == "tessra.xml":
            data = data.replace(b"<conf>", OLD_MARKER + b"<conf>", 1)
        earlier.append((name, data, mode))
    # A library is a program file, known as one by its first bytes.
    earlier.append(("TessraGPS.dll", b"MZ library 1", 0o644))
    earlier.append(("Help/readme.txt", b"a member the later package no longer has", 0o644))
    # A later distribution names some members in Cyrillic (the UTF-8 flag),
    # one listed before the viewer and one after it.
    later = [("Справка.txt", b"help in Russian", 0o644)] + shipped + [
        ("TessraGPS.dll", b"MZ library 2", 0o644),
        ("Maps/world.dat", b"a member new in the later package", 0o644),
        ("Звуки/сигнал.wav", b"a sound", 0o644)]
    write(old, earlier)
    write(new, later)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
