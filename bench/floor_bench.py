"""The floor part of bench/bench.py: velmora-cli against what the machine
needs at least (bench/floor: a walk with getdents64 on every folder, with or
without one statx per entry, on N threads, no order, no output; and one write
of the same bytes), beside find and fdfind, at 1, 2, 4 and all cores and
under taskset -c 0 and 0,1, on tree d and on flat folders of 10^4, 10^5 and
10^6 files; the start-up of the program against find of an empty folder; and
the read-ahead's peak memory on tree w (900,000 names of 250 bytes).

Every figure of a table comes from one run of this part: its commands are
interleaved, each ratio is of medians measured side by side.
"""
import os
import statistics
import subprocess

# The flat folders: (tree, what it is).
FLAT = [("s", "flat 10^4"), ("f5", "flat 10^5"), ("f6", "flat 10^6")]
# The day window of the facts rows: wide enough to list every file.
ALL_DAYS = ["--days", "0", "1000000"]
# The read-ahead bound of the batch program's lists and pages.
AHEAD_MIB = 64


class FloorRun:
    """A run of bench/floor write, timed by the clock it prints, so that the
    reading of the bytes to write is left out."""

    def __init__(self, label, argv, out_path):
        self.label = label
        self.argv = argv
        self.out_path = out_path
        self.walls = []
        self.user = []
        self.sys = []
        self.peak_kb = None
        self.out_size = 0

    def run_once(self):
        out = subprocess.run(self.argv, capture_output=True, text=True, check=True)
        return float(out.stdout.split()[-1])

    def timed(self):
        self.walls.append(self.run_once())
        self.user.append(0.0)
        self.sys.append(0.0)

    def median(self):
        return statistics.median(self.walls)


