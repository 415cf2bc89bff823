#!/usr/bin/env python3
"""Times velmora-cli against find and tree on the benchmark trees and writes
the figures into docs/performance.md, between its two bench markers (the rest
of that file is left as it is).

    python3 bench/bench.py --cli PATH --trees DIR [--runs N] [--doc FILE]
                           [--command TEXT]

Every command runs once untimed (to warm the cache), then N times, the
pairs interleaved (velmora, the other tool, velmora, ...); each run writes
its output into a file. The wall time of a run is measured around the whole
process; peak memory comes from one more run under /usr/bin/time -f %M.
"""
import argparse
import datetime
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BEGIN = "<!-- bench:begin -->"
END = "<!-- bench:end -->"
ENV = dict(os.environ, LC_ALL="C.UTF-8")


class Command:
    def __init__(self, label, argv, out_path, to_stdout):
        self.label = label
        self.argv = argv
        self.out_path = out_path
        self.to_stdout = to_stdout  # True: the output is standard output
        self.walls = []
        self.user = []
        self.sys = []
        self.peak_kb = None
        self.out_size = None

    def run_once(self):
        # Both kinds start from an empty output, made before the clock runs:
        # the shell-style redirection truncates the file, velmora-cli finds
        # none (it writes a new file and renames it into place, and replacing
        # an old one would free its blocks inside the timed run).
        if self.to_stdout:
            stdout = open(self.out_path, "wb")
        else:
            stdout = subprocess.DEVNULL
            if os.path.exists(self.out_path):
                os.unlink(self.out_path)
        try:
            start = time.perf_counter()
            proc = subprocess.Popen(self.argv, stdout=stdout,
                                    stderr=subprocess.DEVNULL, env=ENV)
            _, status, usage = os.wait4(proc.pid, 0)
            wall = time.perf_counter() - start
        finally:
            if stdout is not subprocess.DEVNULL:
                stdout.close()
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode not in (0, 1):
            sys.exit(f"bench.py: {' '.join(self.argv)} failed "
                     f"({proc.returncode})")
        self.out_size = os.path.getsize(self.out_path)
        return wall, usage

    def timed(self):
        wall, usage = self.run_once()
        self.walls.append(wall)
        self.user.append(usage.ru_utime)
        self.sys.append(usage.ru_stime)

    def measure_peak(self):
        with tempfile.NamedTemporaryFile("r") as report:
            argv = ["/usr/bin/time", "-f", "%M", "-o", report.name] + self.argv
            stdout = open(self.out_path, "wb") if self.to_stdout else None
            try:
                subprocess.run(argv, stdout=stdout or subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=ENV)
            finally:
                if stdout:
                    stdout.close()
            self.peak_kb = int(report.read().split()[-1])

    def median(self):
        return statistics.median(self.walls)


def count_folders(tree):
    return sum(1 for _ in os.walk(tree))


def folder_opens(argv):
    """How often the command opens a folder, from strace; None without it."""
    if shutil.which("strace") is None:
        return None
    with tempfile.NamedTemporaryFile("r") as log:
        subprocess.run(["strace", "-f", "-e", "trace=openat,open", "-o",
                        log.name] + argv, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=ENV)
        return sum(1 for line in log if "O_DIRECTORY" in line)


def syscall_profile(argv):
    """strace -c of one run: (calls, name) of the busiest system calls."""
    if shutil.which("strace") is None:
        return None
    with tempfile.NamedTemporaryFile("r") as log:
        subprocess.run(["strace", "-c", "-o", log.name] + argv,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=ENV)
        rows = []
        for line in log:
            parts = line.split()
            if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
                calls = int(parts[3])
                rows.append((calls, parts[-1]))
        rows.sort(reverse=True)
        return rows


def machine():
    cpu = "unknown"
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith("Model name:"):
                cpu = line.split(":", 1)[1].strip()
    except OSError:
        pass
    mem_kb = 0
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemTotal:"):
                mem_kb = int(line.split()[1])
    return {
        "nproc": subprocess.run(["nproc"], capture_output=True,
                                text=True).stdout.strip(),
        "cpu": cpu,
        "kernel": platform.release(),
        "memory": f"{mem_kb / 1024 / 1024:.1f} GiB",
    }


def file_system_of(path):
    try:
        out = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", path],
                             capture_output=True, text=True).stdout.strip()
    except OSError:
        out = ""
    return out or "unknown"


def tool_version(argv):
    try:
        out = subprocess.run(argv, capture_output=True, text=True)
        return (out.stdout or out.stderr).splitlines()[0].strip()
    except (OSError, IndexError):
        return "unknown"


