#!/usr/bin/env python3
"""Pins what wixl makes up in an MSI's summary information: its package
code (the revision number, a random GUID) and its creation and save times
(the time of the build). With them set from the inputs, the same inputs give
the same MSI bytes.

    pin_msi_summary.py MSI EPOCH PACKAGE_CODE

The summary stream is patched in place: the new values have the sizes of the
old ones, so nothing else in the compound file moves. Anything unexpected in
the file stops the tool with a message rather than guessing.
"""
import struct
import sys

SUMMARY = "\x05SummaryInformation"
FREE_OR_END = 0xFFFFFFFA  # sector numbers at and above this end a chain
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
FILETIME_UNIX_START = 11644473600  # seconds from 1601 to 1970


def fail(why):
    sys.exit(f"pin_msi_summary: {why}")


class CompoundFile:
    """Just enough of the compound file format to find one stream's bytes."""

    def __init__(self, data):
        self.data = data
        if data[:8] != bytes.fromhex("d0cf11e0a1b11ae1"):
            fail("not a compound file")
        self.sector_size = 1 << struct.unpack_from("<H", data, 0x1E)[0]
        self.mini_size = 1 << struct.unpack_from("<H", data, 0x20)[0]
        (self.fat_count, self.first_dir, _, self.mini_cutoff, self.first_minifat, _,
         first_difat, difat_count) = struct.unpack_from("<IIIIIIII", data, 0x2C)
        fat_sectors = list(struct.unpack_from("<109I", data, 0x4C))
        sector = first_difat
        for _ in range(difat_count):
            entries = struct.unpack_from(f"<{self.sector_size // 4}I", data, self.offset(sector))
            fat_sectors += entries[:-1]
            sector = entries[-1]
        self.fat = []
        for sector in fat_sectors[: self.fat_count]:
            self.fat += struct.unpack_from(f"<{self.sector_size // 4}I", data, self.offset(sector))
        self.minifat = []
        for sector in self.chain(self.first_minifat):
            self.minifat += struct.unpack_from(f"<{self.sector_size // 4}I", data, self.offset(sector))
        self.entries = self.directory()
        self.mini_stream = self.chain(self.entries[0][1])

    def offset(self, sector):
        return (sector + 1) * self.sector_size

    def chain(self, start, table=None):
        table = self.fat if table is None else table
        sectors = []
        while start < FREE_OR_END:
            if start >= len(table) or len(sectors) > len(table):
                fail("a broken sector chain")
            sectors.append(start)
            start = table[start]
        return sectors

    def directory(self):
        entries = {}
        index = 0
        for sector in self.chain(self.first_dir):
            for at in range(self.offset(sector), self.offset(sector) + self.sector_size, 128):
                length = struct.unpack_from("<H", self.data, at + 0x40)[0]
                name = self.data[at : at + max(length - 2, 0)].decode("utf-16-le")
                start, size = struct.unpack_from("<IQ", self.data, at + 0x74)
                entries[index] = (name, start, size & 0xFFFFFFFF)
                index += 1
        return entries

    def stream_offsets(self, name):
        """The file offset of every byte of the named stream."""
        found = [e for e in self.entries.values() if e[0] == name]
        if len(found) != 1:
            fail(f"no single stream {name!r}")
        _, start, size = found[0]
        offsets = []
        if size < self.mini_cutoff:
            for mini in self.chain(start, self.minifat):
                at = mini * self.mini_size
                sector = self.mini_stream[at // self.sector_size]
                base = self.offset(sector) + at % self.sector_size
                offsets += range(base, base + self.mini_size)
        else:
            for sector in self.chain(start):
                offsets += range(self.offset(sector), self.offset(sector) + self.sector_size)
        if len(offsets) < size:
            fail(f"the stream {name!r} is shorter than its size")
        return offsets[:size]


def property_offsets(stream):
    """Each property's offset in the summary stream, by property id."""
    if struct.unpack_from("<H", stream, 0)[0] != 0xFFFE:
        fail("the summary stream is no property set")
    section = struct.unpack_from("<I", stream, 44)[0]
    count = struct.unpack_from("<I", stream, section + 4)[0]
    pairs = struct.unpack_from(f"<{2 * count}I", stream, section + 8)
    return {pairs[i]: section + pairs[i + 1] for i in range(0, len(pairs), 2)}


def pin(stream, epoch, package_code):
    props = property_offsets(stream)
    for pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
        at = props.get(pid)
        if at is None or struct.unpack_from("<I", stream, at)[0] != VT_FILETIME:
            fail(f"summary property {pid} is no time")
        struct.pack_into("<Q", stream, at + 4, (epoch + FILETIME_UNIX_START) * 10**7)
    at = props.get(PID_REVNUMBER)
    if at is None or struct.unpack_from("<I", stream, at)[0] != VT_LPSTR:
        fail("the summary has no package code")
    length = struct.unpack_from("<I", stream, at + 4)[0]
    code = ("{" + package_code.upper() + "}").encode("ascii") + b"\0"
    if len(code) != length:
        fail(f"the package code takes {length} bytes, not {len(code)}")
    stream[at + 8 : at + 8 + length] = code


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: pin_msi_summary.py MSI EPOCH PACKAGE_CODE")
    path, epoch, package_code = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(path, "rb") as f:
        data = bytearray(f.read())
    offsets = CompoundFile(data).stream_offsets(SUMMARY)
    stream = bytearray(data[i] for i in offsets)
    pin(stream, epoch, package_code)
    for i, byte in zip(offsets, stream):
        data[i] = byte
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
