"""The workbook writer against its floor (bench/zip_floor.py and the program
bench/zip_floor/ built beside velmora-cli: the same parts deflated raw at the
writer's level, and one write), on many small sheets
(tree-sheets of tree b) and on one huge sheet (a folder of 10^6 files, made
by bench/make_tree.py as the tree "flat-1m").

Called by bench.py as its part "workbook".
"""
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_tree  # noqa: E402

FLAT = "flat-1m"
make_tree.TREES.setdefault(FLAT, (1_000_000, 0, 0, False))
# The writer's deflate level and the threads that compress beside it
# (platform/xlsx: a pool of cores / 4 + 1, at most 4).
LEVEL = 3


def floor_threads(cores):
    return max(1, min(cores // 4 + 1, 4)) if cores > 2 else 1


def part_workbook(bench, g):
    flat = bench.tree(FLAT)
    if not os.path.isdir(flat):
        print(f"bench.py: making the tree {FLAT} in {flat}", file=sys.stderr)
        make_tree.build(FLAT, flat)
    floor_program = os.path.join(os.path.dirname(os.path.dirname(bench.cli)),
                                 "bench", "zip_floor")
    if not os.access(floor_program, os.X_OK):
        g.add("workbook writer against its zip floor",
              f"not measured (no {floor_program})", None)
        return ["Not measured: the floor program was not built.", ""]
    threads = floor_threads(bench.n)
    lines = [
        "The workbook writer (`--xlsx`, no office) against its floor: the "
        "parts of the workbook it wrote, read back and held uncompressed, "
        f"each deflated raw at level {LEVEL} (on {threads} thread(s), a part "
        "to a thread, as the writer's pool has them here), then one write of "
        "all of it (`bench/zip_floor.py`, timed inside the process). "
        "Peak memory of the velmora-cli process from `/usr/bin/time -f %M`.",
        "",
        "| Job | Runs | velmora-cli s (min–max) | Peak MiB | Floor s | "
        "Ratio | Parts MiB (deflated) |",
        "|---|---:|---:|---:|---:|---:|---:|"]
    jobs = [("tree-sheets of tree b (100,000 files, 5,001 sheets)", "b",
             bench.runs, 1.5, None),
            ("tree-sheets of one folder of 10^6 files (one sheet)", FLAT,
             max(3, bench.runs // 3), 2.0, 128)]
    for label, t, runs, goal, limit_mib in jobs:
        xlsx = bench.out(f"{t}-workbook.xlsx")
        argv = [bench.cli, "tree-sheets", bench.tree(t), "--xlsx", xlsx]
        walls, peaks = [], []
        bench.timed_once(argv, bench.args.sheet_timeout)  # warms the cache
        for _ in range(runs):
            wall, rc, peak = bench.timed_once(argv, bench.args.sheet_timeout)
            if rc not in (0, 1):
                g.add(f"{label}: ≤ {goal:g} × the zip floor", f"failed ({rc})", False)
                walls = []
                break
            walls.append(wall)
            peaks.append(peak or 0)
        if not walls:
            continue
        res = subprocess.run(
            [sys.executable, os.path.join(HERE, "zip_floor.py"), floor_program, xlsx,
             bench.out(f"{t}-floor.bin"), "--level", str(LEVEL), "--threads",
             str(threads), "--runs", str(runs)],
            capture_output=True, text=True, check=True)
        floor, packed, raw = res.stdout.split()
        floor, packed, raw = float(floor), int(packed), int(raw)
        med = statistics.median(walls)
        peak = max(peaks)
        ratio = med / floor
        lines.append(f"| {label} | {len(walls)} | {med:.3f} ({min(walls):.3f}–"
                     f"{max(walls):.3f}) | {peak / 1024:.1f} | {floor:.3f} | "
                     f"{ratio:.2f} × | {raw / 2**20:.1f} ({packed / 2**20:.1f}) |")
        g.ratio(f"{label}: velmora-cli / zip floor", ratio, goal * bench.scale)
        if limit_mib:
            g.add(f"{label}: peak ≤ {limit_mib} MiB", f"{peak / 1024:.1f} MiB",
                  peak <= limit_mib * 1024)
        os.unlink(xlsx)
        # For reference: the list of the same tree, the walk without the
        # workbook (and without the facts a sheet asks for).
        listed = bench.out(f"{t}-workbook-list.txt")
        list_walls, list_peaks = [], []
        for _ in range(runs):
            wall, rc, peak = bench.timed_once(
                [bench.cli, "list", bench.tree(t), "--out", listed],
                bench.args.sheet_timeout)
            list_walls.append(wall)
            list_peaks.append(peak or 0)
        os.unlink(listed)
        lines.append(f"| list of the same tree, for reference | {runs} | "
                     f"{statistics.median(list_walls):.3f} | "
                     f"{max(list_peaks) / 1024:.1f} | | | |")
    return lines + [""]
