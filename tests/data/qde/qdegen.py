#!/usr/bin/env python3
"""Writes the report-document fixtures of this folder: ".qde" streams encoded here from the format
tables of the document stream, the page record, the layout block and the object and list records
alone (no code of the engine), so that the engine's writer can be compared with them byte for byte
and its reader fed with files it did not write. Run by hand in this folder; the outputs are committed.

  doc_vNN.qde        the fixture document in catalog version NN (12, 13, 17, 21, 22, 23)
  qdex.qde           a connection block scrambled with the test key, in front of an empty document
  broken_*.qde       damaged streams: cut, wrong tag, wrong version, unknown class chain, display
                     column of no control point, an object count the file cannot hold

The fixture document: one page; rows: control point 11 "REGION" (type 3) with its display columns
1 "Region code" (type 1) and 2 "Region name" (type 2) and the route of DREXWDB.R4001; columns: time
point 72 "SALES_DATE" (type 6) with the time display column 1 "Month" (type 2), the route and a
closing date of DREXWDB.R4001; data: "AMOUNT"; conditions: "QTY", with its AND/OR leaf. Values an
object gets before anything sets them and that the format leaves open are pinned as the engine's
fixture tool leaves them: no sort key chosen, no closing date in use fixed (-1), closing time 0.
"""
import random

TABLE = b"DREXWDB.R4001"
DOC_TIME = 1243814400
PAGE_TIME = 1243818000
NONE = 4294967295
TEST_KEY = b"0123456789abcdefghijABCDEFGHIJ!"


# ---- value lines ---------------------------------------------------------------------------------

def text(value):
    return b"\0" + value + b"\0\n"


def num(value):
    return str(value).encode() + b"\n"


def time(value):
    return str(value).encode() + b"\0\n"


def numbers(values):
    return str(len(values)).encode() + b"\0" + b"".join(str(v).encode() + b"\0" for v in values) + b"\n"


def texts(values):
    return str(len(values)).encode() + b"\0" + b"".join(b"\0" + v + b"\0\0" for v in values) + b"\n"


def lines(*parts):
    return b"".join(parts)


def catalog(version):
    """The version a catalog-versioned object record writes."""
    return 23 if version == 65535 else 21 if version == 20 else version


# ---- object records ------------------------------------------------------------------------------

CHAIN_POINT = b"CZovedizObject::CControlPoint::CQDELAdminPointObjectNew::"
CHAIN_TIME_POINT = CHAIN_POINT + b"CQDELTimePointObjectNew::"
CHAIN_COLUMN = b"CZovedizObject::CQDELDisprayColObjectNew::"
CHAIN_TIME_COLUMN = CHAIN_COLUMN + b"CQDELDisplayTimeObjectNew::"
CHAIN_ITEM = b"CZovedizObject::CDataItem::CQDELDataDetailObjectNew::"
CHAIN_CLOSE = b"CZovedizObject::CQDELCloseObjectNew::"
CHAIN_LEAF = b"CZovedizObject::CAndOrItem::CQDEOANDORObjectDataNew::"
CHAIN_PAGE = b"CZovedizObject::CZovEdizDocPageNew::"


def lapo(uid, version, view_point, head, kind, column_uids, routes, parent=NONE, child=NONE):
    v = catalog(version)
    out = lines(num(uid), text(b"LAPO"), num(v), num(view_point), text(head), num(kind), num(0),
                numbers(column_uids), num(0),            # master
                num(1), num(NONE), num(NONE),             # no sort key chosen
                num(1),                                   # automatic order
                numbers([]), numbers([]), numbers([]), numbers([]),
                texts([r[0] for r in routes]), texts([r[1] for r in routes]),
                texts([r[0] + b" heading" for r in routes]), texts([b"" for _ in routes]),
                num(parent), num(child), text(b""),
                num(0), num(0), num(1), num(0), num(1))   # record date, fixed, total, base case, where-in
    # Lines 29 to 31 as the reader takes them (shown as data from 14, a number it discards at exactly
    # 17, the required condition from 17): a record written by the table's "18 and above" could not be
    # read back at 14 to 17.
    if v >= 14:
        out += num(0)                                     # shown as data
    if v == 17:
        out += num(0)
    if v >= 17:
        out += num(0)                                     # required condition
    if v >= 22:
        out += num(0)                                     # condition true/false
    if v >= 21:
        out += text(b"") + text(b"") + num(0) + num(0)
    return out, v


def relative_date():
    return b"".join(num(x) for x in (2, 4, 0, 0, 0, 0, 0, 0))


