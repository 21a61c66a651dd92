#!/usr/bin/env python3
"""Checks a viewer package before the build places it into the executable.

usage: check_package.py PACKAGE_ZIP [STAMP]

The program unpacks the package into a slot on every first launch and patches
its tessra.xml on every launch; a package it cannot use fails the build here,
with the member and the rule it breaks, instead of failing on users' machines.
STAMP, when given, is written once the package passes.
"""
import struct
import sys
import unicodedata
import zipfile

VIEWER = "TessraGPS_multi.exe"
CONFIG = "tessra.xml"
RECORD = "TessraCacheView.package"  # the slot's package record, never a member

UTF8_FLAG = 0x800
ENCRYPTED = 0x1
STORED, DEFLATED = 0, 8
UNIX_LINK = 0o120000
UNIX_FILE = 0o100000
UNIX_FOLDER = 0o040000
UNIX_TYPE = 0o170000
MADE_ON_DOS, MADE_ON_UNIX = 0, 3
DOS_FOLDER = 0x10

# Characters no Windows file name may hold; "/" separates levels.
FORBIDDEN = set('<>:"|?*\\') | {chr(c) for c in range(32)}
# Names Windows gives to devices, with or without an extension.
DEVICES = {"CON", "PRN", "AUX", "NUL"} | {"COM%d" % n for n in range(1, 10)} | {
    "LPT%d" % n for n in range(1, 10)}


class Broken(Exception):
    def __init__(self, member, rule):
        super().__init__(rule)
        self.member = member
        self.rule = rule


class Member:
    def __init__(self, raw, flags, method, external, made_by, local_offset, size):
        self.raw = raw
        self.size = size  # uncompressed, as the directory gives it
        self.flags = flags
        self.method = method
        self.external = external
        self.made_by = made_by
        self.local_offset = local_offset
        self.name = None  # decoded

    def shown(self):
        return self.name if self.name is not None else repr(self.raw)[2:-1]


def central_directory(data):
    """The members as the central directory lists them, names as raw bytes."""
    end = data.rfind(b"PK\x05\x06", max(0, len(data) - 22 - 0xFFFF))
    if end < 0 or len(data) - end < 22:
        raise Broken(None, "no end record: not a ZIP archive")
    count, size, offset = struct.unpack_from("<HII", data, end + 10)
    if offset + size > end:
        raise Broken(None, "the central directory lies outside the archive")
    members, at = [], offset
    for _ in range(count):
        if data[at:at + 4] != b"PK\x01\x02":
            raise Broken(None, "a damaged central directory")
        (made_by, _, flags, method) = struct.unpack_from("<HHHH", data, at + 4)
        (name_len, extra_len, comment_len) = struct.unpack_from("<HHH", data, at + 28)
        external, local_offset = struct.unpack_from("<II", data, at + 38)
        size = struct.unpack_from("<I", data, at + 24)[0]
        raw = data[at + 46:at + 46 + name_len]
        members.append(Member(raw, flags, method, external, made_by, local_offset, size))
        at += 46 + name_len + extra_len + comment_len
    return members


def decode_name(member):
    """UTF-8 when the flag says so, else code page 437: the ZIP format's rule,
    which is how the program reads names whatever the locale."""
    if member.flags & UTF8_FLAG:
        try:
            return member.raw.decode("utf-8")
        except UnicodeDecodeError:
            raise Broken(member, "flagged as UTF-8 but not valid UTF-8")
    return member.raw.decode("cp437")


def check_local_header(data, member):
    """The reader takes the name from the local header: it must agree."""
    at = member.local_offset
    if data[at:at + 4] != b"PK\x03\x04":
        raise Broken(member, "no local header where the directory points")
    flags = struct.unpack_from("<H", data, at + 6)[0]
    name_len = struct.unpack_from("<H", data, at + 26)[0]
    if data[at + 30:at + 30 + name_len] != member.raw or (flags ^ member.flags) & UTF8_FLAG:
        raise Broken(member, "the local header names it otherwise than the directory")


def check_level(member, level):
    if level in ("", ".") or set(level) <= {".", " "}:
        raise Broken(member, "an empty, current or climbing level (%r)" % level)
    bad = sorted(set(level) & FORBIDDEN)
    if bad:
        raise Broken(member, "a character Windows forbids in names (%r)" % "".join(bad))
    if level[-1] in ". ":
        raise Broken(member, "a level ending in a dot or blank, which Windows drops")
    if level.split(".")[0].rstrip(" ").upper() in DEVICES:
        raise Broken(member, "a device name on Windows (%s)" % level)


def check_name(member):
    name = member.name
    if name.startswith("/"):
        raise Broken(member, "an absolute name")
    if ":" in name:
        raise Broken(member, "a drive or stream colon")
    levels = name[:-1].split("/") if name.endswith("/") else name.split("/")
    for level in levels:
        check_level(member, level)


def check_kind(member):
    if member.flags & ENCRYPTED:
        raise Broken(member, "encrypted")
    if member.method not in (STORED, DEFLATED):
        raise Broken(member, "neither stored nor deflated (method %d)" % member.method)
    made_on = member.made_by >> 8
    unix_type = (member.external >> 16) & UNIX_TYPE
    if made_on == MADE_ON_UNIX and unix_type == UNIX_LINK:
        raise Broken(member, "a symbolic link")
    if member.name.endswith("/"):
        return
    # Unpacking makes a folder of these, under a name the package does not
    # list, and the deployment leaves them out.
    if made_on == MADE_ON_UNIX and unix_type not in (0, UNIX_FILE):
        raise Broken(member, "not a plain file by its mode (%o), yet its name does not end "
                     "in \"/\"" % unix_type)
    if made_on == MADE_ON_DOS and member.external & DOS_FOLDER:
        raise Broken(member, "a folder by its attributes, yet its name does not end in \"/\"")


