#!/usr/bin/env python3
"""Writes the rule compiler's fixtures: the sample item definitions, the sample rule source (in
Shift_JIS) and its compiled form, built here from the compiled-rule layout alone (not by the
compiler), so that the compiler's output can be compared with it byte for byte."""
import struct

def sjis(text):
    return text.encode("cp932")

# Item definitions: columns 2 (name), 18 (number), 19 (maximum uses), 20 (enabled), 21 (variable).
def item(name, number, maxuse="0", enable="1", var=""):
    return ["", name] + [""] * 15 + [number, maxuse, enable, var]

items = []
names = {7: '"Host, name"', 9: '"Say ""hi"""', 10: sjis("\u5229\u7528\u8005").decode("latin-1")}
for n in range(1, 60):
    var = {20: "User", 21: "Action", 22: "Target", 23: "Result", 24: "Message", 30: "Secret"}.get(n, "Item%d" % n)
    maxuse = "1" if n == 20 else "0"
    enable = {24: "0", 30: "-2"}.get(n, "1")
    items.append(item(names.get(n, "Item %d" % n), str(n), maxuse, enable, var))
    if n == 5:
        items.append(item("Not an item", "0", var="Zero"))
        items.append(item("No number", "", var="Empty"))
with open("qvezritem.csv", "wb") as f:
    for cols in items:
        f.write((",".join(cols) + "\r\n").encode("latin-1"))

source = [
    b"; sample rule of the application log",
    b"[Filter]",
    b"Pattern=login user=",
    b"PositionParam= ,3,User",
    b"TitleParam=user=, ,1,Action",
    b"",
    b"[Filter]",
    b"Pattern=^.*,.*,",
    b"CsvParam=2-,Target",
    b"SetParam=CSV record,Result",
    b"[Filter]",
    b"; EnableVariable=Message",
    b"Pattern=" + sjis("\u8868\u793a"),                  # 0x5C is the trail byte of the first one
    b"ColumnParam=1,8,Temporary",
    b"PositionParam=,2,Message,Temporary",
    b"SetParam=" + sjis("\u30bd\u30d5\u30c8") + b"\\,x,Result",
    b"TitleParam=" + sjis("\u5229\u7528\u8005\uff1a") + b",,1,Action",
]
with open("qvezrrule_app.ini", "wb") as f:
    f.write(b"\r\n".join(source) + b"\r\n")

def u32(v):
    return struct.pack("<I", v)

def pad8(n):
    return (n + 7) // 8 * 8

def entry(line, kind, order=0, col=0, length=0, target=0, source=0, to_end=0, sep=0, t1=b"", t2=b"", st=b""):
    texts = t1 + b"\0" + t2 + b"\0" + st + b"\0"
    size = pad8(40 + len(texts))
    head = b"".join(u32(v) for v in (size, line, kind, order, col, length, target, source))
    head += bytes([to_end, sep]) + b"\0" * 6
    return (head + texts).ljust(size, b"\0")

def block(line, pattern, entries):
    area = pad8(24 + len(pattern) + 1) - 24
    body = pattern.ljust(area, b"\0") + b"".join(entries)
    return u32(24 + len(body)) + u32(24 + area) + u32(line) + u32(len(entries)) + u32(0) + u32(0) + body

blocks = [
    block(2, b"login user=", [
        entry(4, 2, order=3, target=20, sep=ord(" ")),
        entry(5, 4, order=1, target=21, t1=b"user=", t2=b" "),
    ]),
    block(7, b"^.*,.*,", [
        entry(9, 3, order=2, target=22, to_end=1),
        entry(10, 5, target=23, st=b"CSV record"),
    ]),
    block(11, sjis("\u8868\u793a"), [
        entry(14, 6, col=1, length=8, target=999),
        entry(15, 2, order=2, target=24, source=999, sep=ord(" ")),
        entry(16, 5, target=23, st="\u30bd\u30d5\u30c8,x".encode("utf-8")),
        entry(17, 4, order=1, target=21, t1="\u5229\u7528\u8005\uff1a".encode("utf-8")),
    ]),
]
body = b"".join(blocks)
header = u32(24 + len(body)) + u32(24) + b"BINRULE\0" + u32(len(blocks)) + u32(0)
with open("qvezrrule_app.bin", "wb") as f:
    f.write(header + body)
