#!/usr/bin/env python3
"""Writes the request documents of the summary report's road tests with the encoders of
tests/data/qde/qdegen.py, each one aggregation page in catalog version 23 titled TITLE (CP932, with
a double quote, "<" and "&" in it) with the rows control point 11 "REGION" (display columns 1
"Region code" and 2 "Region name", route of DREXWDB.R4001), the columns time point 72 "SALES_DATE"
(time display column 1 "Month", route and closing date of DREXWDB.R4001) and the data item
"AMOUNT":

  daily.qde      and in the conditions the time point 73 "ORDER_DATE" (time display column 1
                 "Month", route of DREXWDB.R4001) whose condition period is relative in months:
                 from one month before now to now
  noperiod.qde   and no condition

Run by hand in this folder; the outputs are committed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qde"))
import qdegen as q  # noqa: E402

VERSION = 23
TITLE = "ログオン集計 \"日次\" <A&B>".encode("cp932")
MONTH_OFFSET_FORM, UNIT_MONTH, RELATIVE = 2, 4, 2


def month_offset(months):
    """A relative date of `months` months (a date is eight signed 16-bit lines)."""
    return b"".join(q.num(x) for x in (MONTH_OFFSET_FORM, UNIT_MONTH, 0, months, 0, 0, 0, 0))


def condition_time_point(uid, view_point, head, column_uids, routes):
    """A time point whose condition period runs from one month before now to now, relative."""
    out, v = q.lapo(uid, VERSION, view_point, head, 6, column_uids, routes)
    out += q.lines(q.text(b"LTPO"), q.num(24), q.num(0), q.num(0),
                   q.num(0), q.num(RELATIVE),            # all-flags: aggregation, condition
                   q.num(65535), q.num(0))               # no use index, no closing date
    out += q.num(0) + q.num(0)                           # calendar types
    out += month_offset(0) + month_offset(0)             # the aggregation's relative dates
    out += month_offset(-1) + month_offset(0)            # the condition's: one month before, now
    out += q.num(0) * 4 + q.num(0) + q.num(0) + q.num(1)
    return out


def titled(layout):
    """The layout block with TITLE as its heading (the text after the null text)."""
    head = q.lines(q.text(b"LAD"), q.num(VERSION), q.num(0x0E5C), q.num(0), q.text(b""))
    assert layout.startswith(head + q.text(b""))
    return head + q.text(TITLE) + layout[len(head) + len(q.text(b"")):]


def document(with_period):
    """Object table: 0 the time point, 1 its column, 2 REGION, 3 and 4 its columns, 5 AMOUNT, and
    with the period 6 ORDER_DATE and 7 its column."""
    route = [(q.TABLE, b"R4001->REGION")]
    time_route = [(q.TABLE, b"R4001->SALES_DATE")]
    objects = [
        (q.CHAIN_TIME_POINT, q.ltpo(0, VERSION, 72, b"SALES_DATE", [1], time_route, [q.TABLE])),
        (q.CHAIN_TIME_COLUMN, q.ldco(1, VERSION, 1, b"Month", 2, 0)),
        (q.CHAIN_POINT, q.lapo(2, VERSION, 11, b"REGION", 3, [3, 4], route)[0]),
        (q.CHAIN_COLUMN, q.ldco(3, VERSION, 1, b"Region code", 1, 2)),
        (q.CHAIN_COLUMN, q.ldco(4, VERSION, 2, b"Region name", 2, 2)),
        (q.CHAIN_ITEM, q.lddo(5, VERSION, b"AMOUNT", q.TABLE, q.TABLE, 1)),
    ]
    conditions = ([], [], [])
    if with_period:
        objects += [
            (q.CHAIN_TIME_POINT, condition_time_point(6, 73, b"ORDER_DATE", [7], [(q.TABLE, b"R4001->ORDER_DATE")])),
            (q.CHAIN_TIME_COLUMN, q.ldco(7, VERSION, 1, b"Month", 2, 6)),
        ]
        conditions = ([6], [7], [7])
    layout = titled(q.layout_block(VERSION, [5], [2], [3, 4], [0], [1], *conditions))
    return q.header(VERSION) + q.num(1) + q.text(q.CHAIN_PAGE) + q.page_record(VERSION, objects, layout)


if __name__ == "__main__":
    for name, with_period in (("daily.qde", True), ("noperiod.qde", False)):
        with open(name, "wb") as f:
            f.write(document(with_period))