def check_placed(member):
    """A member the deployment would not place is refused: users would get
    less than the package holds, and nobody would be told."""
    if not member.flags & UTF8_FLAG and not member.raw.isascii():
        raise Broken(member, "a name that is neither ASCII nor flagged as UTF-8: systems read "
                     "it differently, so the deployment cannot tell its file and leaves it "
                     "out; set the UTF-8 flag")
    if not member.name.endswith("/") and member.size == 0:
        raise Broken(member, "an empty file, which the deployment does not place (it places "
                     "files with data only); leave it out or give it data")
    if member.name.isascii() and member.name.lower() == RECORD.lower():
        raise Broken(member, "the name of the slot's package record, which the deployment "
                     "leaves out")


def fold(name):
    return unicodedata.normalize("NFC", name).casefold()


def check_collisions(members):
    """Windows folds letters' case: two names that differ only so are one
    file there, and a file cannot stand where a folder is needed."""
    spelled = {}  # folded path -> (spelling, is a folder, member)
    for member in members:
        levels = member.name.rstrip("/").split("/")
        for i in range(len(levels)):
            path = "/".join(levels[:i + 1])
            folder = i < len(levels) - 1 or member.name.endswith("/")
            key = fold(path)
            if key not in spelled:
                spelled[key] = (path, folder, member)
                continue
            other, other_folder, other_member = spelled[key]
            if other != path:
                raise Broken(member, "collides with %r when case is folded" % other_member.name)
            if other_folder != folder:
                raise Broken(member, "a file and a folder of one name (%r)" % other_member.name)
            if not folder and other_member is not member:
                raise Broken(member, "listed twice")


def find_tag(text, tag, start=0):
    at = text.find(tag, start)
    return at if at >= 0 else None


def number_value(text):
    """The program's text-to-number rule: blanks and tabs, a sign, digits."""
    text = text.lstrip(" \t")
    sign = -1 if text[:1] == "-" else 1
    if text[:1] in "+-":
        text = text[1:]
    digits = ""
    for c in text:
        if not c.isdigit() or not c.isascii():
            break
        digits += c
    return sign * int(digits) if digits else 0


def check_config(member, data):
    """The form the configuration patching works on: found by literal tags,
    as the program finds them."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        raise Broken(member, "not valid UTF-8")
    if "\0" in text:
        raise Broken(member, "holds a zero byte")
    cache = find_tag(text, "<cache>")
    if cache is None:
        raise Broken(member, "no <cache> element")
    count = find_tag(text, "<Count>", cache)
    count_end = find_tag(text, "</Count>", count) if count is not None else None
    if count is None or count_end is None:
        raise Broken(member, "no <Count>...</Count> in <cache>")
    if number_value(text[count + 7:count_end]) <= 0:
        raise Broken(member, "<Count> is not a positive number")
    first = find_tag(text, "<Cache0>", count_end)
    if first is None or find_tag(text, "</Cache0>", first) is None:
        raise Broken(member, "no <Cache0> entry after <Count>")
    if find_tag(text, "</cache>") is None:
        raise Broken(member, "no </cache>")
    if find_tag(text, ">\r\n  </cache>") is None:
        raise Broken(member, "</cache> is not on a line of its own after a CR LF, "
                     "indented by two blanks, where new entries go")
    for tag in ("Level", "CurViewMode", "CX", "CY"):
        if find_tag(text, "<%s>" % tag) is None or find_tag(text, "</%s>" % tag) is None:
            raise Broken(member, "no <%s>...</%s> element" % (tag, tag))


def check_package(path):
    with open(path, "rb") as f:
        data = f.read()
    members = central_directory(data)
    for member in members:
        member.name = decode_name(member)
        check_local_header(data, member)
        check_name(member)
        check_kind(member)
        check_placed(member)
    check_collisions(members)
    by_name = {m.name: m for m in members}
    for needed in (VIEWER, CONFIG):
        if needed not in by_name:
            raise Broken(None, "no %s at the archive's root" % needed)
    with zipfile.ZipFile(path) as archive:
        # Every member's data unpacks and matches its CRC-32.
        for member in members:
            info = archive.getinfo(member.raw.decode("utf-8" if member.flags & UTF8_FLAG
                                                     else "cp437"))
            try:
                content = archive.read(info)
            except (zipfile.BadZipFile, OSError, EOFError, ValueError) as error:
                raise Broken(member, "its data does not unpack (%s)" % error)
            if member.name in (VIEWER, CONFIG) and not content:
                raise Broken(member, "empty")
            if member.name.endswith("/") and content:
                raise Broken(member, "a folder with data, which the deployment leaves out")
            if member.name == CONFIG:
                check_config(member, content)


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    path = argv[1]
    try:
        check_package(path)
    except Broken as broken:
        where = "member \"%s\": " % broken.member.shown() if broken.member else ""
        print("check_package: %s: %s%s" % (path, where, broken.rule), file=sys.stderr)
        return 1
    except (OSError, zipfile.BadZipFile, struct.error) as error:
        print("check_package: %s: cannot be read: %s" % (path, error), file=sys.stderr)
        return 1
    if len(argv) == 3:
        with open(argv[2], "w") as stamp:
            stamp.write("checked\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
