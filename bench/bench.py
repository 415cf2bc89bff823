#!/usr/bin/env python3
"""Times velmora-cli against find, fdfind and tree on the benchmark trees and
writes the figures into docs/performance.md (each part between its own
markers; the rest of that file is left as it is).

    python3 bench/bench.py --cli PATH --trees DIR [--runs N] [--doc FILE]
                           [--only PART,...] [--ref OLD_CLI] [--slowfs PATH]
                           [--mount-dir DIR] [--command TEXT]

The parts (all by default; --only picks some):

  walk        warm cache: list and tree page of trees b, c, d against find,
              fdfind (tree d) and tree -H, the program at its default threads
  threads     --threads 1 against the reference binary (--ref), when given
  cold        list of tree d with the caches dropped before every run
  slowfs      list and tree page of tree b through bench/slowfs (a delay per
              lookup, getattr, open and folder read) against find and fdfind
  memory      peak memory of the list and the tree page of every tree
  durability  what flushing the outputs to disk costs: the big list and page
              written to ext4 against tmpfs, and against --ref when given
  sheets      the --xlsx sheet commands without an office running, and list
              with the office's UNO libraries out of reach
  live        sheets into a running office (a headless one of the
              benchmark's own, and bench/live_calc.sh when it exists)
  workbook    the --xlsx writer against its zip floor on tree b and on one
              folder of 10^6 files (bench/workbook_bench.py)
  floor       list and tree page of tree d and of flat folders against the
              machine's floor (bench/floor) at 1, 2, 4 and all cores, with
              and without --days, under taskset; start-up; the read-ahead's
              memory on tree w (bench/floor_bench.py)

Every timed command runs once untimed (to warm the cache) unless said
otherwise, then N times, the commands of a part interleaved; each run writes
its output into a file. The wall time of a run is measured around the whole
process; peak memory comes from /usr/bin/time -f %M. With fewer than 8 cores,
each ratio goal is multiplied by 8/cores, and the goal applied is printed
beside what was measured.
"""
import argparse
import atexit
import datetime
import filecmp
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from workbook_bench import part_workbook
import floor_bench

ENV = dict(os.environ, LC_ALL="C.UTF-8")
PARTS = ["walk", "threads", "cold", "slowfs", "memory", "durability",
         "sheets", "live", "workbook", "floor"]
SHEET_PARTS = {"sheets", "live", "workbook"}
BEGIN, END = "<!-- bench:begin -->", "<!-- bench:end -->"
SHEETS_BEGIN, SHEETS_END = "<!-- bench-sheets:begin -->", "<!-- bench-sheets:end -->"
MIB = 1048576


def fmt_s(seconds):
    return f"{seconds:.3f}"


def fmt_mib(kb):
    return f"{kb / 1024:.1f}"


class Failed(RuntimeError):
    pass


class Command:
    """One command line, its output file and the figures of its runs."""

    def __init__(self, label, argv, out_path, to_stdout, env=None):
        self.label = label
        self.argv = argv
        self.out_path = out_path
        self.to_stdout = to_stdout  # True: the output is standard output
        self.env = env or ENV
        self.walls = []
        self.user = []
        self.sys = []
        self.peak_kb = None
        self.out_size = None

    def _prepare(self):
        # Both kinds start from an empty output, made before the clock runs:
        # the shell-style redirection truncates the file, velmora-cli finds
        # none (it writes a new file and renames it into place, and replacing
        # an old one would free its blocks inside the timed run).
        if self.to_stdout:
            return open(self.out_path, "wb")
        if os.path.exists(self.out_path):
            os.unlink(self.out_path)
        return None

    def run_once(self):
        stdout = self._prepare()
        try:
            start = time.perf_counter()
            proc = subprocess.Popen(self.argv, stdout=stdout or subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, env=self.env)
            _, status, usage = os.wait4(proc.pid, 0)
            wall = time.perf_counter() - start
        finally:
            if stdout:
                stdout.close()
        rc = os.waitstatus_to_exitcode(status)
        if rc not in (0, 1):
            raise Failed(f"{' '.join(self.argv)} failed ({rc})")
        self.out_size = os.path.getsize(self.out_path)
        return wall, usage

    def timed(self):
        wall, usage = self.run_once()
        self.walls.append(wall)
        self.user.append(usage.ru_utime)
        self.sys.append(usage.ru_stime)

    def measure_peak(self):
        with tempfile.NamedTemporaryFile("r") as report:
            stdout = self._prepare()
            try:
                subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name]
                               + self.argv, stdout=stdout or subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=self.env)
            finally:
                if stdout:
                    stdout.close()
            self.peak_kb = int(report.read().split()[-1])
        self.out_size = os.path.getsize(self.out_path)

    def median(self):
        return statistics.median(self.walls)

    def spread(self):
        return (f"{fmt_s(self.median())} ({fmt_s(min(self.walls))}–"
                f"{fmt_s(max(self.walls))})")


def run_rounds(commands, runs, untimed=True, before_each=None, between=0.0,
               what="", alternate=False):
    """Runs every command once a round; with alternate, every other round
    in the reverse order (so that neither of a pair always goes first)."""
    if untimed:
        for c in commands:
            c.run_once()
            if between:
                time.sleep(between)
    for r in range(runs):
        for c in (commands[::-1] if alternate and r % 2 else commands):
            if before_each:
                before_each()
            c.timed()
            if between:
                time.sleep(between)
        print(f"bench.py: {what} round {r + 1} of {runs} done", file=sys.stderr)


