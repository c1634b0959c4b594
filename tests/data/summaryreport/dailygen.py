#!/usr/bin/env python3
"""Writes daily.qde, the request document of the summary report's road tests, with the encoders of
tests/data/qde/qdegen.py: one aggregation page in catalog version 23 with the rows control point 11
"REGION" (display columns 1 "Region code" and 2 "Region name", route of DREXWDB.R4001), the columns
time point 72 "SALES_DATE" (time display column 1 "Month", route and closing date of
DREXWDB.R4001), the data item "AMOUNT" and no condition. Run by hand in this folder; the output is
committed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qde"))
import qdegen as q  # noqa: E402

VERSION = 23


def daily_document():
    """Object table: 0 the time point, 1 its column, 2 REGION, 3 and 4 its columns, 5 AMOUNT."""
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
    layout = q.layout_block(VERSION, [5], [2], [3, 4], [0], [1], [], [], [])
    return q.header(VERSION) + q.num(1) + q.text(q.CHAIN_PAGE) + q.page_record(VERSION, objects, layout)


if __name__ == "__main__":
    with open("daily.qde", "wb") as f:
        f.write(daily_document())
