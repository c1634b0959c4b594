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

The object records of a layout, each one object written as the archive writes an object reference
(a new class, then the record), into rec_*.bin:

  rec_lapo13 rec_ltpo4 rec_ltmpo1 rec_ldco2 rec_lclo3 rec_lddo10
                  the records as the writer writes them from catalog version 10 (the fields are
                  listed in golden_* below; the test builds the same objects)
  rec_lapo12_ltpo3 rec_lddo8
                  the same kinds written for catalog version 9
  rec_lapo_vNN_*, rec_ltpo_*, rec_ldco_v1, rec_lclo_v*, rec_lddo_vNN_*
                  records of older versions, whose reading fills defaults (see the C++ test's table)
  rec_lrt_v1_split, rec_lct_v1_orphan, rec_tct11
                  a version-1 row list whose time point owns columns 30, 10, 20; a version-1 column
                  list whose middle time point no display column names; a time-span list of kind 3
  rec_ldt1        a data list of two items
  rec_porc2       an OR-condition list of one display column (its point written inside it)
  rec_lct2, rec_lct3
                  a condition list of a point with one column, a data item and that column as entries;
                  version 3 adds its tree (an AND leaf on the item, an OR leaf on the column)
  rec_andorlist   two data items, then an AND/OR tree naming them (the leaves' targets are the
                  items' indexes)
  rec_broken_*    records the reader must refuse: a reference of the wrong class, a date not
                  announced by its size, an owned object named twice, a null owned object, a tree of
                  version 2, a leaf naming another parent than its group, a cut record
                  whose child point was read whole

The layout records "LAD" (each alone, its objects numbered from 1), and whole documents:

  lad_v11.bin     a layout as the writer writes it for catalog version 11: a cross table (layout
                  type 0) with every list filled (row point, time point with a closing date on the
                  column axis, condition list with a point, a data item and its AND/OR tree, an OR
                  condition, a time span), the analysis fields and the second option word; the other
                  layouts are of layout type 1 (a detail list) from version 2
  lad_v10_opt.bin a version-10 layout of one data item whose second option word is 0x007D
  lad_vNN.bin     layouts of one data item as versions 1, 4 and 7 were written (only what their
                  readers read)
  lad_v11_unused_close.bin
                  a version-11 layout whose time point keeps a closing date of table S9.T9, which no
                  data item uses
  lad_v03_repair.bin
                  a version-3 layout: two row points (view ids 5 and 6) and a time point on the column
                  axis (view id 9, display column 4, an aggregation and a condition period in fiscal
                  months, a closing date in use); lad_v03_no_items.bin one row point, no data item;
                  lad_v03_no_column.bin a time point without a display column;
                  lad_v03_no_close_in_use.bin the time point with use index -1 and its one closing date
                  (of table S9.T9) not in use; lad_v03_point_named_twice.bin the time point in the
                  condition list, its display column named by both entries
  lad_v11_bad_list.bin, lad_v07_bad_array.bin
                  a layout whose row list is cut off, one whose second analysis array is
  lad_lax.bin     the tag "LAX"
  doc_v11_pages2.qde
                  version 11 with two pages of a merged run (cross tables): the first page's layout is
                  lad_v11's (automatic comment "AUTO1"), the second holds one data item
  doc_v05.qde     version 5 with the layout of one page (version 5)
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


# ---- Object records ------------------------------------------------------------------------------


def new_class(name):
    return word(0xFFFF) + word(1) + word(len(name)) + name


def ref(index):
    return word(index)


def head(tag, version):
    return string(tag) + word(version)


def strings(items):
    return word(len(items)) + b"".join(string(x) for x in items)


def words(items):
    return word(len(items)) + b"".join(word(x) for x in items)


def dwords(items):
    return word(len(items)) + b"".join(dword(x) for x in items)


def date(form, unit, year, month, day=0, size=16):
    return dword(size) + b"".join(word(x) for x in (form, unit, year, month, day, 0, 0, 0))


NONE = 0xFFFFFFFF


def ldco(version, ident, heading, kind, owner, width, labels):
    out = head(b"LDCO", version) + dword(ident) + string(heading) + word(kind) + owner
    if version >= 2:
        out += dword(width)
    return out + strings(labels)


def lclo(version, table, relation, point, route_head=b"", comment=b"", use=0, blocks=None):
    out = head(b"LCLO", version) + string(table) + string(relation) + point
    if version == 1:
        out += blocks if blocks is not None else date(1, 1, 2000, 4) + date(1, 1, 2001, 3)
    else:
        out += string(route_head) + string(comment)
    if version >= 3:
        out += dword(use)
    return out


def lapo(version, viewpoint=7, heading=b"Area", kind=3, data_type=5, display=1, triple=(0, 11, 21), auto=0,
         cond=(), cate_words=(), positions=(), ids=(), columns=b"", ncolumns=0, keys=(), values1=(),
         links=(ref(0), ref(0)), values2=(), values3=(), path=b"", record_date=0, fixed=0, total=1):
    out = head(b"LAPO", version)
    out += word(viewpoint) if version < 5 else dword(viewpoint)
    out += string(heading) + word(kind) + dword(data_type) + word(display)
    if version >= 2:
        out += word(triple[0]) + dword(triple[1])
    if version >= 3:
        out += dword(triple[2])
    if version >= 4:
        out += dword(auto)
    out += words(cond) + words(cate_words) + dwords(positions) + dwords(ids) + word(ncolumns) + columns
    if version >= 6:
        out += strings(keys) + strings(values1)
    if version >= 9:
        out += links[0] + links[1]
    elif version >= 7:
        out += dword(0xDEAD) + dword(0xBEEF)
    if version >= 8:
        out += strings(values2) + strings(values3)
    if version >= 10:
        out += string(path)
    if version >= 11:
        out += word(record_date)
    if version >= 12:
        out += dword(fixed)
    if version >= 13:
        out += dword(total)
    return out


def ltpo(version, agg=None, cond=None, all_agg=0, all_cond=0, use=0xFFFF, closes=b"", ncloses=0, calendar=(0, 0),
         relative=None):
    out = head(b"LTPO", version)
    out += word(1 if agg else 0) + (agg[0] + agg[1] if agg else b"")
    out += word(1 if cond else 0) + (cond[0] + cond[1] if cond else b"")
    if version >= 2:
        out += word(all_agg) + word(all_cond) + word(use) + word(ncloses) + closes
    if version >= 3:
        out += word(calendar[0]) + word(calendar[1])
    if version >= 4:
        out += b"".join(relative)
    return out


def alarm(first, kind1, second, kind2, text, back, image):
    return (head(b"ALARMOBJ", 1) + string(first) + dword(kind1) + string(second) + dword(kind2) + dword(text) +
            dword(back) + dword(image))


def lddo(version, ident=b"AMOUNT", table=b"S1.T1", parent=b"S1.T0", fourth=b"REL", heading=b"Amount", form=0x101,
         accuracy=(4, 18, 2), legacy=0, comma=1, cond=(b"10", 3, b"20", 4), width=12, kind=1, items=(), ctype=2,
         record_date=0, sort=(1, 0, 0), into=0, having=None, alarm_words=(1, 0, 0), alarms=b"", nalarms=0):
    out = head(b"LDDO", version) + string(ident) + string(table)
    if version >= 3:
        out += string(parent) + string(fourth)
    out += string(heading) + word(form)
    if version >= 7:
        out += word(accuracy[0]) + word(accuracy[1])
    out += word(accuracy[2])
    if version == 1:
        out += word(legacy)
    out += word(comma) + string(cond[0]) + word(cond[1]) + string(cond[2]) + word(cond[3])
    if 2 <= version <= 6:
        out += word(legacy)
    if version >= 2:
        out += dword(width) + word(kind) + strings(items)
    if version >= 4:
        out += word(ctype)
    if version >= 5:
        out += word(record_date)
    if version >= 6:
        out += b"".join(word(x) for x in sort)
    if version >= 8:
        out += dword(into)
    if version >= 9:
        h = having or (0, b"", 0, b"", 0, 0, (), 0)
        out += (dword(h[0]) + string(h[1]) + word(h[2]) + string(h[3]) + word(h[4]) + word(h[5]) + strings(h[6]) +
                word(h[7]))
    if version >= 10:
        out += b"".join(dword(x) for x in alarm_words) + word(nalarms) + alarms
    return out


AGG = (date(1, 1, 2024, 4, 1), date(1, 1, 2025, 3, 31))
COND = (date(1, 1, 2023, 1), date(1, 1, 2023, 12))
RELATIVE = (date(2, 4, 0, 1), date(2, 4, 0, 2), date(2, 4, 0, 3), date(2, 4, 0, 4))


def golden_lapo13():
    # the point is class 1 / object 2, its display column class 3 / object 4
    column = new_class(b"CQDELDisprayColObject") + ldco(2, 30, b"Code", 1, ref(2), 80, [b"a", b"b"])
    return new_class(b"CQDELAdminPointObject") + lapo(
        13, viewpoint=70000, cond=[1, 0], cate_words=[7, 8], positions=[0, 0xFFFFFFFE], ids=[100, 200],
        columns=column, ncolumns=1, keys=[b"T1"], values1=[b"R1"], values2=[b"H1"], values3=[b"C1"], path=b"/p",
        record_date=1, fixed=1, total=0)


def time_point(cls, version_lapo, version_ltpo, save10):
    column = new_class(b"CQDELDisplayTimeObject") + ldco(2, 40, b"Year", 2, ref(2), NONE, [])
    close = new_class(b"CQDELCloseObject") + lclo(3, b"T1", b"REL", ref(2), b"Head", b"Comment", 1)
    base = lapo(version_lapo, heading=b"Year", kind=9, data_type=2, display=0, triple=(1, NONE, NONE), auto=1,
                columns=column, ncolumns=1, keys=[b"T1"], values1=[b"R1"], values2=[b"H"], values3=[b"C"])
    if save10:
        time = ltpo(4, agg=AGG, all_agg=1, all_cond=2, use=0, closes=close, ncloses=1, calendar=(3, 4),
                    relative=RELATIVE)
    else:
        time = ltpo(3, cond=COND, all_agg=0, all_cond=1, use=0xFFFF, calendar=(0, 0))
    return new_class(cls) + base + time


def golden_lddo(version):
    item_alarm = new_class(b"CQDEOAlarmObject") + alarm(b"100", 2, b"200", 3, 10, 20, 1)
    common = dict(form=0x103, kind=9 if version == 10 else 0, items=[b"a", b"b"], ctype=6 if version == 10 else 1,
                  record_date=1, sort=(4, 1, 2), into=1)
    if version == 10:
        return new_class(b"CQDELDataDetailObject") + lddo(
            10, having=(1, b"5", 1, b"6", 2, 3, [b"h"], 2), alarm_words=(0, 1, 7), alarms=item_alarm, nalarms=1,
            **common)
    return new_class(b"CQDELDataDetailObject") + lddo(8, **common)


def connective(value):
    return head(b"ANDOROBJ", 1) + dword(value)


def leaf(target, parent, value):
    return head(b"ANDOROBD", 1) + target + parent + connective(value)


def tree(second_parent=7, version=1):
    # two data items (class 1, objects 2 and 3), then the embedded tree: a leaf (class 4, object 5)
    # naming the first, a NOT group (class 6, object 7) holding an OR leaf (object 8) naming the second
    items = (new_class(b"CQDELDataDetailObject") + lddo(10) + word(0x8001) + lddo(10, ident=b"QTY"))
    first = new_class(b"CQDEOANDORObjectData") + leaf(ref(2), ref(0), 1)
    second = word(0x8004) + leaf(ref(3), ref(second_parent), 2)
    group = new_class(b"CQDEOANDORObjectGroup") + head(b"ANDOROBG", 1) + word(1) + second + ref(0) + dword(1)
    return items + head(b"ANDORLIST", version) + word(2) + first + group + connective(2)


def split_row(ids):
    # LRT version 1: one time point (class 1, object 2) owning time display columns of the ids
    # (class 3, objects 4, 5, 6), then the display-column array naming the three
    columns = new_class(b"CQDELDisplayTimeObject") + ldco(2, ids[0], b"C0", 2, ref(2), NONE, [])
    for n, ident in enumerate(ids[1:], 1):
        columns += word(0x8003) + ldco(2, ident, b"C%d" % n, 2, ref(2), NONE, [])
    point = new_class(b"CQDELTimePointObject") + lapo(13, viewpoint=9, columns=columns, ncolumns=3) + ltpo(
        4, relative=RELATIVE)
    return head(b"LRT", 1) + word(1) + point + word(3) + ref(4) + ref(5) + ref(6)


def orphan_column():
    # LCT version 1: points A (class 1, object 2; column class 3, object 4), T (class 5, object 6;
    # column 7) and B (object 8; column 9), chained A -> T -> B; the display array names A's and B's
    # columns only
    column = new_class(b"CQDELDisprayColObject") + ldco(2, 1, b"A", 1, ref(2), NONE, [])
    b = word(0x8001) + lapo(13, viewpoint=3, columns=word(0x8003) + ldco(2, 3, b"B", 1, ref(8), NONE, []),
                            ncolumns=1, links=(ref(6), ref(0)))
    t = new_class(b"CQDELTimePointObject") + lapo(
        13, viewpoint=2, columns=word(0x8003) + ldco(2, 2, b"T", 1, ref(6), NONE, []), ncolumns=1,
        links=(ref(2), b)) + ltpo(4, relative=RELATIVE)
    a = new_class(b"CQDELAdminPointObject") + lapo(13, viewpoint=1, columns=column, ncolumns=1, links=(ref(0), t))
    return head(b"LCT", 1) + word(3) + a + ref(6) + ref(8) + word(2) + ref(4) + ref(9)


def time_span(kind):
    column = new_class(b"CQDELDisplayTimeObject") + ldco(2, 40, b"Year", 2, ref(2), NONE, [])
    point = new_class(b"CQDELTimePointObject") + lapo(13, viewpoint=7, columns=column, ncolumns=1) + ltpo(
        4, relative=RELATIVE)
    return head(b"TCT", 11) + dword(kind) + word(1) + point + word(1) + ref(4)


def cond_list(version):
    # the point (class 1, object 2) owns the column (class 3, object 4); the entries are a data item
    # (class 5, object 6) and the column; the tree's leaves are class 7, objects 8 and 9
    column = new_class(b"CQDELDisprayColObject") + ldco(2, 1, b"Code", 1, ref(2), NONE, [])
    point = new_class(b"CQDELAdminPointObject") + lapo(13, viewpoint=5, columns=column, ncolumns=1)
    out = head(b"LCT", version) + word(1) + point + word(2) + new_class(b"CQDELDataDetailObject") + lddo(10) + ref(4)
    if version >= 3:
        out += head(b"ANDORLIST", 1) + word(2) + new_class(b"CQDEOANDORObjectData") + leaf(ref(6), ref(0), 1)
        out += word(0x8007) + leaf(ref(4), ref(0), 2)
    return out


def or_list(version):
    # the column (class 1, object 2) comes first; its owner (class 3, object 4) is written inside
    # it and names the column back
    point = new_class(b"CQDELAdminPointObject") + lapo(13, viewpoint=5, columns=ref(2), ncolumns=1)
    column = new_class(b"CQDELDisprayColObject") + ldco(2, 1, b"Code", 1, point, NONE, [])
    out = head(b"PORC", version) + string(b"#1") + dwords([0]) + word(1) + column
    return out + (dword(1) if version >= 2 else b"")


def records():
    out = {}
    out["rec_porc2.bin"] = or_list(2)
    out["rec_lct2.bin"] = cond_list(2)
    out["rec_lct3.bin"] = cond_list(3)
    out["rec_broken_lct_v4.bin"] = cond_list(4)
    out["rec_broken_porc_v3.bin"] = or_list(3)
    out["rec_ldt1.bin"] = (head(b"LDT", 1) + word(2) + new_class(b"CQDELDataDetailObject") + lddo(10) + word(0x8001) +
                           lddo(10, ident=b"QTY"))
    out["rec_lrt_v1_split.bin"] = split_row([30, 10, 20])
    out["rec_broken_lrt_v1_shared_id.bin"] = split_row([10, 10, 20])
    out["rec_lct_v1_orphan.bin"] = orphan_column()
    out["rec_tct11.bin"] = time_span(3)
    out["rec_andorlist.bin"] = tree()
    out["rec_broken_andor_parent.bin"] = tree(second_parent=0)
    out["rec_broken_andor_v2.bin"] = tree(version=2)
    out["rec_lapo13.bin"] = golden_lapo13()
    out["rec_ltpo4.bin"] = time_point(b"CQDELTimePointObject", 13, 4, True)
    out["rec_ltmpo1.bin"] = time_point(b"CQDELTimeTemplateObject", 13, 4, True) + head(b"LTMPO", 1)
    out["rec_lapo12_ltpo3.bin"] = time_point(b"CQDELTimePointObject", 12, 3, False)
    out["rec_ldco2.bin"] = new_class(b"CQDELDisprayColObject") + ldco(2, 5, b"Col", 2, ref(0), 12, [b"x"])
    out["rec_lclo3.bin"] = new_class(b"CQDELCloseObject") + lclo(3, b"P", b"R", ref(0), b"H", b"C", 0)
    out["rec_lddo10.bin"] = golden_lddo(10)
    out["rec_lddo8.bin"] = golden_lddo(8)
    point = new_class(b"CQDELAdminPointObject")
    out["rec_lapo_v04_wordid.bin"] = point + lapo(4, viewpoint=0xFFFF, positions=[0x8000, 5], ids=[1, 2])
    out["rec_lapo_v03_nopos.bin"] = point + lapo(3)
    out["rec_lapo_v03_pos.bin"] = point + lapo(3, positions=[1], ids=[1])
    out["rec_lapo_v01.bin"] = point + lapo(1)
    out["rec_lapo_v07_routes.bin"] = point + lapo(7, keys=[b"K1", b"K2"], values1=[b"a", b"b"])
    out["rec_lapo_v08_dwords.bin"] = point + lapo(8, keys=[b"K1"], values1=[b"a"], values2=[b"x"], values3=[b"y"])
    out["rec_lapo_v09_links.bin"] = point + lapo(9, links=(ref(2), ref(0)))
    out["rec_ltpo_v1.bin"] = new_class(b"CQDELTimePointObject") + lapo(5) + ltpo(1, agg=AGG)
    out["rec_ldco_v1.bin"] = new_class(b"CQDELDisprayColObject") + ldco(1, 5, b"Col", 2, ref(0), 0, [b"x"])
    out["rec_lclo_v1.bin"] = new_class(b"CQDELCloseObject") + lclo(1, b"P", b"R", ref(0))
    out["rec_lclo_v2.bin"] = new_class(b"CQDELCloseObject") + lclo(2, b"P", b"R", ref(0), b"H", b"C")
    item = new_class(b"CQDELDataDetailObject")
    out["rec_lddo_v02.bin"] = item + lddo(2, legacy=1, accuracy=(0, 0, 3))
    for legacy, acc3 in ((0, 3), (10, 12), (10, 5), (19, 0)):
        out["rec_lddo_v01_l%d_a%d.bin" % (legacy, acc3)] = item + lddo(1, legacy=legacy, accuracy=(0, 0, acc3))
    for m in (0, 1, 2, 3):
        out["rec_lddo_v05_m%d.bin" % m] = item + lddo(5, legacy=m, accuracy=(0, 0, 7))
    out["rec_lddo_v03_nostr.bin"] = item + lddo(3, legacy=2)
    out["rec_lddo_v03_str.bin"] = item + lddo(3, legacy=2, items=[b"a"])
    out["rec_lddo_v06_abc.bin"] = item + lddo(6, legacy=2, form=0x0E03, sort=(4, 5, 6))
    out["rec_lddo_v07_form0.bin"] = item + lddo(7, form=0)
    broken_column = new_class(b"CQDELDisprayColObject") + ldco(2, 30, b"Code", 1, ref(2), 80, [])
    out["rec_broken_parent_class.bin"] = point + lapo(9, columns=broken_column, ncolumns=1, links=(ref(4), ref(0)))
    out["rec_broken_time_class.bin"] = new_class(b"CQDELCloseObject") + lclo(3, b"P", b"R", point + lapo(13))
    out["rec_broken_date_size.bin"] = new_class(b"CQDELTimePointObject") + lapo(5) + ltpo(
        1, agg=(date(1, 1, 2024, 4, size=15), date(1, 1, 2025, 3)))
    out["rec_broken_block_size.bin"] = new_class(b"CQDELCloseObject") + lclo(
        1, b"P", b"R", ref(0), blocks=date(1, 1, 2000, 4) + date(1, 1, 2001, 3, size=17))
    close = new_class(b"CQDELCloseObject") + lclo(3, b"T1", b"REL", ref(2))
    out["rec_broken_close_twice.bin"] = new_class(b"CQDELTimePointObject") + lapo(13) + ltpo(
        2, closes=close + ref(4), ncloses=2)
    out["rec_broken_close_null.bin"] = new_class(b"CQDELTimePointObject") + lapo(13) + ltpo(
        2, closes=ref(0), ncloses=1)
    out["rec_broken_lapo_v14.bin"] = point + lapo(13).replace(head(b"LAPO", 13), head(b"LAPO", 14))
    # a whole child point reached only by the reference, then the record cut: the child is nobody's
    out["rec_broken_child_then_cut.bin"] = (point + lapo(9, links=(ref(0), word(0x8001) + lapo(13))))[:-1]
    out["rec_broken_routes.bin"] = point + lapo(8, keys=[b"K1"], values1=[b"a"], values2=[], values3=[b"y"])
    return out


# ---- Layout records ------------------------------------------------------------------------------


class Arc:
    """The index sequence of one archive: classes and objects numbered from 1 as they first appear."""

    def __init__(self, start=1, classes=None):
        self.next = start
        self.classes = dict(classes or {})
        self.objects = {}

    def new(self, cls, key=None):
        if cls in self.classes:
            out = word(0x8000 | self.classes[cls])
        else:
            self.classes[cls] = self.next
            self.next += 1
            out = new_class(cls)
        if key is not None:
            self.objects[key] = self.next
        self.next += 1
        return out

    def ref(self, key):
        return word(self.objects[key])


def item(arc, key, ident=b"AMOUNT", heading=b"Amount", parent=b"S1.T0", **fields):
    h = arc.new(b"CQDELDataDetailObject", key)
    return h + lddo(10, ident=ident, heading=heading, parent=parent, **fields)


def point(arc, key, column_key, viewpoint, heading, column_id, labels=(), cond=(), ids=(), positions=()):
    h = arc.new(b"CQDELAdminPointObject", key)
    column = arc.new(b"CQDELDisprayColObject", column_key)
    column += ldco(2, column_id, heading, 1, arc.ref(key), NONE, list(labels))
    # the display index names the one display column, whose labels the categories show
    return h + lapo(13, viewpoint=viewpoint, heading=heading, display=0, cond=list(cond), ids=list(ids),
                    positions=list(positions), columns=column, ncolumns=1)


def time_pt(arc, key, column_key, viewpoint=9, column_id=40, tables=(b"S1.T0",), ltpo_version=4, agg=None,
            cond=None, all_cond=2, use=0, lapo_version=13, close_use=1):
    h = arc.new(b"CQDELTimePointObject", key)
    column = arc.new(b"CQDELDisplayTimeObject", column_key)
    column += ldco(2, column_id, b"Year", 2, arc.ref(key), NONE, [])
    closes = b""
    for n, table in enumerate(tables):
        closes += arc.new(b"CQDELCloseObject", (key, n)) + lclo(3, table, b"REL", arc.ref(key), b"H", b"C", close_use)
    base = lapo(lapo_version, viewpoint=viewpoint, heading=b"Year", kind=6, data_type=2, display=0,
                columns=column, ncolumns=1)
    return h + base + ltpo(ltpo_version, agg=agg, cond=cond, all_agg=1, all_cond=all_cond, use=use, closes=closes,
                           ncloses=len(tables), relative=RELATIVE)


def axis(tag, points, columns, version=2):
    return head(tag, version) + word(len(points)) + b"".join(points) + word(len(columns)) + b"".join(columns)


def data_list(items):
    return head(b"LDT", 1) + word(len(items)) + b"".join(items)


def cond_tree(arc, leaves):
    out = head(b"ANDORLIST", 1) + word(len(leaves))
    for target, value in leaves:
        out += arc.new(b"CQDEOANDORObjectData") + leaf(arc.ref(target), ref(0), value)
    return out


def lad(version, option=0x0E5C, layout_type=1, null=b"-", heading=b"Sales", comment=b"Note", auto=b"AUTO1",
        lists=b"", time_display=4, or_list=b"", time_spans=b"", analysis=b"", option2=b"", every_field=False):
    """The fields a reader of `version` reads (every_field: all that the writer writes)."""
    out = head(b"LAD", version) + word(option)
    if version >= 2 or every_field:
        out += word(layout_type)
    if version >= 3 or every_field:
        out += string(null) + string(heading)
    if version >= 8:
        out += string(comment) + string(auto)
    out += lists
    if version >= 5 or every_field:
        out += word(time_display)
    if version >= 6 or every_field:
        out += or_list
    if version >= 11:
        out += time_spans
    if version >= 7 or every_field:
        out += analysis
    if version >= 10:
        out += option2
    return out


def analysis_fields(first=(b"A", b"B"), second=(b"10",), kind=1, text1=b"t1", text2=b"t2", value=5, template1=3,
                    template2=4):
    return (strings(list(first)) + strings(list(second)) + dword(kind) + string(text1) + string(text2) + dword(value) +
            dword(template1) + dword(template2))


def empty_lists_but(arc, items):
    return data_list(items) + axis(b"LRT", [], []) + axis(b"LCT", [], []) + head(b"LCT", 3) + word(0) + word(0) + \
        head(b"ANDORLIST", 1) + word(0)


def empty_or():
    return head(b"PORC", 2) + string(b"") + dwords([]) + word(0) + dword(1)


def empty_spans():
    return head(b"TCT", 11) + dword(0) + word(0) + word(0)


def full_lad(arc, auto=b"AUTO1"):
    items = [item(arc, "amount"), item(arc, "qty", ident=b"QTY", heading=b"Quantity")]
    rows = axis(b"LRT", [point(arc, "area", "area.col", 5, b"Area", 30, labels=[b"East", b"West"], ids=[1, 2],
                               cond=[1, 1], positions=[0, 1])], [arc.ref("area.col")])
    cols = axis(b"LCT", [time_pt(arc, "year", "year.col")], [arc.ref("year.col")])
    cond_point = point(arc, "shop", "shop.col", 7, b"Shop", 31, labels=[b"North", b"South", b"Mid"], ids=[1, 2, 3],
                       cond=[0, 1, 0], positions=[0, 1, 2])
    entries = [item(arc, "price", ident=b"PRICE", heading=b"Price"), arc.ref("shop.col")]
    cond = head(b"LCT", 3) + word(1) + cond_point + word(len(entries)) + b"".join(entries) + \
        cond_tree(arc, [("price", 1), ("shop.col", 2)])
    # the OR condition's column comes first and its owner is written inside it; its id is the detail
    # column (0 to 2) whose texts the dictionary lists for the point's categories
    or_column = arc.new(b"CQDELDisprayColObject", "or.col")
    or_point = arc.new(b"CQDELAdminPointObject", "or") + lapo(13, viewpoint=8, heading=b"Brand", display=0,
                                                            columns=arc.ref("or.col"), ncolumns=1)
    or_list = head(b"PORC", 2) + string(b"#1") + dwords([0]) + word(1) + or_column + \
        ldco(2, 1, b"Brand", 1, or_point, NONE, []) + dword(1)
    spans = head(b"TCT", 11) + dword(3) + word(1) + time_pt(arc, "span", "span.col", viewpoint=10, column_id=41) + \
        word(1) + arc.ref("span.col")
    # control points on both axes: a cross table (layout type 0)
    return lad(11, option=0x0E7C, layout_type=0, auto=auto, lists=data_list(items) + rows + cols + cond,
               or_list=or_list, time_spans=spans, analysis=analysis_fields(),
               option2=word(0x0011) + dword(2) + dword(3))


def small_lad(arc, version, option2=word(0) + dword(0) + dword(0), **fields):
    return lad(version, lists=empty_lists_but(arc, [item(arc, "amount")]), or_list=empty_or(),
               time_spans=empty_spans(), analysis=analysis_fields(), option2=option2, **fields)


def layouts():
    out = {}
    out["lad_v11.bin"] = full_lad(Arc())
    out["lad_v10_opt.bin"] = small_lad(Arc(), 10, option2=word(0x007D) + dword(0) + dword(0))
    for v in (1, 4, 7):
        out["lad_v%02d.bin" % v] = small_lad(Arc(), v)
    arc = Arc()
    items = data_list([item(arc, "amount")])
    cols = axis(b"LCT", [time_pt(arc, "year", "year.col", tables=(b"S1.T0", b"S9.T9"))], [arc.ref("year.col")])
    out["lad_v11_unused_close.bin"] = lad(
        11, lists=items + axis(b"LRT", [], []) + cols + head(b"LCT", 3) + word(0) + word(0) +
        head(b"ANDORLIST", 1) + word(0), or_list=empty_or(), time_spans=empty_spans(), analysis=analysis_fields(),
        option2=word(0) + dword(0) + dword(0))
    arc = Arc()
    items = data_list([item(arc, "amount")])
    rows = axis(b"LRT", [point(arc, "a", "a.col", 5, b"A", 1), point(arc, "b", "b.col", 6, b"B", 2)],
                [arc.ref("a.col"), arc.ref("b.col")])
    fiscal = (date(1, 4, 2024, 1), date(1, 4, 2024, 6))
    cols = axis(b"LCT", [time_pt(arc, "t", "t.col", viewpoint=9, column_id=4, agg=fiscal, cond=fiscal, all_cond=1,
                                 use=0)], [arc.ref("t.col")])
    out["lad_v03_repair.bin"] = lad(3, lists=items + rows + cols + head(b"LCT", 2) + word(0) + word(0))
    arc = Arc()
    rows = axis(b"LRT", [point(arc, "a", "a.col", 5, b"A", 1)], [arc.ref("a.col")])
    out["lad_v03_no_items.bin"] = lad(3, lists=data_list([]) + rows + axis(b"LCT", [], []) + head(b"LCT", 2) +
                                      word(0) + word(0))
    arc = Arc()
    items = data_list([item(arc, "amount")])
    bare = arc.new(b"CQDELTimePointObject", "t") + lapo(13, viewpoint=9, kind=6) + ltpo(4, relative=RELATIVE)
    out["lad_v03_no_column.bin"] = lad(3, lists=items + axis(b"LRT", [bare], []) + axis(b"LCT", [], []) +
                                       head(b"LCT", 2) + word(0) + word(0))
    arc = Arc()
    items = data_list([item(arc, "amount")])
    cols = axis(b"LCT", [time_pt(arc, "t", "t.col", viewpoint=9, column_id=4, agg=fiscal, cond=fiscal, all_cond=1,
                                 use=0xFFFF, tables=(b"S9.T9",), close_use=0)], [arc.ref("t.col")])
    out["lad_v03_no_close_in_use.bin"] = lad(3, lists=items + axis(b"LRT", [], []) + cols + head(b"LCT", 2) +
                                             word(0) + word(0))
    arc = Arc()
    items = data_list([item(arc, "amount")])
    named = time_pt(arc, "t", "t.col", viewpoint=9, column_id=4, agg=fiscal, cond=fiscal, all_cond=1, use=0)
    out["lad_v03_point_named_twice.bin"] = lad(3, lists=items + axis(b"LRT", [], []) + axis(b"LCT", [], []) +
                                               head(b"LCT", 2) + word(1) + named + word(2) + arc.ref("t.col") +
                                               arc.ref("t.col"))
    whole = small_lad(Arc(), 11)
    cut = data_list([item(Arc(), "amount")])
    out["lad_v11_bad_list.bin"] = whole[:whole.index(cut) + len(cut) + 6]
    v7 = small_lad(Arc(), 7)
    out["lad_v07_bad_array.bin"] = v7[:v7.rindex(strings([b"10"])) + 3]
    out["lad_lax.bin"] = whole.replace(head(b"LAD", 11), head(b"LAX", 11), 1)
    # documents: the page class is index 1, the first page object 2
    arc = Arc(start=3, classes={b"CZovEdizDocPage": 1})
    first = page() + full_lad(arc)
    arc.next += 1  # the second page object
    second = word(0x8001) + page(when=7, span=8) + small_lad(arc, 11, layout_type=0)
    out["doc_v11_pages2.qde"] = header(11) + word(2) + PAGE_CLASS + first + second
    out["doc_v05.qde"] = header(5) + lad(5, lists=data_list([item(Arc(), "amount")]) + axis(b"LRT", [], []) +
                                         axis(b"LCT", [], []) + head(b"LCT", 2) + word(0) + word(0))
    return out


def files():
    out = records()
    out.update(layouts())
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