class Goals:
    """The goals of one part: the goal as applied, what was measured, met."""

    def __init__(self):
        self.rows = []

    def add(self, text, measured, ok):
        self.rows.append((text, measured, ok))

    def ratio(self, text, value, limit):
        self.add(text if limit is None else f"{text} ≤ {limit:.3g} ×",
                 f"{value:.3f} ×",
                 None if limit is None else value <= limit)

    def lines(self):
        if not self.rows:
            return []
        out = ["| Goal (as applied here) | Measured | Met |", "|---|---:|---|"]
        for text, measured, ok in self.rows:
            met = "—" if ok is None else ("yes" if ok else "**no**")
            out.append(f"| {text} | {measured} | {met} |")
        return out + [""]


def command_table(rows):
    """rows: (tree, files, Command)."""
    out = ["| Tree | Files | Command | Median s (min–max) | User s | Sys s "
           "| Peak MiB | Output MiB |", "|---|---:|---|---:|---:|---:|---:|---:|"]
    for t, files, c in rows:
        peak = fmt_mib(c.peak_kb) if c.peak_kb is not None else "—"
        out.append(f"| {t} | {files:,} | `{c.label}` | {c.spread()} | "
                   f"{fmt_s(statistics.median(c.user))} | "
                   f"{fmt_s(statistics.median(c.sys))} | {peak} | "
                   f"{c.out_size / MIB:.1f} |")
    return out + [""]


def count_files(tree):
    return sum(len(f) for _, _, f in os.walk(tree))


def count_folders(tree):
    return sum(1 for _ in os.walk(tree))


def strace_count(argv, calls):
    """How many of the given system calls one run makes (all threads)."""
    if shutil.which("strace") is None:
        return None
    with tempfile.NamedTemporaryFile("r") as log:
        subprocess.run(["strace", "-f", "-qq", "-e", "trace=" + ",".join(calls),
                        "-o", log.name] + argv, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=ENV)
        return sum(1 for line in log if any(f" {c}(" in f" {line.split(None, 1)[-1]}"
                                            for c in calls))


def folder_opens(argv):
    """How often the command opens a folder to read it, from strace; None
    without it. Not counted: the output writer's opens on its way to the
    output file (O_PATH, which reads nothing) and of the output's own folder
    (".", relative to that path: a walk never opens "." of a folder)."""
    if shutil.which("strace") is None:
        return None
    with tempfile.NamedTemporaryFile("r") as log:
        subprocess.run(["strace", "-f", "-e", "trace=openat,open", "-o",
                        log.name] + argv, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=ENV)
        return sum(1 for line in log if "O_DIRECTORY" in line and
                   "O_PATH" not in line and ', ".",' not in line)


def syscall_profile(argv):
    """strace -c -f of one run: (calls, name) of the busiest system calls."""
    if shutil.which("strace") is None:
        return None
    with tempfile.NamedTemporaryFile("r") as log:
        subprocess.run(["strace", "-f", "-c", "-o", log.name] + argv,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=ENV)
        rows = []
        for line in log:
            parts = line.split()
            if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
                rows.append((int(parts[3]), parts[-1]))
        rows.sort(reverse=True)
        return rows


def cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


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
    return f"{cores()} CPUs ({cpu}), {mem_kb / MIB:.1f} GiB, kernel {platform.release()}"


def file_system_of(path):
    try:
        out = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", path],
                             capture_output=True, text=True).stdout.strip()
    except OSError:
        out = ""
    return out.splitlines()[0] if out else "unknown"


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
        dirty = subprocess.run(["git", "-C", top, "status", "--porcelain",
                                "--untracked-files=no"],
                               capture_output=True, text=True).stdout.strip()
        return (head or "unknown") + (" with local changes" if dirty else "")
    except OSError:
        return "unknown"


def takes_threads(cli, work):
    """Whether this velmora-cli knows --threads (exit status 2 and the option
    named in its message: it does not)."""
    empty = os.path.join(work, "threads-probe")
    os.makedirs(empty, exist_ok=True)
    out = subprocess.run([cli, "list", empty, "--threads", "1", "--out",
                          os.path.join(work, "threads-probe.txt")],
                         capture_output=True, text=True, env=ENV)
    return not (out.returncode == 2 and "--threads" in out.stderr)


def has_sheet_commands(cli):
    out = subprocess.run([cli, "--help"], capture_output=True, text=True)
    return "folder-sheet" in out.stdout + out.stderr


def marked(mark):
    """Processes whose environment holds VELMORA_BENCH_RUN=mark."""
    needle = f"VELMORA_BENCH_RUN={mark}".encode() + b"\0"
    pids = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/environ", "rb") as f:
                    if needle in f.read() + b"\0":
                        pids.append(int(name))
            except OSError:
                pass
    return pids


def end_marked(mark):
    """Ends what a run left behind (an office it started), TERM then KILL."""
    left = marked(mark)
    if not left:
        return
    print(f"bench.py: ending {len(left)} process(es) a run left behind",
          file=sys.stderr)
    # The profile folders of the offices among them, removed once they end.
    profiles = set()
    for pid in left:
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        for a in args:
            if a.startswith("-env:UserInstallation=file:///tmp/velmora-office-"):
                folder = a.split("file://", 1)[1][len("/tmp/"):].split("/", 1)[0]
                profiles.add(os.path.join("/tmp", folder))
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in left:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and marked(mark):
            time.sleep(0.2)
        left = marked(mark)
        if not left:
            break
    for folder in profiles:
        shutil.rmtree(folder, ignore_errors=True)


