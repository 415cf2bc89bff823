#!/usr/bin/env python3
"""The floor of a workbook file: the same parts as a given .xlsx, each
deflated raw at the same level, and all of it put out with one write.

    python3 bench/zip_floor.py FLOOR BOOK OUT [--level N] [--threads N] [--runs N]

FLOOR is the zip_floor program built with the project (bench/zip_floor/).
The parts are read from BOOK here and handed to it uncompressed; it holds
them before its clock starts and times the deflate of every part (on up to
--threads threads, one part to a thread, as zlib cannot split one stream)
and one write of the compressed bytes into OUT. Prints the median of --runs
timings in seconds, then the compressed and the uncompressed bytes.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zipfile


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("floor")
    ap.add_argument("book")
    ap.add_argument("out")
    ap.add_argument("--level", type=int, default=3)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    folder = os.path.dirname(os.path.abspath(args.out))
    with tempfile.NamedTemporaryFile(dir=folder, prefix="parts-") as parts:
        with zipfile.ZipFile(args.book) as book:
            for info in book.infolist():
                data = book.read(info)
                parts.write(struct.pack("<Q", len(data)))
                parts.write(data)
        parts.flush()
        res = subprocess.run([args.floor, parts.name, args.out, str(args.level),
                              str(args.threads), str(args.runs)],
                             capture_output=True, text=True)
    if res.returncode != 0:
        sys.exit(f"zip_floor.py: {args.floor} failed ({res.returncode}): {res.stderr}")
    sys.stdout.write(res.stdout)


if __name__ == "__main__":
    main()
