#!/usr/bin/env python3
"""Writes the archive fuzz target's seed corpus: well-formed releases and the
hostile archives the installer must refuse (or unpack safely). Deterministic:
running it again gives the same bytes, so the committed files can be checked
against it.

Usage: fuzz/make_archive_seeds.py [OUTPUT_FOLDER]   (default: fuzz/corpus/archive)
"""
import io
import os
import struct
import sys
import warnings
import zipfile

LOCAL = b"PK\x03\x04"
CENTRAL = b"PK\x01\x02"
FIXED_TIME = (2024, 1, 2, 3, 4, 6)


def member(name, data=b"", mode=0o644, kind="file", compress=True, system=3):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.create_system = system
    if kind == "folder":
        info.external_attr = ((0o040755 << 16) | 0x10) if system == 3 else 0x10
    elif kind == "link":
        info.external_attr = (0o120777 << 16)
    else:
        info.external_attr = (0o100000 | mode) << 16 if system == 3 else 0x20
    info.compress_type = zipfile.ZIP_DEFLATED if compress and kind == "file" else zipfile.ZIP_STORED
    return info, data


def archive(*members):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as zf:
        for info, data in members:
            zf.writestr(info, data)
    return bytearray(out.getvalue())


class Unseekable(io.RawIOBase):
    """A stream that cannot seek, so zipfile writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, chunk):
        self.data += chunk
        return len(chunk)


def streamed(*members):
    out = Unseekable()
    with zipfile.ZipFile(out, "w") as zf:
        for info, data in members:
            zf.writestr(info, data)
    return out.data


def with_method(entry, method):
    info, data = entry
    info.compress_type = method
    return info, data


def headers(data, signature):
    at = data.find(signature)
    while at != -1:
        yield at
        at = data.find(signature, at + 4)


def patch_u32(data, signature, field_offset, value, which=None):
    """Sets a 32-bit field of every header with `signature` (or the which-th)."""
    for i, at in enumerate(headers(data, signature)):
        if which is None or i == which:
            struct.pack_into("<I", data, at + field_offset, value)
    return data


def set_name_bytes(data, old, new):
    """Replaces a stored name by other bytes of the same length (local and central)."""
    assert len(old) == len(new)
    return bytearray(bytes(data).replace(old, new))


GOOD_TEXT = b"print('hello')\n" * 20


def seeds():
    yield "good_wrapped.zip", archive(
        member("app/", kind="folder"),
        member("app/run.sh", b"#!/bin/sh\necho hi\n", mode=0o755),
        member("app/lib/data.txt", GOOD_TEXT),
    )
    yield "good_flat_windows.zip", archive(
        member("bin\\tool.exe", b"MZ" + bytes(64), system=0),
        member("readme.txt", b"read me", system=0, compress=False),
        member("data\\", kind="folder", system=0),
    )
    yield "empty.zip", archive()
    yield "climb.zip", archive(member("../x", b"climbed"))
    yield "climb_deep.zip", archive(member("a/../../x", b"climbed"))
    yield "climb_folder.zip", archive(member("ok.txt", b"ok"), member("../", kind="folder"))
    yield "absolute.zip", archive(member("/tmp/x", b"absolute"))
    yield "drive_slash.zip", archive(member("C:/x", b"drive"))
    yield "drive_relative.zip", archive(member("C:x", b"drive"))
    yield "backslash_climb.zip", archive(member("a\\..\\..\\x", b"climbed"))
    yield "backslash_absolute.zip", archive(member("\\x", b"rooted"))
    yield "link_out.zip", archive(member("app/run.sh", b"ok"), member("app/out", b"../../../../etc", kind="link"))
    yield "link_beneath.zip", archive(member("l", b"/etc", kind="link"), member("l/passwd", b"through the link"))
    yield "duplicate_name.zip", archive(member("a.txt", b"first"), member("a.txt", b"second"))
    yield "duplicate_normal.zip", archive(member("a/b.txt", b"first"), member("a/./b.txt", b"second"))
    yield "duplicate_backslash.zip", archive(member("a/b.txt", b"first"), member("a\\b.txt", b"second"))
    yield "file_and_folder.zip", archive(member("a", b"file"), member("a/b", b"below the file"))
    yield "long_name.zip", archive(member("d/" + "n" * 300, b"long"))
    cp437 = archive(member("caf_.txt", b"cp437 name"))
    yield "cp437_name.zip", set_name_bytes(cp437, b"caf_.txt", b"caf\x82.txt")

    good = archive(member("app/data.txt", GOOD_TEXT), member("app/more.txt", b"more " * 50))
    yield "truncated_half.zip", good[: len(good) // 2]
    yield "truncated_central.zip", good[:-10]
    yield "crc_wrong.zip", patch_u32(bytearray(good), CENTRAL, 16, 0xDEADBEEF, which=0)
    yield "crc_wrong_both.zip", patch_u32(patch_u32(bytearray(good), LOCAL, 14, 0x12345678, 0), CENTRAL, 16, 0x12345678, 0)
    corrupt = bytearray(good)
    first = next(headers(corrupt, LOCAL))
    name_length, extra_length = struct.unpack_from("<HH", corrupt, first + 26)
    start = first + 30 + name_length + extra_length
    for i in range(start + 4, start + 12):
        corrupt[i] ^= 0x5A
    yield "data_corrupt.zip", corrupt
    # Sizes that lie: larger and smaller than the data, and one large enough to
    # make the installer use its second reader.
    yield "size_larger.zip", patch_u32(patch_u32(bytearray(good), LOCAL, 22, 1 << 20, 0), CENTRAL, 24, 1 << 20, 0)
    yield "size_smaller.zip", patch_u32(patch_u32(bytearray(good), LOCAL, 22, 3, 0), CENTRAL, 24, 3, 0)
    yield "size_huge.zip", patch_u32(bytearray(good), CENTRAL, 24, 0xFFFFFFF0, 0)
    yield "compressed_size_wrong.zip", patch_u32(bytearray(good), CENTRAL, 20, 7, 0)
    yield "not_a_zip.zip", bytearray(b"<html><body>login</body></html>\n")
    # Forms other tools write: ZIP64 records, data descriptors after the data
    # (written to a stream that cannot seek back), bzip2 and LZMA members.
    zip64 = io.BytesIO()
    with zipfile.ZipFile(zip64, "w") as zf:
        info, data = member("app/big.txt", GOOD_TEXT)
        with zf.open(info, "w", force_zip64=True) as out:
            out.write(data)
    yield "zip64.zip", bytearray(zip64.getvalue())
    yield "data_descriptor.zip", streamed(member("app/a.txt", GOOD_TEXT), member("app/b.txt", b"b" * 300))
    yield "bzip2.zip", archive(with_method(member("a.txt", GOOD_TEXT), zipfile.ZIP_BZIP2), member("b.txt", b"b"))
    # libzip 1.7 reads no LZMA member: the archive is refused as damaged.
    yield "lzma.zip", archive(with_method(member("a.txt", GOOD_TEXT), zipfile.ZIP_LZMA))
    # Members that cannot be read: marked encrypted, or an unknown method.
    encrypted = bytearray(good)
    for signature, flags_offset in ((LOCAL, 6), (CENTRAL, 8)):
        at = next(headers(encrypted, signature))
        (flags,) = struct.unpack_from("<H", encrypted, at + flags_offset)
        struct.pack_into("<H", encrypted, at + flags_offset, flags | 1)
    yield "encrypted_flag.zip", encrypted
    unknown = bytearray(good)
    for signature, method_offset in ((LOCAL, 8), (CENTRAL, 10)):
        struct.pack_into("<H", unknown, next(headers(unknown, signature)) + method_offset, 99)
    yield "unknown_method.zip", unknown


def main():
    warnings.simplefilter("ignore")  # the duplicate-name seed is meant to be one
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "archive")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(bytes(data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