class Bench:
    def __init__(self, args):
        self.args = args
        self.cli = os.path.abspath(args.cli)
        self.ref = os.path.abspath(args.ref) if args.ref else None
        self.trees = os.path.abspath(args.trees)
        self.runs = args.runs
        self.n = cores()
        # With fewer than 8 cores every ratio goal is loosened by 8/n.
        self.scale = 8 / self.n if self.n < 8 else 1.0
        self.work = tempfile.mkdtemp(prefix="velmora-bench-")
        atexit.register(shutil.rmtree, self.work, True)
        self.threads = takes_threads(self.cli, self.work)
        # A reference that knows --threads runs its one-thread walk too.
        self.ref_threads = bool(self.ref) and takes_threads(self.ref, self.work)
        self.files = {}
        self.all_goals = []  # (part, text, measured, ok)
        self.stamp = (f"Measured {datetime.date.today().isoformat()} at commit "
                      f"{git_state(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))}"
                      f" with `{args.command}`.")

    def tree(self, t):
        return os.path.join(self.trees, t)

    def file_count(self, t):
        if t not in self.files:
            self.files[t] = count_files(self.tree(t))
        return self.files[t]

    def out(self, name):
        return os.path.join(self.work, name)

    def goal(self, limit):
        return limit * self.scale

    # Commands, by kind.
    def v_list(self, t, root=None, extra=(), cli=None, label=None, name=None):
        cli = cli or self.cli
        o = self.out(name or f"{t}-list.txt")
        return Command(label or "velmora-cli list",
                       [cli, "list", root or self.tree(t), "--pattern", "*.htm*",
                        "--out", o] + list(extra), o, False)

    def v_page(self, t, root=None, extra=(), cli=None, label=None, name=None):
        cli = cli or self.cli
        o = self.out(name or f"{t}-page.html")
        return Command(label or "velmora-cli tree-page",
                       [cli, "tree-page", root or self.tree(t), "--out", o]
                       + list(extra), o, False)

    def find(self, t, root=None, name=None):
        return Command("find -printf",
                       ["find", root or self.tree(t), "-type", "f", "-name",
                        "*.htm*", "-printf", "%h   %f\\n"],
                       self.out(name or f"{t}-find.txt"), True)

    def fdfind(self, t, root=None, name=None):
        # Its default parallel walk; -u: hidden files too, as the list has.
        return Command("fdfind",
                       ["fdfind", "-u", "-t", "f", "-i", "-g", "*.htm*",
                        root or self.tree(t)],
                       self.out(name or f"{t}-fd.txt"), True)

    def tree_html(self, t):
        return Command("tree -H", ["tree", "-H", ".", "-f", "--noreport",
                                   self.tree(t)], self.out(f"{t}-tree.html"), True)

    # The parts. Each returns the lines of its block.
    def part_walk(self, g):
        rows = {}
        for t in ["b", "c", "d"]:
            rows[(t, "list")] = self.v_list(t)
            rows[(t, "find")] = self.find(t)
            rows[(t, "page")] = self.v_page(t)
            rows[(t, "tree")] = self.tree_html(t)
        have_fd = shutil.which("fdfind") is not None
        if have_fd:
            rows[("d", "fd")] = self.fdfind("d")
        # Not a goal: the walks alone (a pattern no name matches: no facts
        # read, no line written).
        none = self.v_list("d", name="d-none.txt")
        none.argv[none.argv.index("*.htm*")] = "*.none"
        none.label = "velmora-cli list, no match"
        rows[("d", "none")] = none
        fnone = self.find("d", name="d-find-none.txt")
        fnone.argv[fnone.argv.index("*.htm*")] = "*.none"
        fnone.label = "find, no match"
        rows[("d", "fnone")] = fnone
        commands = list(rows.values())
        run_rounds(commands, self.runs, what="walk")
        for c in commands:
            c.measure_peak()
        m = {k: c.median() for k, c in rows.items()}

        threads = "all cores (the default)" if self.threads else \
            "one thread (this build has no --threads)"
        lines = [f"Warm cache, velmora-cli at {threads}; {self.runs} timed runs "
                 "after one untimed run, interleaved.", ""]
        lines += command_table([(t, self.file_count(t), rows[(t, k)])
                                for (t, k) in rows])
        g.ratio("list of d, warm, all cores: velmora / find -printf",
                m[("d", "list")] / m[("d", "find")], self.goal(0.2))
        if have_fd:
            g.ratio("list of d, warm, all cores: velmora / fdfind",
                    m[("d", "list")] / m[("d", "fd")], self.goal(0.3))
        else:
            g.add("list of d against fdfind", "fdfind not installed", None)
        g.ratio("tree page of d, warm: velmora / tree -H",
                m[("d", "page")] / m[("d", "tree")], self.goal(0.05))
        # The one-thread walk's goals, still to be held.
        for t in ["b", "d"]:
            g.ratio(f"list of {t}: velmora / find (one-thread goal)",
                    m[(t, "list")] / m[(t, "find")], self.goal(1.0))
            g.ratio(f"tree page of {t}: velmora / tree -H (one-thread goal)",
                    m[(t, "page")] / m[(t, "tree")], self.goal(0.5))
        g.ratio("list of the wide tree c: velmora / find",
                m[("c", "list")] / m[("c", "find")], self.goal(1.5))
        g.ratio("walk alone of d (no match): velmora / find, for reference",
                m[("d", "none")] / m[("d", "fnone")], None)
        folders_c = count_folders(self.tree("c"))
        opens_c = folder_opens(rows[("c", "list")].argv)
        if opens_c is not None:
            # One more open than folders: the batch program shows the
            # starting folder before the command's walk visits it.
            g.add("c: each folder opened once (strace; the start folder once "
                  "more before the walk, the output's folder not counted)",
                  f"{opens_c:,} opens for {folders_c:,} folders",
                  opens_c <= folders_c + 1)
        for kind, name in [("list", "list"), ("page", "tree page")]:
            growth = m[("d", kind)] / m[("b", kind)]
            g.add(f"growth: {name} of d ≤ 3.5 × b", f"{growth:.2f} ×",
                  growth <= 3.5)
        lines += ["System calls of one `velmora-cli list T --pattern '*.htm*'` "
                  "run (`strace -f -c`, all threads), per file of the tree:", ""]
        for t in ["b", "d"]:
            prof = syscall_profile(rows[(t, "list")].argv)
            if prof:
                total = sum(c for c, _ in prof)
                top = ", ".join(f"{name} {c / self.file_count(t):.3f}"
                                for c, name in prof[:6])
                lines.append(f"- {t}: {total / self.file_count(t):.2f} calls per "
                             f"file in all; {top}.")
        return lines + [""]

    def part_threads(self, g):
        if not self.threads and not self.ref:
            g.add("`--threads 1` within 5 % of the one-thread walk",
                  "not available (no --threads in this build, no VELMORA_REF)",
                  None)
            return ["`--threads 1`: not available in this build, and no "
                    "reference binary given (VELMORA_REF).", ""]
        rows = []
        one = ["--threads", "1"] if self.threads else []
        label_one = "velmora-cli --threads 1" if self.threads else \
            "velmora-cli (no --threads: one thread)"
        for kind, make in [("list", self.v_list), ("page", self.v_page)]:
            mine = make("d", extra=one, name=f"d-{kind}-t1",
                        label=f"{label_one} {'list' if kind == 'list' else 'tree-page'}")
            rows.append((kind, "mine", mine))
            if self.ref:
                rows.append((kind, "ref", make(
                    "d", cli=self.ref, name=f"d-{kind}-ref",
                    extra=["--threads", "1"] if self.ref_threads else [],
                    label=f"reference {'--threads 1 ' if self.ref_threads else ''}"
                          f"{'list' if kind == 'list' else 'tree-page'}")))
            if self.threads:
                rows.append((kind, "all", make(
                    "d", name=f"d-{kind}-all",
                    label=f"velmora-cli {'list' if kind == 'list' else 'tree-page'}, all cores")))
        commands = [c for _, _, c in rows]
        # Twice the runs, pairs alternating: 5 % is within the spread of
        # single runs on a busy machine, so each goal is judged on the median
        # of the ratios of the two commands' runs in the same round.
        runs = 2 * self.runs
        run_rounds(commands, runs, what="threads", alternate=True)
        lines = ["Tree d, warm cache, " + (f"reference binary {self.ref}" +
                                           (" (its --threads 1)" if self.ref_threads else "")
                                           if self.ref
                                           else "no reference binary (VELMORA_REF)")
                 + f"; {runs} timed runs after one untimed run, interleaved, "
                 "every other round in reverse order; a ratio is the median of "
                 "the ratios of runs in the same round.", ""]
        lines += command_table([("d", self.file_count("d"), c) for c in commands])
        by = {(k, w): c for k, w, c in rows}

        def paired(a, b):
            return statistics.median(x / y for x, y in zip(a.walls, b.walls))
        for kind, name in [("list", "list"), ("page", "tree page")]:
            mine = by[(kind, "mine")]
            if self.ref:
                r = paired(mine, by[(kind, "ref")])
                g.add(f"{name} of d: {label_one} within 5 % of the reference "
                      "(≤ 1.05 ×)", f"{r:.3f} ×", r <= 1.05)
                same = filecmp.cmp(mine.out_path, by[(kind, "ref")].out_path,
                                   shallow=False)
                g.add(f"{name} of d: same bytes as the reference",
                      "yes" if same else "no", same)
            else:
                g.add(f"{name} of d: {label_one} within 5 % of the one-thread "
                      "walk", f"{fmt_s(mine.median())} s, no reference to "
                      "compare (set VELMORA_REF)", None)
            if self.threads:
                same = filecmp.cmp(mine.out_path, by[(kind, "all")].out_path,
                                   shallow=False)
                g.add(f"{name} of d: --threads 1 and all cores write the same "
                      "bytes", "yes" if same else "no", same)
        return lines

    def drop_caches(self):
        os.sync()
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")

    def part_cold(self, g):
        try:
            self.drop_caches()
            can_drop = None
        except OSError as problem:
            can_drop = f"{problem.strerror} ({problem.filename})"
        rows = [self.v_list("d"), self.find("d")]
        have_fd = shutil.which("fdfind") is not None
        if have_fd:
            rows.append(self.fdfind("d"))
        runs = self.args.cold_runs
        if can_drop is None:
            run_rounds(rows, runs, untimed=False, before_each=self.drop_caches,
                       what="cold")
            lines = ["Tree d, the page cache, dentries and inodes dropped "
                     "(`sync; echo 3 > /proc/sys/vm/drop_caches`) before every "
                     f"run; {runs} runs, interleaved. The first run of "
                     "velmora-cli also reads the program and its libraries "
                     "from disk, as find's and fdfind's do.", ""]
        else:
            run_rounds(rows, runs, what="cold (caches not dropped)")
            lines = [f"**The caches could not be dropped here: {can_drop}.** "
                     "The figures below are warm runs and judge no goal.", ""]
        lines += command_table([("d", self.file_count("d"), c) for c in rows])
        judged = can_drop is None
        r = rows[0].median() / rows[1].median()
        g.add(f"list of d, cold: velmora / find ≤ {self.goal(0.5):.3g} ×",
              f"{r:.3f} ×", (r <= self.goal(0.5)) if judged else None)
        if have_fd:
            r = rows[0].median() / rows[2].median()
            g.add(f"list of d, cold: velmora / fdfind ≤ {self.goal(1.0):.3g} ×",
                  f"{r:.3f} ×", (r <= self.goal(1.0)) if judged else None)
        return lines

    def part_slowfs(self, g):
        slowfs = self.args.slowfs
        delay = self.args.slow_delay_us
        if not slowfs or not os.access(slowfs, os.X_OK):
            g.add("list and tree page of b through slowfs", "not available "
                  "(slowfs not built: libfuse3-dev missing?)", None)
            return ["Not measured: bench/slowfs is not built.", ""]
        if shutil.which("fusermount3") is None:
            g.add("list and tree page of b through slowfs",
                  "not available (fusermount3 missing)", None)
            return ["Not measured: fusermount3 (Debian's fuse3) is missing.", ""]
        mnt = self.args.mount_dir or tempfile.mkdtemp(prefix="velmora-slowfs-")
        cache_s = 1.0
        mounted = subprocess.run([slowfs, self.tree("b"), mnt, "--delay-us",
                                  str(delay), "--cache-s", str(cache_s)],
                                 capture_output=True, text=True)
        if mounted.returncode != 0 or not os.path.ismount(mnt):
            raise Failed(f"slowfs did not mount: {mounted.stderr.strip()}")

        def unmount():
            if os.path.ismount(mnt):
                if subprocess.run(["fusermount3", "-u", mnt],
                                  stderr=subprocess.DEVNULL).returncode != 0:
                    subprocess.run(["fusermount3", "-uz", mnt],
                                   stderr=subprocess.DEVNULL)
        atexit.register(unmount)
        try:
            rows = [self.v_list("b", root=mnt, name="slow-list.txt"),
                    self.v_page("b", root=mnt, name="slow-page.html"),
                    self.find("b", root=mnt, name="slow-find.txt")]
            if shutil.which("fdfind"):
                rows.append(self.fdfind("b", root=mnt, name="slow-fd.txt"))
            # One untimed round: the first command after mounting would
            # also pay for the kernel making an inode of every file, which
            # the others then find made. Between runs the kernel's trust in
            # what slowfs told it runs out, so every run asks again; every
            # other round runs in the reverse order.
            runs = self.args.slow_runs
            run_rounds(rows, runs, untimed=True, between=cache_s + 0.2,
                       what="slowfs", alternate=True)
        finally:
            unmount()
        lines = [f"Tree b through bench/slowfs ({self.file_count('b'):,} files, "
                 f"{delay / 1000:g} ms per lookup, getattr, open and folder "
                 f"read; the kernel trusts an answer for {cache_s:g} s and the "
                 f"runs are {cache_s + 0.2:g} s apart); {runs} runs after one "
                 "untimed run, interleaved, every other round in reverse "
                 "order.", ""]
        lines += command_table([("b", self.file_count("b"), c) for c in rows])
        for c, name in [(rows[0], "list"), (rows[1], "tree page")]:
            r = c.median() / rows[2].median()
            g.ratio(f"{name} of b through slowfs at {delay / 1000:g} ms: "
                    "velmora / find on the same mount", r, self.goal(0.15))
        if len(rows) > 3:
            g.ratio("list of b through slowfs: velmora / fdfind on the same "
                    "mount, for reference", rows[0].median() / rows[3].median(),
                    None)
        return lines

    def part_memory(self, g):
        lines = ["Peak memory (`/usr/bin/time -f %M`, one run each, warm) of "
                 "the list (pattern `*.htm*`) and the tree page of every tree.",
                 "", "| Tree | Command | Peak MiB | Output MiB | Limit MiB |",
                 "|---|---|---:|---:|---:|"]
        for t in ["a", "b", "c", "d", "s"]:
            for c in [self.v_list(t), self.v_page(t)]:
                c.run_once()
                c.measure_peak()
                limit = 2 * c.out_size / 1024 + 32 * 1024
                lines.append(f"| {t} | `{c.label}` | {fmt_mib(c.peak_kb)} | "
                             f"{c.out_size / MIB:.1f} | {fmt_mib(limit)} |")
                g.add(f"peak memory of the {c.label.split()[-1]} of {t} ≤ 2 × "
                      "output + 32 MiB",
                      f"{fmt_mib(c.peak_kb)} MiB (limit {fmt_mib(limit)})",
                      c.peak_kb <= limit)
        return lines + [""]

    def tmpfs_dir(self):
        """A folder on tmpfs (where fsync has nothing to do): /dev/shm when it
        is one, else a tmpfs of the benchmark's own."""
        if file_system_of("/dev/shm") == "tmpfs":
            d = tempfile.mkdtemp(prefix="velmora-bench-", dir="/dev/shm")
            atexit.register(shutil.rmtree, d, True)
            return d
        d = tempfile.mkdtemp(prefix="velmora-bench-tmpfs-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1g", "tmpfs", d],
                       check=True)
        atexit.register(lambda: (subprocess.run(["umount", d]), os.rmdir(d)))
        return d

    def part_durability(self, g):
        ext = self.work
        tmpfs = self.tmpfs_dir()
        rows = []
        for kind, make in [("list", self.v_list), ("page", self.v_page)]:
            suffix = "txt" if kind == "list" else "html"
            disk = make("d", name=f"dur-{kind}.{suffix}")
            disk.label += f" to {file_system_of(ext)}"
            mem = make("d")
            mem.argv[-1] = mem.out_path = os.path.join(tmpfs, f"dur-{kind}.{suffix}")
            mem.label += " to tmpfs"
            rows += [(kind, "disk", disk), (kind, "tmpfs", mem)]
            if self.ref:
                ref = make("d", cli=self.ref, name=f"dur-ref-{kind}.{suffix}")
                ref.label = "reference " + ref.label.split()[-1] + \
                    f" to {file_system_of(ext)}"
                rows.append((kind, "ref", ref))
        commands = [c for _, _, c in rows]
        run_rounds(commands, self.runs, what="durability")
        by = {(k, w): c for k, w, c in rows}
        syncs = strace_count(by[("page", "disk")].argv,
                             ["fsync", "fdatasync", "syncfs", "sync_file_range"])
        lines = ["What making the big outputs durable costs: tree d's list "
                 "and tree page written to the trees' disk "
                 f"({file_system_of(ext)}, where a flush waits for the device) "
                 "and to tmpfs (where it has nothing to do)"
                 + (", and the reference binary to the same disk" if self.ref else "")
                 + f"; {self.runs} timed runs after one untimed run, interleaved. "
                 "velmora-cli has no switch to leave the flush out, so the "
                 "difference between the two file systems is its upper bound "
                 "(it also holds the file systems' other differences).", ""]
        if syncs is not None:
            lines += [f"One tree page run makes {syncs} flush call(s) "
                      "(fsync, fdatasync, syncfs, sync_file_range; strace).", ""]
        lines += command_table([("d", self.file_count("d"), c) for c in commands])
        for kind, name in [("list", "list"), ("page", "tree page")]:
            d, m = by[(kind, "disk")], by[(kind, "tmpfs")]
            g.add(f"{name} of d: disk against tmpfs (cost of the flush, at most)",
                  f"{fmt_s(d.median() - m.median())} s "
                  f"({d.median() / m.median():.2f} ×)", None)
            if self.ref:
                r = by[(kind, "ref")]
                g.add(f"{name} of d: velmora-cli against the reference, same disk",
                      f"{fmt_s(d.median() - r.median())} s "
                      f"({d.median() / r.median():.2f} ×)", None)
        return lines

    def part_floor(self, g):
        return floor_bench.part_floor(self, g, sys.modules[__name__])

    # Sheets.
    def timed_once(self, argv, timeout, env=None, stdout_path=None):
        """(wall s, exit status or None when stopped at the timeout, peak KiB).
        A run stopped at the timeout is ended with everything it started,
        also an office that left its process group: each run carries a mark
        of its own in its environment, which its descendants inherit."""
        mark = f"{os.getpid()}-{time.monotonic_ns()}"
        env = dict(env or ENV, VELMORA_BENCH_RUN=mark)
        with tempfile.NamedTemporaryFile("r") as report:
            stdout = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
            start = time.perf_counter()
            proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o",
                                     report.name] + argv, stdout=stdout,
                                    stderr=subprocess.DEVNULL, env=env,
                                    start_new_session=True)
            try:
                rc = proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGTERM)
                try:
                    proc.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()
                rc = None
            wall = time.perf_counter() - start
            end_marked(mark)
            if stdout_path:
                stdout.close()
            text = report.read().split()
            peak = int(text[-1]) if rc is not None and text and text[-1].isdigit() else None
            return wall, rc, peak

    def part_sheets(self, g):
        if not has_sheet_commands(self.cli):
            g.add("sheet commands", "not available in this build", None)
            return ["Not measured: this velmora-cli has no sheet commands.", ""]
        offices = subprocess.run(["pgrep", "-x", "soffice.bin"],
                                 capture_output=True, text=True).stdout.split()
        lines = []
        if offices:
            lines += ["**An office was running during these runs** "
                      f"(process {', '.join(offices)}); the goals want none.", ""]
        lines += ["Every `--xlsx` command once; when that took at most ten times "
                  "its goal, as many more times as the other parts run "
                  f"({self.runs}), the median taken. A run stopped after "
                  f"{self.args.sheet_timeout:g} s counts as missed. Peak memory is "
                  "that of the velmora-cli process (`/usr/bin/time -f %M`).", "",
                  "| Command | Runs | Median s (min–max) | Peak MiB | Goal |",
                  "|---|---:|---:|---:|---|"]
        jobs = [("tree-sheets", "a", 0.5, 64), ("tree-sheets", "b", 3.0, None),
                ("folder-sheet", "s", 0.3, None)]
        for command, t, limit_s, limit_mib in jobs:
            xlsx = self.out(f"{t}-{command}.xlsx")
            argv = [self.cli, command, self.tree(t), "--xlsx", xlsx]
            walls, peaks, stopped = [], [], False
            for k in range(self.runs):
                if os.path.exists(xlsx):
                    os.unlink(xlsx)
                wall, rc, peak = self.timed_once(argv, self.args.sheet_timeout)
                if rc is None:
                    stopped = True
                    break
                if rc not in (0, 1):
                    raise Failed(f"{' '.join(argv)} failed ({rc})")
                walls.append(wall)
                peaks.append(peak)
                if wall > 10 * limit_s:
                    break
            label = f"velmora-cli {command} {t.upper()} --xlsx FILE (tree {t})"
            goal_text = f"≤ {limit_s:g} s" + (f", ≤ {limit_mib} MiB" if limit_mib else "")
            if stopped and not walls:
                lines.append(f"| `{label}` | 0 | stopped after "
                             f"{self.args.sheet_timeout:g} s | — | {goal_text} |")
                g.add(f"{command} of {t} with --xlsx, no office running "
                      f"{goal_text}", f"> {self.args.sheet_timeout:g} s "
                      "(stopped)", False)
                continue
            med = statistics.median(walls)
            peak = max(p for p in peaks if p is not None) if any(peaks) else None
            lines.append(f"| `{label}` | {len(walls)} | {fmt_s(med)} "
                         f"({fmt_s(min(walls))}–{fmt_s(max(walls))}) | "
                         f"{fmt_mib(peak) if peak else '—'} | {goal_text} |")
            ok = med <= limit_s
            measured = f"{fmt_s(med)} s"
            if limit_mib:
                measured += f", {fmt_mib(peak) if peak else '?'} MiB"
                ok = ok and peak is not None and peak <= limit_mib * 1024
            g.add(f"{command} of {t} with --xlsx, no office running {goal_text}",
                  measured, ok)
        lines.append("")
        # The batch program with the office's UNO libraries out of reach.
        program = "/usr/lib/libreoffice/program"
        plain = self.out("uno-plain.txt")
        hidden = self.out("uno-hidden.txt")
        subprocess.run([self.cli, "list", self.tree("a"), "--out", plain],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=ENV)
        if shutil.which("unshare") and os.path.isdir(program):
            res = subprocess.run(
                ["unshare", "-m", "--propagation", "private", "sh", "-c",
                 f"mount -t tmpfs -o size=1m tmpfs {program} && exec \"$0\" \"$@\"",
                 self.cli, "list", self.tree("a"), "--out", hidden],
                capture_output=True, text=True, env=ENV)
            works = (res.returncode in (0, 1) and os.path.exists(hidden)
                     and filecmp.cmp(plain, hidden, shallow=False))
            why = "" if works else \
                f" (exit {res.returncode}: {res.stderr.strip().splitlines()[0][:120] if res.stderr.strip() else 'no message'})"
            lines += ["`velmora-cli list` of tree a in a mount name space with "
                      f"an empty tmpfs over {program}: "
                      + ("works, the same list as with the libraries." if works
                         else f"does not work{why}."), ""]
            g.add("velmora-cli list with the UNO libraries out of reach works",
                  ("yes" if works else "no") + why.replace("|", "\\|"), works)
        else:
            g.add("velmora-cli list with the UNO libraries out of reach works",
                  "not measured (no unshare or no LibreOffice program folder)",
                  None)
        return lines

    def part_live(self, g):
        lines = []
        hook = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            "live_calc.sh")
        # The hook for the live Calc under Xvfb: bench/live_calc.sh, run with
        # VELMORA_CLI, VELMORA_TREES, VELMORA_RUNS and VELMORA_WORK set; it
        # prints Markdown lines for this block, and lines of the form
        # "GOAL|text|measured|yes/no/-" become rows of the goal table.
        if os.path.exists(hook):
            res = subprocess.run(["bash", hook], capture_output=True, text=True,
                                 env=dict(ENV, VELMORA_CLI=self.cli,
                                          VELMORA_TREES=self.trees,
                                          VELMORA_RUNS=str(self.runs),
                                          VELMORA_WORK=self.work))
            for line in res.stdout.splitlines():
                if line.startswith("GOAL|"):
                    _, text, measured, ok = (line.split("|") + ["-"] * 4)[:4]
                    g.add(text, measured, {"yes": True, "no": False}.get(ok.strip()))
                else:
                    lines.append(line)
            if res.returncode != 0:
                lines += ["", f"bench/live_calc.sh failed ({res.returncode}): "
                          f"{res.stderr.strip()[-300:]}"]
            lines.append("")
        else:
            g.add("tree-sheets of a into a running visible Calc (under Xvfb) "
                  "≤ 10 s, round trips per sheet ≤ 10",
                  "not measured (no bench/live_calc.sh yet)", None)
        lines += live_office_figures(self.cli, self.trees, self.runs, g)
        return lines


