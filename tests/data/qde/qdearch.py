#!/usr/bin/env python3
"""Writes archives of the older document format into the folder given as the argument, encoded here
from the archive's encoding tables alone (no code of the engine), so that the engine's reader is fed
files it did not write. The tests run it; nothing it writes is committed.

  hdr_vNN.qde     a header-only archive of header version NN (0..11): server "SRV"; from version 2
                  user "bob", time 1000000000 and span 42; version 3 with its discarded string;
                  version 11 with an empty page array
  pages_v11.qde   version 11 with two pages, the page class named once
  wide_v2.qde     version 2 whose server name is stored in 16-bit characters (U+3042, "A")
  long_v2.qde     version 2 whose user name (300 bytes) takes the WORD length form
  broken_*.qde    archives the reader must refuse: header version 12, another marker, a cut
                  header, no page array, a page named twice, a null page, an unknown class, a page
                  of version 12, another page tag, a count and a string longer than the file
"""
import os
import struct
import sys

TIME = 1000000000
SPAN = 42


def word(v):
    return struct.pack("<H", v)


def dword(v):
    return struct.pack("<I", v)


def time(v):
    return struct.pack("<q", v)


def string(b):
    n = len(b)
    if n < 0xFF:
        return bytes([n]) + b
    if n < 0xFFFE:
        return b"\xff" + word(n) + b
    return b"\xff" + word(0xFFFF) + dword(n) + b


def wide(text):
    units = text.encode("utf-16-le")
    return b"\xff" + word(0xFFFE) + bytes([len(units) // 2]) + units


def header(version, server=string(b"SRV"), user=string(b"bob")):
    out = string(b"QDE>") + word(version)
    if version == 3:
        out += string(b"discarded")
    out += server
    if version >= 2:
        out += user + time(TIME) + time(SPAN)
    return out


PAGE_CLASS = word(0xFFFF) + word(1) + word(len(b"CZovEdizDocPage")) + b"CZovEdizDocPage"


def page(version=11, tag=b"DOCPAGE", when=5, span=6):
    return string(tag) + word(version) + time(when) + time(span)


def files():
    out = {}
    for v in range(12):
        out["hdr_v%02d.qde" % v] = header(v) + (word(0) if v == 11 else b"")
    out["pages_v11.qde"] = header(11) + word(2) + PAGE_CLASS + page() + word(0x8001) + page(when=7, span=8)
    out["wide_v2.qde"] = header(2, server=wide("\u3042A"))
    out["long_v2.qde"] = header(2, user=string(b"u" * 300))
    v11 = header(11)
    out["broken_version12.qde"] = header(12) + word(0)
    out["broken_marker.qde"] = string(b"QDF>") + word(2)
    out["broken_cut_header.qde"] = v11[:-3]
    out["broken_no_pages.qde"] = v11
    out["broken_page_twice.qde"] = v11 + word(2) + PAGE_CLASS + page() + word(2)
    out["broken_null_page.qde"] = v11 + word(1) + word(0)
    out["broken_unknown_class.qde"] = v11 + word(1) + word(0xFFFF) + word(1) + word(5) + b"CNone"
    out["broken_page_version.qde"] = v11 + word(1) + PAGE_CLASS + page(version=12)
    out["broken_page_tag.qde"] = v11 + word(1) + PAGE_CLASS + page(tag=b"DOCPAGF")
    out["broken_huge_count.qde"] = v11 + word(0xFFFF) + dword(0xFFFFFFFF) + PAGE_CLASS + page()
    out["broken_long_string.qde"] = string(b"QDE>") + word(2) + b"\xff" + word(0xFFFF) + dword(0x7FFFFFFF) + b"SRV"
    return out


def main():
    folder = sys.argv[1]
    for name, data in files().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
