#!/usr/bin/env python3
"""The build's package check: a good package passes, and each bad one fails
with a message that names the member and the rule it breaks.

usage: check_package_test.py CHECK_PACKAGE_PY
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

CONFIG = ("\ufeff<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<conf>\r\n  <app>\r\n"
          "    <Level>1</Level>\r\n    <CurViewMode>0</CurViewMode>\r\n"
          "    <CX>0</CX>\r\n    <CY>0</CY>\r\n  </app>\r\n  <cache>\r\n"
          "    <Count>1</Count>\r\n    <Cache0>1|cache|cache</Cache0>\r\n"
          "  </cache>\r\n</conf>\r\n")


def member(name, data=b"data", utf8=None, mode=0o644, dos=None):
    """(raw name bytes, data, UTF-8 flag, unix mode, MS-DOS attributes or None
    for a member made on Unix)"""
    raw = name if isinstance(name, bytes) else name.encode("utf-8")
    if utf8 is None:
        utf8 = not isinstance(name, bytes) and not name.isascii()
    return (raw, data, utf8, mode, dos)


def good():
    return [member("TessraGPS_multi.exe", b"MZ program"),
            member("tessra.xml", CONFIG.encode("utf-8")),
            member("Data/", b"", mode=0o40755),
            member("Data/Waypoints/waypoints.gpx", b"<gpx/>")]


def write_zip(path, members):
    """Raw names and flags, as no friendly writer would put them; stored."""
    body, directory = b"", b""
    for raw, data, utf8, mode, dos in members:
        flags = 0x800 if utf8 else 0
        crc = zlib.crc32(data)
        common = struct.pack("<HHHHHIIIHH", 20, flags, 0, 0, 0x5821, crc, len(data), len(data),
                             len(raw), 0)
        offset = len(body)
        body += b"PK\x03\x04" + common + raw + data
        made_by, external = ((3 << 8) | 20, mode << 16) if dos is None else (20, dos)
        directory += (b"PK\x01\x02" + struct.pack("<H", made_by) + common +
                      struct.pack("<HHHII", 0, 0, 0, external, offset) + raw)
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(members), len(members),
                                       len(directory), len(body), 0)
    with open(path, "wb") as f:
        f.write(body + directory + end)


def bad_cases():
    def with_config(text):
        return [m if m[0] != b"tessra.xml" else member("tessra.xml", text.encode("utf-8"))
                for m in good()]

    yield "no viewer", [m for m in good() if m[0] != b"TessraGPS_multi.exe"], \
        "no TessraGPS_multi.exe"
    yield "viewer in a folder", [m if m[0] != b"TessraGPS_multi.exe" else
                                 member("bin/TessraGPS_multi.exe") for m in good()], \
        "no TessraGPS_multi.exe"
    yield "no configuration", [m for m in good() if m[0] != b"tessra.xml"], "no tessra.xml"
    yield "absolute name", good() + [member("/etc/evil")], '"/etc/evil": an absolute name'
    yield "drive letter", good() + [member("C:/evil")], '"C:/evil": a drive or stream colon'
    yield "stream colon", good() + [member("a.txt:hidden")], "a drive or stream colon"
    yield "climbing level", good() + [member("Data/../../evil")], \
        '"Data/../../evil": an empty, current or climbing level'
    yield "dots and blanks", good() + [member(".. /evil")], "climbing level"
    yield "backslash", good() + [member("Data\\evil")], "a character Windows forbids"
    yield "question mark", good() + [member("what?.txt")], "a character Windows forbids"
    yield "control character", good() + [member("a\x01b")], "a character Windows forbids"
    yield "trailing dot", good() + [member("notes.")], "ending in a dot or blank"
    yield "device name", good() + [member("Data/aux.txt")], "a device name on Windows"
    yield "case collision", good() + [member("TESSRA.XML", b"x")], \
        "collides with 'tessra.xml' when case is folded"
    yield "folder case collision", good() + [member("data/other.txt")], \
        "collides with 'Data/' when case is folded"
    yield "file where a folder is", good() + [member("tessra.xml/inner")], \
        "a file and a folder of one name"
    yield "flagged but not UTF-8", good() + [member(b"\xff\xfe.txt", utf8=True)], \
        "flagged as UTF-8 but not valid UTF-8"
    yield "symbolic link", good() + [member("link", b"../..", mode=0o120777)], \
        '"link": a symbolic link'
    # What the deployment would leave out of the slot.
    yield "name neither ASCII nor flagged", good() + [member(b"\x80\x81.txt", utf8=False)], \
        "neither ASCII nor flagged as UTF-8"
    yield "empty file", good() + [member("Data/empty.txt", b"")], "an empty file"
    yield "the record's name", good() + [member("tessracacheview.PACKAGE")], \
        "the name of the slot's package record"
    yield "folder by MS-DOS attributes", good() + [member("Maps", b"", dos=0x10)], \
        '"Maps": a folder by its attributes'
    yield "folder by mode", good() + [member("Maps", b"", mode=0o40755)], \
        '"Maps": not a plain file by its mode'
    yield "FIFO", good() + [member("pipe", b"", mode=0o10644)], "not a plain file by its mode"
    yield "folder with data", good() + [member("Data/Notes/", b"text")], \
        '"Data/Notes/": a folder with data'
    yield "configuration without Count", with_config(CONFIG.replace(
        "    <Count>1</Count>\r\n", "")), '"tessra.xml": no <Count>'
    yield "configuration with Count 0", with_config(CONFIG.replace(
        "<Count>1</Count>", "<Count>0</Count>")), "<Count> is not a positive number"
    yield "configuration without Cache0", with_config(CONFIG.replace(
        "    <Cache0>1|cache|cache</Cache0>\r\n", "")), "no <Cache0> entry"
    yield "configuration with bare line feeds", with_config(CONFIG.replace("\r\n", "\n")), \
        "</cache> is not on a line of its own"
    yield "configuration without CX", with_config(CONFIG.replace("    <CX>0</CX>\r\n", "")), \
        "no <CX>...</CX>"
    yield "configuration not UTF-8", [m if m[0] != b"tessra.xml" else
                                      member("tessra.xml", b"<cache>\xff</cache>")
                                      for m in good()], '"tessra.xml": not valid UTF-8'


def run(check, path):
    result = subprocess.run([sys.executable, check, path], capture_output=True, text=True)
    return result.returncode, result.stderr


def main():
    check = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        good_path = os.path.join(folder, "good.zip")
        write_zip(good_path, good() + [member("Справка.txt", b"help"),
                                       member("Readme.txt", b"ascii", dos=0x20)])
        code, errors = run(check, good_path)
        if code != 0:
            failures.append("a good package fails: " + errors)
        for what, members, expected in bad_cases():
            path = os.path.join(folder, what.replace(" ", "-") + ".zip")
            write_zip(path, members)
            code, errors = run(check, path)
            if code == 0:
                failures.append("%s: passes" % what)
            elif expected not in errors:
                failures.append("%s: the message %r does not say %r" % (what, errors, expected))
        truncated = os.path.join(folder, "truncated.zip")
        with open(good_path, "rb") as f:
            blob = f.read()
        with open(truncated, "wb") as f:
            f.write(blob[:len(blob) // 2])
        code, errors = run(check, truncated)
        if code == 0 or "not a ZIP archive" not in errors:
            failures.append("truncated: %d %r" % (code, errors))
        damaged = os.path.join(folder, "damaged.zip")
        write_zip(damaged, [m if m[0] != b"Data/Waypoints/waypoints.gpx" else
                            (m[0], b"a" * 200) + m[2:] for m in good()])
        with open(damaged, "rb") as f:
            blob = bytearray(f.read())
        # The stored CRC of the last member no longer matches its data.
        central = blob.rfind(b"PK\x01\x02")
        blob[central + 16] ^= 0xFF
        local = blob.rfind(b"PK\x03\x04")
        blob[local + 14] ^= 0xFF
        with open(damaged, "wb") as f:
            f.write(blob)
        code, errors = run(check, damaged)
        if code == 0 or "its data does not unpack" not in errors:
            failures.append("CRC mismatch: %d %r" % (code, errors))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