Bench.part_workbook = part_workbook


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
                raise Failed("the office did not start listening")
            time.sleep(0.2)

    def end(self):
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


def live_office_figures(cli, trees_dir, runs, g):
    """The folder sheet of tree s and the tree sheets of tree a, each run
    attaching to one headless office that already listens on VELMORA_PIPE."""
    if not has_sheet_commands(cli) or shutil.which("soffice") is None:
        return ["Headless office: not measured (no sheet commands or no "
                "office installed).", ""]
    work = tempfile.mkdtemp(prefix="velmora-bench-office-")
    try:
        office = Office(work)
        try:
            env = dict(ENV, VELMORA_PIPE=office.pipe)
            rows = []
            # The office keeps every document made, and a document of 501
            # sheets slows the runs after it, so the tree sheets run once,
            # first; the folder sheet once untimed, then timed.
            for label, argv, untimed, n in [
                    ("velmora-cli tree-sheets A (tree a, 10,000 files, 501 folders)",
                     [cli, "tree-sheets", os.path.join(trees_dir, "a")], 0, 1),
                    ("velmora-cli folder-sheet S (one folder, 10,000 files)",
                     [cli, "folder-sheet", os.path.join(trees_dir, "s")], 1, runs)]:
                walls = []
                for k in range(untimed + n):
                    # Never let a run find nothing on the pipe: velmora-cli
                    # would then start an office of the user's own.
                    if office.proc.poll() is not None:
                        raise Failed("the benchmark's office ended")
                    start = time.perf_counter()
                    rc = subprocess.run(argv, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL,
                                        env=env).returncode
                    wall = time.perf_counter() - start
                    if rc not in (0, 1):
                        raise Failed(f"{' '.join(argv)} failed ({rc})")
                    if k >= untimed:
                        walls.append(wall)
                rows.append((label, walls))
        finally:
            office.end()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    lines = ["Into one headless office started for the benchmark (its own "
             "profile; VELMORA_PIPE names its pipe), which each command "
             "attaches to: the tree sheets once, on the fresh office (it keeps "
             "every document, and one of 501 sheets slows what follows), then "
             "the folder sheet once untimed and then timed. Wall seconds of "
             "the whole velmora-cli process.", "",
             "| Command | Runs | Median s (min–max) |", "|---|---:|---:|"]
    for label, walls in rows:
        lines.append(f"| `{label}` | {len(walls)} | "
                     f"{fmt_s(statistics.median(walls))} "
                     f"({fmt_s(min(walls))}–{fmt_s(max(walls))}) |")
    g.add("tree-sheets of a into a headless office, for reference",
          f"{fmt_s(rows[0][1][0])} s", None)
    folder = statistics.median(rows[1][1])
    g.add("folder sheet of 10,000 files into a headless office ≤ 3 s",
          f"{fmt_s(folder)} s", folder <= 3)
    return lines + [""]