def ltpo(uid, version, view_point, head, column_uids, routes, closing_tables):
    out, v = lapo(uid, version, view_point, head, 6, column_uids, routes)
    record_version = 24 if v > 22 else 13
    out += lines(text(b"LTPO"), num(record_version), num(0), num(0), num(0), num(0), num(65535),
                 num(len(closing_tables)))
    for table in closing_tables:
        out += lines(text(CHAIN_CLOSE), num(0), text(b"LCLO"), num(13), text(table), text(table + b" relation"),
                     text(table + b" heading"), text(b""), num(1))
    out += num(0) + num(0) + relative_date() * 4
    if record_version >= 23:
        out += num(0) * 4
    if record_version >= 24:
        out += num(0) + num(0) + num(1)
    return out


def ldco(uid, version, column_id, head, kind, point_uid):
    v = catalog(version)
    out = lines(num(uid), text(b"LDCO"), num(v), num(column_id), text(head), num(kind), num(point_uid), num(NONE),
                texts([]))
    if v >= 18:
        out += num(1)                                     # total label shown
    if v >= 21:
        out += text(b"") + text(b"") + num(0) + num(0)
    if v >= 22:
        out += text(b"") * 4 + num(0) * 3
    return out


def lddo(uid, version, item_id, table, parent, position):
    v = catalog(version)
    out = lines(num(uid), text(b"LDDO"), num(v), text(item_id), text(table), text(parent), text(b""),
                text(item_id + b" head"), num(257),       # SUM
                num(65535), num(65535), num(65535), num(1),
                text(b""), num(0), text(b""), num(0), num(NONE), num(0), texts([]), num(0),
                num(0), num(1), num(0), num(0), num(0),   # record date, sort information
                num(0), text(b""), num(0), text(b""), num(0), num(0), texts([]), num(0),  # having
                num(1), num(0), num(0), num(0),           # alarms: normal cells, totals, reserve, no rule
                num(0), num(10), num(0), num(0))          # rank, divide number, difference, detail sort
    if v >= 16:
        out += num(0) + num(1) + num(0) + num(0) + num(0)
    if v >= 17:
        out += lines(num(0), num(0), num(1), text(b""), text(b""), num(0), num(position), numbers([]))
    if v >= 21:
        out += text(b"") + text(b"") + num(0) + num(0)
    if v >= 22:
        out += text(b"") * 4 + num(0) * 3 + num(0) + num(0) + num(0) + num(0) + text(b"") + num(0) * 3
    return out


# ---- the layout block ----------------------------------------------------------------------------

def list_version(version):
    return 23 if version == 65535 else version


def layout_block(version, data_uids, row_points, row_columns, col_points, col_columns, cond_points, cond_entries,
                 leaf_targets):
    v = list_version(version)
    tree = lines(num(0), text(b"ANDORLIST"), num(13), num(len(leaf_targets)))
    for target in leaf_targets:
        tree += lines(text(CHAIN_LEAF), num(0), text(b"ANDOROBD"), num(13), num(target),
                      num(0), text(b"ANDOROBJ"), num(13), num(1))
    out = lines(text(b"LAD"), num(v), num(0x0E5C), num(0), text(b""), text(b""), text(b""), text(b""),
                text(b"LDT"), num(v), numbers(data_uids),
                text(b"LRT"), num(v), numbers(row_points), numbers(row_columns),
                text(b"LCT"), num(v), numbers(col_points), numbers(col_columns),
                text(b"LWT"), num(v), numbers(cond_points), numbers(cond_entries), tree,
                num(4),
                text(b"PORC"), num(v), text(b""), numbers([]), numbers([]), num(1),
                text(b"TCT"), num(14 if v == 13 else v), num(0) if v >= 13 else b"", numbers([]), numbers([]),
                texts([]), texts([]), num(0), text(b""), text(b""), num(0), num(0), num(0), num(0), num(0), num(0))
    if v >= 17:
        out += num(0)
    if v >= 19:
        out += texts([]) + texts([])
    if v >= 20:
        out += num(0) + num(0)
    if v >= 23:
        out += num(0)
    return out


def page_record(version, objects, layout):
    out = lines(text(b"DOCPAGE"), num(version), time(PAGE_TIME), num(0))
    if version >= 22:
        out += text(b"") * 5 + num(0) * 5
    out += num(len(objects))
    for chain, record in objects:
        out += text(chain) + record
    return out + layout


def header(version):
    out = lines(text(b"KEST>"), num(version), text(b""), text(b""), time(DOC_TIME), num(0))
    if version >= 13:
        out += text(b"") * 6
    if version >= 22:
        out += text(b"") * 2 + num(0) * 5
    return out