def git_state(top):
    try:
        head = subprocess.run(["git", "-C", top, "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True).stdout.strip()
        return head or "unknown"
    except OSError:
        return "unknown"


SHEETS_BEGIN = "<!-- bench-sheets:begin -->"
SHEETS_END = "<!-- bench-sheets:end -->"


def replace_block(text, begin, end, block):
    """text with the part from begin to end replaced by block (which holds
    both markers), or block appended when the markers are missing."""
    if begin in text and end in text:
        head, rest = text.split(begin, 1)
        tail = rest.split(end, 1)[1].lstrip("\n")
        return head + block + ("\n" + tail if tail else "")
    return (text.rstrip("\n") + "\n\n" if text else "") + block


def has_sheet_commands(cli):
    out = subprocess.run([cli, "--help"], capture_output=True, text=True)
    return "folder-sheet" in out.stdout + out.stderr


class Office:
    """A headless office of the benchmark's own, listening on a pipe of its
    own, with its own profile; ended (its whole process group) at the end."""

    def __init__(self, work):
        self.pipe = f"velmora-bench-{os.getpid()}"
        profile = os.path.join(work, "office-profile")
        os.makedirs(profile)
        self.proc = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo",
             "--nodefault", "--nolockcheck",
             f"-env:UserInstallation=file://{profile}",
             f"--accept=pipe,name={self.pipe};urp;StarOffice.ComponentContext"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.socket = f"/tmp/OSL_PIPE_{os.getuid()}_{self.pipe}"
        deadline = time.monotonic() + 120
        while not os.path.exists(self.socket):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.end()
                raise RuntimeError("the office did not start listening")
            time.sleep(0.2)

    def end(self):
        import signal
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        except ProcessLookupError:
            pass
        if os.path.exists(self.socket):
            os.unlink(self.socket)


def sheet_figures(cli, trees_dir, work, runs):
    """The folder sheet of tree s and the tree sheets of tree a, each run
    attaching to one headless office that already listens on VELMORA_PIPE.
    Returns the lines of the sheets block."""
    lines = [SHEETS_BEGIN, ""]
    if not has_sheet_commands(cli) or shutil.which("soffice") is None:
        lines += ["Not measured: this velmora-cli has no sheet commands or "
                  "no office is installed.", "", SHEETS_END]
        return lines
    office = Office(work)
    try:
        env = dict(ENV, VELMORA_PIPE=office.pipe)
        rows = []
        # The office keeps every document made, and a document of 501
        # sheets slows the runs after it (35, 46, 60 s measured), so the tree
        # sheets run once, first; the folder sheet once untimed, then timed.
        for label, argv, untimed, n in [
                ("velmora-cli tree-sheets A (tree a, 10,000 files, 501 folders)",
                 [cli, "tree-sheets", os.path.join(trees_dir, "a")], 0, 1),
                ("velmora-cli folder-sheet S (one folder, 10,000 files)",
                 [cli, "folder-sheet", os.path.join(trees_dir, "s")], 1, runs)]:
            walls = []
            for k in range(untimed + n):
                # Never let a run find nothing on the pipe: velmora-cli would
                # then start an office of the user's own.
                if office.proc.poll() is not None:
                    raise RuntimeError("the benchmark's office ended")
                start = time.perf_counter()
                rc = subprocess.run(argv, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, env=env).returncode
                wall = time.perf_counter() - start
                if rc not in (0, 1):
                    raise RuntimeError(f"{' '.join(argv)} failed ({rc})")
                if k >= untimed:
                    walls.append(wall)
            rows.append((label, walls))
        lines.append(f"Measured {datetime.date.today().isoformat()} in the same "
                     "run, on one headless office started for the benchmark "
                     "(its own profile; VELMORA_PIPE names its pipe), which "
                     "each command attaches to: the tree sheets once, on the "
                     "fresh office (it keeps every document, and one of 501 "
                     "sheets slows what follows), then the folder sheet once "
                     "untimed and then timed. Wall seconds of the whole "
                     "velmora-cli process.")
        lines.append("")
        lines.append("| Command | Runs | Median s (min–max) |")
        lines.append("|---|---:|---:|")
        for label, walls in rows:
            lines.append(f"| `{label}` | {len(walls)} | "
                         f"{fmt_s(statistics.median(walls))} "
                         f"({fmt_s(min(walls))}–{fmt_s(max(walls))}) |")
        lines.append("")
        folder_median = statistics.median(rows[1][1])
        lines.append(f"Goal: the folder sheet of 10,000 files in at most 3 s: "
                     f"{fmt_s(folder_median)} s, "
                     f"{'met' if folder_median <= 3 else '**missed**'}.")
    finally:
        office.end()
    lines += ["", SHEETS_END]
    return lines


def fmt_s(seconds):
    return f"{seconds:.3f}"


def fmt_mib(kb):
    return f"{kb / 1024:.1f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--trees", required=True)
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--doc")
    ap.add_argument("--command", default="bash bench/run.sh")
    ap.add_argument("--build-type", default="RelWithDebInfo")
    ap.add_argument("--no-sheets", action="store_true",
                    help="leave out the sheets (they need an office)")
    args = ap.parse_args()
    if args.runs < 5:
        sys.exit("bench.py: at least five runs")
    cli = os.path.abspath(args.cli)
    trees_dir = os.path.abspath(args.trees)
    work = tempfile.mkdtemp(prefix="velmora-bench-")

    pairs = {}  # (tree, kind) -> (velmora, other)
    for t in ["b", "c", "d"]:
        tree = os.path.join(trees_dir, t)
        o = os.path.join(work, t)
        pairs[(t, "list")] = (
            Command(f"velmora-cli list ({t})",
                    [cli, "list", tree, "--pattern", "*.htm*", "--out",
                     o + "-list.txt"], o + "-list.txt", False),
            Command(f"find ({t})",
                    ["find", tree, "-type", "f", "-name", "*.htm*", "-printf",
                     "%h   %f\\n"], o + "-find.txt", True))
        pairs[(t, "page")] = (
            Command(f"velmora-cli tree-page ({t})",
                    [cli, "tree-page", tree, "--out", o + "-page.html"],
                    o + "-page.html", False),
            Command(f"tree -H ({t})",
                    ["tree", "-H", ".", "-f", "--noreport", tree],
                    o + "-tree.html", True))
    # Not a goal: the same walks with a pattern no name matches, so that
    # neither reads any file's facts nor writes a line. What the list costs
    # beyond this is the facts (one statx per listed file) and the output.
    tree = os.path.join(trees_dir, "d")
    pairs[("d", "walk")] = (
        Command("velmora-cli list, no match (d)",
                [cli, "list", tree, "--pattern", "*.none", "--out",
                 os.path.join(work, "d-none.txt")],
                os.path.join(work, "d-none.txt"), False),
        Command("find, no match (d)",
                ["find", tree, "-type", "f", "-name", "*.none", "-printf",
                 "%h   %f\\n"], os.path.join(work, "d-find-none.txt"), True))
    commands = [c for pair in pairs.values() for c in pair]

    for c in commands:  # warm the cache
        c.run_once()
    for r in range(args.runs):
        for pair in pairs.values():
            for c in pair:
                c.timed()
        print(f"bench.py: round {r + 1} of {args.runs} done", file=sys.stderr)
    for c in commands:
        c.measure_peak()

    folders_c = count_folders(os.path.join(trees_dir, "c"))
    opens_c = folder_opens(pairs[("c", "list")][0].argv)
    profiles = {t: syscall_profile(pairs[(t, "list")][0].argv)
                for t in ["b", "d"]}
    files = {t: sum(len(f) for _, _, f in os.walk(os.path.join(trees_dir, t)))
             for t in ["b", "c", "d"]}
    shutil.rmtree(work)

    m = machine()
    lines = []
    add = lines.append
    add(BEGIN)
    add("")
    add(f"Measured {datetime.date.today().isoformat()} with")
    add("")
    add(f"    {args.command}")
    add("")
    add(f"- Machine: {m['nproc']} CPUs ({m['cpu']}), {m['memory']}, "
        f"kernel {m['kernel']}; trees on {file_system_of(trees_dir)}.")
    add(f"- Velmora at commit {git_state(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))}, "
        f"build type {args.build_type}; {tool_version(['find', '--version'])}; "
        f"{tool_version(['tree', '--version']).split(' ©')[0]}.")
    add(f"- {args.runs} timed runs of each command after one untimed run, "
        "interleaved, warm cache, one thread, LC_ALL=C.UTF-8, every output "
        "written to a file. Times are wall seconds of the whole process "
        "(median; min and max in brackets); peak memory is "
        "`/usr/bin/time -f %M` of one more run.")
    add("")
    add("| Tree | Files | Command | Median s (min–max) | User s | Sys s "
        "| Peak MiB | Output MiB |")
    add("|---|---:|---|---:|---:|---:|---:|---:|")
    for (t, kind), pair in pairs.items():
        for c in pair:
            add(f"| {t} | {files[t]:,} | `{c.label.rsplit(' (', 1)[0]}` | "
                f"{fmt_s(c.median())} ({fmt_s(min(c.walls))}–"
                f"{fmt_s(max(c.walls))}) | "
                f"{fmt_s(statistics.median(c.user))} | "
                f"{fmt_s(statistics.median(c.sys))} | "
                f"{fmt_mib(c.peak_kb)} | {c.out_size / 1048576:.1f} |")
    add("")

    def ratio(t, kind):
        v, o = pairs[(t, kind)]
        return v.median() / o.median()

    def growth(kind):
        return pairs[("d", kind)][0].median() / pairs[("b", kind)][0].median()

    def mem_goal(t, kind):
        v = pairs[(t, kind)][0]
        limit_kb = 2 * v.out_size / 1024 + 16 * 1024
        return v.peak_kb, limit_kb

    goals = []

    def goal(text, measured, ok):
        goals.append((text, measured, ok))

    for t in ["b", "d"]:
        r = ratio(t, "list")
        goal(f"list of ({t}) at most 1.0 x find", f"{r:.2f} x", r <= 1.0)
    for t in ["b", "d"]:
        r = ratio(t, "page")
        goal(f"tree page of ({t}) at most 0.5 x tree -H", f"{r:.2f} x", r <= 0.5)
    r = ratio("c", "list")
    goal("list of the wide tree (c) at most 1.5 x find", f"{r:.2f} x", r <= 1.5)
    r = ratio("c", "page")
    goal("(c) tree page against tree -H (no goal; for reference)", f"{r:.2f} x",
         None)
    r = ratio("d", "walk")
    goal("(d) walk alone, a pattern that matches nothing, against find (no "
         "goal; for reference)", f"{r:.2f} x", None)
    if opens_c is not None:
        # One more open than folders: the batch program shows the starting
        # folder before the command's walk visits it.
        goal("(c): each folder read once per visit (folders opened by the "
             "list, strace; the start folder is also read once before the "
             "walk)", f"{opens_c:,} opens for {folders_c:,} folders",
             opens_c <= folders_c + 1)
    for kind, name in [("list", "list"), ("page", "tree page")]:
        g = growth(kind)
        goal(f"growth: {name} of (d) at most 3.5 x (b)", f"{g:.2f} x", g <= 3.5)
    for kind, name in [("list", "list of (d) with \"*.htm*\""),
                       ("page", "tree page of (d)")]:
        peak, limit = mem_goal("d", kind)
        goal(f"peak memory of the {name} at most 2 x output + 16 MiB",
             f"{fmt_mib(peak)} MiB (limit {fmt_mib(limit)} MiB)", peak <= limit)
    add("| Goal | Measured | Met |")
    add("|---|---:|---|")
    for text, measured, ok in goals:
        add(f"| {text} | {measured} | "
            f"{'—' if ok is None else ('yes' if ok else '**no**')} |")
    add("")
    add("System calls of one `velmora-cli list T --pattern '*.htm*'` run "
        "(`strace -c`), per file of the tree:")
    add("")
    for t in ["b", "d"]:
        rows = profiles[t]
        if not rows:
            continue
        total = sum(c for c, _ in rows)
        top = ", ".join(f"{name} {c / files[t]:.3f}" for c, name in rows[:6])
        add(f"- ({t}): {total / files[t]:.2f} calls per file in all; {top}.")
    add("")
    add(END)
    block = "\n".join(lines) + "\n"

    sheets_block = None
    if not args.no_sheets:
        sheet_work = tempfile.mkdtemp(prefix="velmora-bench-sheets-")
        try:
            sheets_block = "\n".join(
                sheet_figures(cli, trees_dir, sheet_work, args.runs)) + "\n"
        except RuntimeError as problem:
            sheets_block = "\n".join([SHEETS_BEGIN, "", f"Not measured: {problem}.",
                                      "", SHEETS_END]) + "\n"
        finally:
            shutil.rmtree(sheet_work, ignore_errors=True)

    if args.doc:
        text = open(args.doc).read() if os.path.exists(args.doc) else ""
        text = replace_block(text, BEGIN, END, block)
        if sheets_block is not None:
            text = replace_block(text, SHEETS_BEGIN, SHEETS_END, sheets_block)
        tmp = args.doc + ".tmp"
        with open(tmp, "w") as f:
            f.write(text)
        os.replace(tmp, args.doc)
    sys.stdout.write(block)
    if sheets_block is not None:
        sys.stdout.write(sheets_block)
    missed = [g for g in goals if g[2] is False]
    if missed:
        print(f"bench.py: {len(missed)} goal(s) missed", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