TITLES = {
    "walk": "Warm walks: list and tree page against find, fdfind and tree -H",
    "threads": "One thread: --threads 1 against the one-thread walk",
    "cold": "Cold cache: list of tree d",
    "slowfs": "A slow share: tree b through bench/slowfs",
    "memory": "Peak memory on every tree",
    "durability": "Durability: what flushing the outputs costs",
    "sheets": "Workbooks with --xlsx, and the batch program without UNO",
    "live": "Sheets into a running office",
    "workbook": "The workbook writer against its zip floor",
    "floor": "Against the machine's floor, from one core to all",
}


def markers(part):
    return f"<!-- bench:{part}:begin -->", f"<!-- bench:{part}:end -->"


def put_block(text, begin, end, block, container):
    """text with the part from begin to end replaced by block (which holds
    both markers); a missing block goes at the end of its container (given as
    its two markers), a missing container at the end of the text."""
    if begin in text and end in text:
        head, rest = text.split(begin, 1)
        return head + block + rest.split(end, 1)[1]
    c_begin, c_end = container
    if c_begin in text and c_end in text:
        head, rest = text.split(c_begin, 1)
        inner, tail = rest.split(c_end, 1)
        if "<!-- bench:" not in inner.replace(c_begin, ""):
            inner = "\n\n"  # figures of the older layout: replaced whole
        return head + c_begin + inner.rstrip("\n") + "\n\n" + block + "\n" + c_end + tail
    return (text.rstrip("\n") + "\n\n" if text else "") + \
        f"{c_begin}\n\n{block}\n{c_end}\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--trees", required=True)
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--cold-runs", type=int, default=5)
    ap.add_argument("--slow-runs", type=int, default=3)
    ap.add_argument("--slow-delay-us", type=float, default=200)
    ap.add_argument("--sheet-timeout", type=float, default=150)
    ap.add_argument("--doc")
    ap.add_argument("--only", help="comma-separated parts: " + ",".join(PARTS))
    ap.add_argument("--ref", help="a reference velmora-cli (the one-thread walk)")
    ap.add_argument("--slowfs", help="the slowfs program")
    ap.add_argument("--floor", help="the bench/floor program")
    ap.add_argument("--mount-dir", help="an empty folder to mount slowfs on")
    ap.add_argument("--command", default="bash bench/run.sh")
    ap.add_argument("--build-type", default="RelWithDebInfo")
    ap.add_argument("--no-sheets", action="store_true",
                    help="leave out the sheet parts")
    args = ap.parse_args()
    if args.runs < 5:
        sys.exit("bench.py: at least five runs")
    parts = args.only.split(",") if args.only else list(PARTS)
    unknown = [p for p in parts if p not in PARTS]
    if unknown:
        sys.exit(f"bench.py: unknown part {', '.join(unknown)} (parts: "
                 f"{', '.join(PARTS)})")
    if args.no_sheets:
        parts = [p for p in parts if p not in SHEET_PARTS]
    # A signal ends the run through the exit handlers (unmount, clean up).
    for s in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, lambda n, _: sys.exit(128 + n))

    bench = Bench(args)
    header = [markers("machine")[0], "",
              f"- Machine: {machine()}; trees on {file_system_of(bench.trees)}, "
              f"outputs written to {file_system_of(bench.work)}.",
              f"- Build type {args.build_type}; {tool_version(['find', '--version'])}; "
              f"{tool_version(['fdfind', '--version'])}; "
              f"{tool_version(['tree', '--version']).split(' ©')[0]}.",
              "- LC_ALL=C.UTF-8; times are wall seconds of the whole process "
              "(median; min and max in brackets).",
              f"- Ratio goals are as written for 8 or more cores"
              + ("." if bench.scale == 1 else
                 f", here multiplied by 8/{bench.n} = {bench.scale:.2f}."),
              f"- velmora-cli --threads: "
              + ("available." if bench.threads else "not available in this build."),
              "", markers("machine")[1]]
    blocks = {}
    for part in parts:
        g = Goals()
        print(f"bench.py: {part}", file=sys.stderr)
        try:
            body = getattr(bench, f"part_{part}")(g)
        except Failed as problem:
            body = [f"Not measured: {problem}.", ""]
        begin, end = markers(part)
        lines = [begin, "", f"### {TITLES[part]}", "", bench.stamp, ""] + body
        lines += g.lines() + [end]
        blocks[part] = "\n".join(lines) + "\n"
        bench.all_goals += [(part,) + row for row in g.rows]
        sys.stdout.write(blocks[part] + "\n")

    if args.doc:
        text = open(args.doc).read() if os.path.exists(args.doc) else ""
        text = put_block(text, *markers("machine"), "\n".join(header) + "\n",
                         (BEGIN, END))
        for part in PARTS:
            if part in blocks:
                container = (SHEETS_BEGIN, SHEETS_END) if part in SHEET_PARTS \
                    else (BEGIN, END)
                text = put_block(text, *markers(part), blocks[part], container)
        tmp = args.doc + ".tmp"
        with open(tmp, "w") as f:
            f.write(text)
        os.replace(tmp, args.doc)

    print("\nGoals of this run:\n")
    print("| Part | Goal (as applied here) | Measured | Met |")
    print("|---|---|---:|---|")
    for part, text, measured, ok in bench.all_goals:
        met = "—" if ok is None else ("yes" if ok else "**no**")
        print(f"| {part} | {text} | {measured} | {met} |")
    missed = [r for r in bench.all_goals if r[3] is False]
    if missed:
        print(f"bench.py: {len(missed)} goal(s) missed", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
