#!/usr/bin/env python3
"""Makes the benchmark trees: seeded, so the same name always gives the same
tree, byte for byte in every name and size and second in every time.

    python3 bench/make_tree.py NAME DEST      # NAME is a, b, c, d, s, f5, f6 or w

  a  10,000 files in 500 folders, depth up to 5
  b  100,000 files in 5,000 folders, depth up to 5
  c  one folder with 20,000 subfolders of 2 files each (the wide case)
  d  300,000 files in 15,000 folders, depth up to 6
  s  10,000 files in one folder (for the folder sheet; the flat 10^4 folder)
  f5 100,000 files in one folder
  f6 1,000,000 files in one folder
  w  900 folders of 1,000 files each, every name 250 bytes long (900,000
     names: the read-ahead's memory)

The folder counts are the folders below DEST (DEST itself holds files too).
Extensions are weighted htm 15, html 15, jpg 20, png 15, txt 15, xls 10,
doc 10; a tenth of the names are Japanese, a tenth hold blanks, one file in a
hundred is hidden. Files are sparse (a size up to 200 kB, no data written)
and their modification times are spread over the 400 days before
2026-01-01 00:00 UTC.

DEST must not exist yet; the tree is built beside it and renamed into place
when complete, so an interrupted run never leaves a half tree under DEST.
"""
import os
import random
import shutil
import sys

TREES = {
    # name: (files, folders, max depth, wide)
    "a": (10_000, 500, 5, False),
    "b": (100_000, 5_000, 5, False),
    "c": (40_000, 20_000, 1, True),
    "d": (300_000, 15_000, 6, False),
    "s": (10_000, 0, 0, False),
    "f5": (100_000, 0, 0, False),
    "f6": (1_000_000, 0, 0, False),
    "w": (900_000, 900, 1, True),
}
# Trees whose file names are padded to this many bytes.
NAME_BYTES = {"w": 250}
SEED = 20260101
EXTENSIONS = ["htm", "html", "jpg", "png", "txt", "xls", "doc"]
WEIGHTS = [15, 15, 20, 15, 15, 10, 10]
MAX_SIZE = 200 * 1000
NEWEST = 1767225600  # 2026-01-01 00:00:00 UTC
SPAN = 400 * 86400

LATIN = ["report", "index", "photo", "Data", "notes", "Summary", "draft",
         "page", "IMG", "scan", "budget", "Minutes", "plan", "list", "memo",
         "archive", "Chapter", "table", "v", "final"]
JAPANESE = ["報告書", "写真", "議事録", "資料", "目次", "予算", "会議",
            "ファイル", "データ", "メモ", "ページ", "旅行", "さくら", "東京",
            "一覧", "下書き", "カタログ", "図面"]


def base_name(rng, japanese, blanks):
    words = JAPANESE if japanese else LATIN
    parts = [rng.choice(words) for _ in range(rng.randint(1, 3))]
    parts.append(str(rng.randint(0, 9999)))
    return (" " if blanks else rng.choice(["_", "-", ""])).join(parts)


def pick_name(rng, taken, hidden_allowed, extension):
    r = rng.random()
    japanese = r < 0.1
    blanks = 0.1 <= r < 0.2
    hidden = hidden_allowed and rng.random() < 0.01
    while True:
        name = base_name(rng, japanese, blanks)
        if hidden:
            name = "." + name
        if extension:
            name += "." + extension
        if name not in taken:
            taken.add(name)
            return name


def plan(name):
    """The tree as (folders, files): folders as paths relative to the top in
    creation order (a parent before its children), files as (folder index,
    name, size, mtime); folder index 0 is the top itself."""
    files, folder_count, max_depth, wide = TREES[name]
    rng = random.Random(f"{SEED}-{name}")
    folders = [""]
    depth = [0]
    taken = [set()]  # names used in each folder, files and folders alike
    for _ in range(folder_count):
        if wide:
            parent = 0
        else:
            while True:
                parent = rng.randrange(len(folders))
                if depth[parent] < max_depth:
                    break
        folder = pick_name(rng, taken[parent], False, "")
        folders.append(os.path.join(folders[parent], folder))
        depth.append(depth[parent] + 1)
        taken.append(set())
    out = []
    for k in range(files):
        if wide:
            where = 1 + k // (files // folder_count)  # as many in each subfolder
        else:
            where = rng.randrange(len(folders))
        extension = rng.choices(EXTENSIONS, WEIGHTS)[0]
        file_name = pick_name(rng, taken[where], True, extension)
        if name in NAME_BYTES:
            pad = NAME_BYTES[name] - len(os.fsencode(file_name))
            stem, dot, ext = file_name.rpartition(".")
            file_name = stem + "_" + "x" * (pad - 1) + dot + ext
        size = rng.randrange(MAX_SIZE + 1)
        mtime = NEWEST - rng.randrange(SPAN)
        out.append((where, file_name, size, mtime))
    return folders, out


def build(name, dest):
    folders, files = plan(name)
    dest = os.path.abspath(dest)
    if os.path.lexists(dest):
        sys.exit(f"make_tree.py: {dest} exists already")
    work = dest + ".part"
    if os.path.lexists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    paths = [os.path.join(work, f) if f else work for f in folders]
    for p in paths[1:]:
        os.mkdir(p)
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC
    for where, file_name, size, mtime in files:
        fd = os.open(os.path.join(paths[where], file_name), flags, 0o644)
        try:
            os.ftruncate(fd, size)  # sparse: no data blocks are written
            os.utime(fd, (mtime, mtime))
        finally:
            os.close(fd)
    # Folder times last, since adding entries changes them.
    for p in reversed(paths):
        os.utime(p, (NEWEST, NEWEST))
    os.rename(work, dest)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in TREES:
        sys.exit(__doc__)
    build(sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
