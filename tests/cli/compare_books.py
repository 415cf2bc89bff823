#!/usr/bin/python3
"""Reads .xlsx workbooks with openpyxl, a reader that is not the program's.

    compare_books.py dump BOOK          # the workbook as JSON
    compare_books.py texts BOOK         # each sheet's texts, decoded
    compare_books.py compare OURS THEIRS
    compare_books.py tail BOOK          # each sheet: name, rows, last row

compare prints each difference in sheet names and order, cell values and
types, number formats of filled cells and which columns either book gives a
width (not the widths: an office's export computes them from the fonts the
machine has), and exits 1 when there is one.

openpyxl hands cell text over as the file holds it; texts decodes the
format's escapes (_xHHHH_) as the format has every reader do.
"""
import datetime
import json
import sys

import openpyxl
from openpyxl.utils.escape import unescape


def cell_value(cell):
    value = cell.value
    if isinstance(value, datetime.datetime):
        return value.isoformat()
    return value


def read(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        cells = {}
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                cells[cell.coordinate] = [cell_value(cell), cell.data_type, cell.number_format]
        widths = {}
        for letter, dimension in sheet.column_dimensions.items():
            if dimension.customWidth or dimension.hidden:
                widths[letter] = 0 if dimension.hidden else dimension.width
        sheets.append({"name": sheet.title, "cells": cells, "widths": widths})
    return sheets


def normal_format(text):
    # The same code may be spelt with different letter case.
    return text.lower()


def compare(ours, theirs):
    problems = []
    names = [s["name"] for s in ours]
    other = [s["name"] for s in theirs]
    if names != other:
        problems.append("sheet names: %r against %r" % (names, other))
    for a, b in zip(ours, theirs):
        where = a["name"]
        for coordinate in sorted(set(a["cells"]) | set(b["cells"])):
            x = a["cells"].get(coordinate)
            y = b["cells"].get(coordinate)
            if x is None or y is None or x[0] != y[0] or x[1] != y[1]:
                problems.append("%s!%s: %r against %r" % (where, coordinate, x, y))
            elif normal_format(x[2]) != normal_format(y[2]):
                problems.append("%s!%s format: %r against %r" % (where, coordinate, x[2], y[2]))
        if sorted(a["widths"]) != sorted(b["widths"]):
            problems.append("%s columns with widths: %r against %r"
                            % (where, sorted(a["widths"]), sorted(b["widths"])))
    return problems


def tail(path):
    # Streamed: a sheet of many rows is read once, row by row.
    book = openpyxl.load_workbook(path, read_only=True)
    for sheet in book.worksheets:
        rows = 0
        last = []
        for row in sheet.iter_rows(values_only=True):
            rows += 1
            last = row
        print(json.dumps([sheet.title, rows, [cell_value_plain(v) for v in last]], ensure_ascii=False))


def cell_value_plain(value):
    return value.isoformat() if isinstance(value, datetime.datetime) else value


def main():
    if sys.argv[1] == "tail":
        tail(sys.argv[2])
        return 0
    if sys.argv[1] == "texts":
        texts = [{"name": sheet["name"],
                  "texts": sorted(unescape(v[0]) for v in sheet["cells"].values()
                                  if isinstance(v[0], str))}
                 for sheet in read(sys.argv[2])]
        json.dump(texts, sys.stdout, ensure_ascii=False)
        return 0
    if sys.argv[1] == "dump":
        json.dump(read(sys.argv[2]), sys.stdout, ensure_ascii=False)
        return 0
    problems = compare(read(sys.argv[2]), read(sys.argv[3]))
    for problem in problems[:50]:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