def part_floor(bench, g, m):
    """bench: the Bench; g: its Goals; m: bench.py's module (Command,
    run_rounds, fmt_s, MIB, ...)."""
    floor = bench.args.floor
    if not floor or not os.access(floor, os.X_OK):
        raise m.Failed("bench/floor was not built")
    n = bench.n
    counts = sorted({1, 2, 4, n})
    counts = [c for c in counts if c <= n]
    runs = bench.runs
    lines = [f"Warm cache; every row's commands interleaved, {runs} timed runs "
             "after one untimed run, medians in seconds. `floor` is bench/floor "
             "(no order, no output): `walk` reads every folder with getdents64, "
             "`walk+statx` adds one statx per entry that is not a folder; "
             "`write` writes the command's output bytes in one write (timed by "
             "its own clock; the walks and every other command around the "
             "whole process). The floor of a row is the walk at the same "
             "threads plus the write. "
             "Outputs go to tmpfs, so that the flush costs nothing. Load "
             f"average at the start: {os.getloadavg()[0]:.1f} on {n} cores.", ""]
    out_dir = bench.tmpfs_dir()

    def out(name):
        return os.path.join(out_dir, name)

    def velmora(kind, t, threads, days=False, taskset=None, name=None):
        argv = [bench.cli, "list" if kind == "list" else "tree-page",
                bench.tree(t)]
        if threads:
            argv += ["--threads", str(threads)]
        if days:
            argv += ALL_DAYS
        name = name or f"{t}-{kind}-{threads}-{int(days)}-{taskset}"
        o = out(name)
        argv += ["--out", o]
        label = f"velmora-cli {kind if kind == 'list' else 'tree-page'}" + \
            (f" --threads {threads}" if threads else "") + \
            (" --days" if days else "")
        if taskset:
            argv = ["taskset", "-c", taskset] + argv
            label = f"taskset -c {taskset} " + label
        return m.Command(label, argv, o, False)

    def find(t, taskset=None):
        argv = ["find", bench.tree(t), "-type", "f", "-name", "[!.]*",
                "-printf", "%h   %f\\r\\n"]
        label = "find -printf '%h   %f\\r\\n'"
        if taskset:
            argv = ["taskset", "-c", taskset] + argv
            label = f"taskset -c {taskset} " + label
        return m.Command(label, argv, out(f"{t}-find-{taskset}"), True)

    def fdfind(t):
        return m.Command("fdfind", ["fdfind", "-u", "-t", "f", bench.tree(t)],
                         out(f"{t}-fd"), True)

    def walk(t, threads, stat, taskset=None):
        # Timed around the whole process, as velmora-cli is.
        argv = [floor, "walk", bench.tree(t), "--threads", str(threads)]
        if stat:
            argv.append("--stat")
        label = f"floor walk{'+statx' if stat else ''} --threads {threads}"
        if taskset:
            argv = ["taskset", "-c", taskset] + argv
            label = f"taskset -c {taskset} " + label
        return m.Command(label, argv, out(f"{t}-walk-{threads}-{int(stat)}-{taskset}"), True)

    def write(source, name):
        return FloorRun("floor write", [floor, "write", source, out(name)], None)

    have_fd = m.shutil.which("fdfind") is not None
    per_file = {}
    for t, what in [("d", "tree d")] + FLAT:
        files = bench.file_count(t)
        rows = {}
        tcounts = counts if t == "d" else sorted({1, n})
        for c in tcounts:
            for kind in ["list", "page"]:
                rows[(kind, c, False)] = velmora(kind, t, c)
                rows[(kind, c, True)] = velmora(kind, t, c, days=True)
            rows[("walk", c, False)] = walk(t, c, False)
            rows[("walk", c, True)] = walk(t, c, True)
        rows[("find",)] = find(t)
        if have_fd:
            rows[("fd",)] = fdfind(t)
        rows[("list", "default")] = velmora("list", t, 0)
        if t == "d":
            for mask, threads in [("0", 1), ("0,1", 2)]:
                rows[("list", mask)] = velmora("list", t, 0, taskset=mask)
                rows[("find", mask)] = find(t, taskset=mask)
                rows[("walk", mask)] = walk(t, threads, False, taskset=mask)
        # The outputs to write, made once: the write floor of the list and
        # of the page.
        for kind in ["list", "page"]:
            rows[(kind, 1, False)].run_once()
        rows[("write", "list")] = write(rows[("list", 1, False)].out_path,
                                        f"{t}-write-list")
        rows[("write", "page")] = write(rows[("page", 1, False)].out_path,
                                        f"{t}-write-page")
        commands = list(rows.values())
        m.run_rounds(commands, runs if t != "f6" else min(runs, 5),
                     what=f"floor {t}", alternate=True)
        med = {k: c.median() for k, c in rows.items()}
        wl, wp = med[("write", "list")], med[("write", "page")]
        lines += [f"#### {what} ({files:,} files)", "",
                  "| Threads | floor walk | floor walk+statx | list | list / floor "
                  "| tree page | page / floor | list --days | / floor+statx "
                  "| tree page --days | / floor+statx |",
                  "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for c in tcounts:
            fw, fs = med[("walk", c, False)], med[("walk", c, True)]
            cells = [str(c), m.fmt_s(fw), m.fmt_s(fs)]
            for kind, wr in [("list", wl), ("page", wp)]:
                v = med[(kind, c, False)]
                cells += [m.fmt_s(v), f"{v / (fw + wr):.2f} ×"]
            for kind, wr in [("list", wl), ("page", wp)]:
                v = med[(kind, c, True)]
                cells += [m.fmt_s(v), f"{v / (fs + wr):.2f} ×"]
            lines.append("| " + " | ".join(cells) + " |")
        peers = [f"find (same lines) {m.fmt_s(med[('find',)])} s"]
        if have_fd:
            peers.append(f"fdfind {m.fmt_s(med[('fd',)])} s")
        peers.append(f"velmora-cli list at its default threads "
                     f"{m.fmt_s(med[('list', 'default')])} s")
        lines += ["", f"Write floor: list {m.fmt_s(wl)} s, page {m.fmt_s(wp)} s. "
                  f"Peers: {'; '.join(peers)}.", ""]
        # The goals of this tree.
        for c in tcounts:
            fw, fs = med[("walk", c, False)], med[("walk", c, True)]
            for kind, wr, name in [("list", wl, "list"), ("page", wp, "tree page")]:
                g.ratio(f"{what}: {name} at {c} thread(s) / (walk floor + write)",
                        med[(kind, c, False)] / (fw + wr), 1.5)
                g.ratio(f"{what}: {name} --days at {c} thread(s) / "
                        "(walk+statx floor + write)",
                        med[(kind, c, True)] / (fs + wr), 1.5)
        for kind, name in [("list", "list"), ("page", "tree page")]:
            for days in [False, True]:
                one = med[(kind, 1, days)]
                worst = max(med[(kind, c, days)] for c in tcounts)
                g.ratio(f"{what}: {name}{' --days' if days else ''}, slowest "
                        "thread count / --threads 1", worst / one, 1.0)
        if t == "d":
            for mask in ["0", "0,1"]:
                g.ratio(f"tree d under taskset -c {mask}: list / find",
                        med[("list", mask)] / med[("find", mask)],
                        0.8 if mask == "0" else None)
                g.ratio(f"tree d under taskset -c {mask}: list / walk floor",
                        med[("list", mask)] / (med[("walk", mask)] + wl), None)
        per_file[t] = med[("list", 1, False)] / files
        if t == "f6":
            g.ratio("flat 10^6: list (default threads) / find (same lines)",
                    med[("list", "default")] / med[("find",)], bench.goal(1.0))
            peak = rows[("list", "default")]
            peak.measure_peak()
            limit = 2 * peak.out_size / 1024 + 32 * 1024
            g.add("flat 10^6: peak of the list ≤ 2 × output + 32 MiB",
                  f"{m.fmt_mib(peak.peak_kb)} MiB (limit {m.fmt_mib(limit)})",
                  peak.peak_kb <= limit)
    if "s" in per_file and "f6" in per_file:
        g.ratio("list --threads 1: time per file at 10^6 / at 10^4",
                per_file["f6"] / per_file["s"], 1.3)

    # Start-up.
    empty = out("empty")
    os.makedirs(empty, exist_ok=True)
    version = m.Command("velmora-cli --version", [bench.cli, "--version"],
                        out("version"), True)
    find_empty = m.Command("find EMPTY", ["find", empty], out("find-empty"), True)
    list_empty = m.Command("velmora-cli list EMPTY",
                           [bench.cli, "list", empty, "--out", out("empty.txt")],
                           out("empty.txt"), False)
    m.run_rounds([version, find_empty, list_empty], max(runs, 21),
                 what="start-up", alternate=True)
    libs = shared_libraries(bench.cli)
    lines += ["#### Start-up", "",
              f"`velmora-cli --version` {m.fmt_s(version.median())} s, "
              f"`velmora-cli list` of an empty folder {m.fmt_s(list_empty.median())} s, "
              f"`find` of an empty folder {m.fmt_s(find_empty.median())} s"
              + (f"; {libs} shared libraries loaded at start." if libs else "."),
              ""]
    g.ratio("start-up: velmora-cli --version / find of an empty folder",
            version.median() / find_empty.median(), 1.5)

    # The read-ahead's memory on 900,000 long names.
    wide = velmora("list", "w", 0, name="w-list")
    wide.run_once()
    wide.measure_peak()
    one = velmora("list", "w", 1, name="w-list-1")
    one.run_once()
    one.measure_peak()
    limit = (AHEAD_MIB + 32) * 1024
    lines += ["#### Read-ahead memory", "",
              f"Tree w ({bench.file_count('w'):,} names of 250 bytes in 900 "
              f"folders): peak of the list at the default threads "
              f"{m.fmt_mib(wide.peak_kb)} MiB, at --threads 1 "
              f"{m.fmt_mib(one.peak_kb)} MiB; the read-ahead's bound is "
              f"{AHEAD_MIB} MiB.", ""]
    g.add(f"tree w: peak of the list ≤ read-ahead bound + 32 MiB",
          f"{m.fmt_mib(wide.peak_kb)} MiB (limit {m.fmt_mib(limit)})",
          wide.peak_kb <= limit)
    return lines


def shared_libraries(cli):
    """How many shared libraries the dynamic loader maps for the program
    (LD_DEBUG=files: one link map each), or None."""
    env = dict(os.environ, LD_DEBUG="files")
    out = subprocess.run([cli, "--version"], capture_output=True, text=True, env=env)
    count = sum(1 for line in out.stderr.splitlines() if "generating link map" in line)
    return count or None