def fixture_document(version):
    """Object table: 0 the time point, 1 its column, 2 REGION, 3 and 4 its columns, 5 AMOUNT, 6 QTY."""
    route = [(TABLE, b"R4001->REGION")]
    time_route = [(TABLE, b"R4001->SALES_DATE")]
    objects = [
        (CHAIN_TIME_POINT, ltpo(0, version, 72, b"SALES_DATE", [1], time_route, [TABLE])),
        (CHAIN_TIME_COLUMN, ldco(1, version, 1, b"Month", 2, 0)),
        (CHAIN_POINT, lapo(2, version, 11, b"REGION", 3, [3, 4], route)[0]),
        (CHAIN_COLUMN, ldco(3, version, 1, b"Region code", 1, 2)),
        (CHAIN_COLUMN, ldco(4, version, 2, b"Region name", 2, 2)),
        (CHAIN_ITEM, lddo(5, version, b"AMOUNT", TABLE, TABLE, 1)),
        (CHAIN_ITEM, lddo(6, version, b"QTY", TABLE, TABLE, 0)),
    ]
    layout = layout_block(version, [5], [2], [3, 4], [0], [1], [], [6], [6])
    return header(version) + num(1) + text(CHAIN_PAGE) + page_record(version, objects, layout)


def empty_document(version=23):
    layout = layout_block(version, [], [], [], [], [], [], [], [])
    return header(version) + num(1) + text(CHAIN_PAGE) + page_record(version, [], layout)


# ---- the connection block ------------------------------------------------------------------------

def swap_bits(buf, i):
    """Bit 0 of buf[i] and bit 2 of buf[i + 1] change places."""
    a0, b2 = buf[i] & 1, (buf[i + 1] >> 2) & 1
    buf[i] = (buf[i] & ~1) | b2
    buf[i + 1] = (buf[i + 1] & ~4) | (a0 << 2)


def scramble(value, key, rng):
    n = len(value)
    out = bytearray(32 + ((key[i % 31] + value[i] - 64) % 95) for i in range(n))
    r = 32 + rng.randrange(1 << 15) % 95
    pad = r % 5
    out = bytearray(32 + rng.randrange(1 << 15) % 95 for _ in range(pad)) + out
    out.append(r)
    for i in range(n + pad):
        swap_bits(out, i)
    return bytes(out)


def unscramble(value, key):
    buf = bytearray(value)
    for i in range(len(buf) - 1, 0, -1):
        swap_bits(buf, i - 1)
    pad = buf[-1] % 5
    body = buf[pad:len(buf) - 1]
    return bytes((b - key[i % 31]) % 95 + 32 for i, b in enumerate(body))


def qdex_document():
    rng = random.Random(126)
    values = {b"username=": b"alice", b"password=": b"Qdex-Test-Password", b"servername=": b"db01.example"}
    entries = []
    for key, value in values.items():
        scrambled = scramble(value, TEST_KEY, rng)
        assert unscramble(scrambled, TEST_KEY) == value
        entries.append(key + scrambled)
    return text(b"QDEX>") + text(b"\r\n".join(entries)) + empty_document()


# ---- damaged streams -----------------------------------------------------------------------------

def replace_once(data, old, new):
    assert data.count(old) >= 1, old
    return data.replace(old, new, 1)


def broken():
    full = fixture_document(23)
    column = text(CHAIN_COLUMN) + ldco(3, 23, 1, b"Region code", 1, 2)
    return {
        "broken_truncated.qde": full[:len(full) // 2],
        "broken_wrong_tag.qde": replace_once(full, text(b"DOCPAGE"), text(b"DOCPAGX")),
        "broken_wrong_version.qde": replace_once(full, text(b"KEST>") + num(23), text(b"KEST>") + num(24)),
        "broken_unknown_class.qde": replace_once(full, text(CHAIN_ITEM), text(b"CZovedizObject::CQDELNoSuchObject::")),
        "broken_no_control_point.qde": replace_once(full, column,
                                                    text(CHAIN_COLUMN) + ldco(3, 23, 1, b"Region code", 1, NONE)),
        "broken_oversized_count.qde": header(23) + num(1) + text(CHAIN_PAGE) +
        lines(text(b"DOCPAGE"), num(23), time(PAGE_TIME), num(0)) + text(b"") * 5 + num(0) * 5 + num(NONE) +
        text(CHAIN_ITEM),
    }


def main():
    outputs = {"doc_v%d.qde" % v: fixture_document(v) for v in (12, 13, 17, 21, 22, 23)}
    outputs["qdex.qde"] = qdex_document()
    outputs.update(broken())
    for name, data in outputs.items():
        with open(name, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
