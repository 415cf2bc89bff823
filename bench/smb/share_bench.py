#!/usr/bin/env python3
"""Lists trees a and b on an SMB share behind a real network delay.

    sudo python3 bench/smb/share_bench.py --cli build-bench/cli/velmora-cli \\
        [--trees bench/trees] [--runs N] [--doc docs/performance.md] \\
        [--trees-only a] [--round-trips 1 10] [--gvfs-limit SECONDS] [--no-gvfs]

The Samba server runs in a network namespace of its own, joined to the host
through two vde_switch switches and a wirefilter between them that delays
every frame by half the round trip each way (the kernel here has no netem).
Rounds at 1 ms and 10 ms: velmora-cli list with all readers and with one,
against smbclient's recursive ls of the same share and, where gvfs's FUSE
mount can run, find over it. The outputs are checked to be the local
list's bytes but for the start of the paths.

Memory is the peak over the run of the proportional set sizes (Pss in
/proc/PID/smaps_rollup) summed over the measured command and every process
below it, since a share's folders are read by helper processes; it is
sampled every 15 ms. The CLI's own ru_maxrss is shown beside it.

The gvfs peer runs in a D-Bus session of its own (dbus-run-session) with a
runtime folder of its own. Each run mounts the share afresh with
`gio mount` (the password on its standard input, never in an argument),
times `find MOUNT -printf '%y %P %s %T@\\n'` over it, checks that the
folders, files, sizes and times it gives are the local tree's, and
unmounts. Each find has a limit (--gvfs-limit); a run over it is reported
as such. --trees-only and --round-trips measure part of the table, to try
the script quickly; --doc '' leaves the document alone.

Everything made is removed at the end: the namespace, the links, the
processes, the mounts and the server's folders. Needs root. Beyond the
packages of the README's test command (samba, smbclient, libnss-wrapper,
vde2) the gvfs peer needs gvfs-fuse, gvfs-backends, libglib2.0-bin (gio) and
dbus-daemon (dbus-run-session), and /dev/fuse; without them the table says
the peer was not run and why.
"""
import argparse
import ctypes
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NS = "velmora-smb-bench"
HOST_TAP, NS_TAP = "vsmbh0", "vsmbn0"
HOST_IP, SERVER_IP = "10.77.0.1", "10.77.0.2"
USER, PASSWORD = "velmorabench", "Bench-7-kaze"
BEGIN, END = "<!-- share-bench begin -->", "<!-- share-bench end -->"
# The batch program's read-ahead bound (kBatchAheadBytes) and the goal's
# allowance above it.
AHEAD_MIB, ALLOWANCE_MIB = 64, 32
# How often the memory of a measured process tree is read.
SAMPLE_SECONDS = 0.015
PR_SET_CHILD_SUBREAPER = 36


def run(argv, **kw):
    return subprocess.run(argv, check=True, **kw)


class Setup:
    """The namespace, the delayed link and the server; undone by close()."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="velmora-share-bench-")
        self.children = []
        self.wire = None
        self.server = None

    def open(self, trees):
        run(["ip", "netns", "add", NS])
        for sock in ("a", "b"):
            # A switch in the foreground reads commands until its input ends.
            self.spawn(["vde_switch", "-s", self.path(sock)], stdin=subprocess.PIPE)
        self.wait_for(lambda: all(os.path.exists(self.path(s, "ctl")) for s in ("a", "b")))
        run(["ip", "tuntap", "add", "dev", HOST_TAP, "mode", "tap"])
        run(["ip", "addr", "add", HOST_IP + "/24", "dev", HOST_TAP])
        run(["ip", "link", "set", HOST_TAP, "up"])
        ns = ["ip", "netns", "exec", NS]
        run(ns + ["ip", "tuntap", "add", "dev", NS_TAP, "mode", "tap"])
        run(ns + ["ip", "addr", "add", SERVER_IP + "/24", "dev", NS_TAP])
        run(ns + ["ip", "link", "set", NS_TAP, "up"])
        run(ns + ["ip", "link", "set", "lo", "up"])
        self.spawn(["vde_plug2tap", "-s", self.path("a"), HOST_TAP])
        self.spawn(ns + ["vde_plug2tap", "-s", self.path("b"), NS_TAP])
        self.start_server(trees)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def spawn(self, argv, stdin=subprocess.DEVNULL):
        child = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.children.append(child)
        return child

    @staticmethod
    def wait_for(ready, seconds=20):
        end = time.monotonic() + seconds
        while not ready():
            if time.monotonic() > end:
                raise RuntimeError("timed out while setting up")
            time.sleep(0.05)

    def delay(self, rtt_ms):
        """Joins the switches through a wirefilter of rtt_ms round trip."""
        if self.wire is not None:
            self.wire.stdin.close()
            self.wire.terminate()
            self.wire.wait()
        # The delay of one direction: a whole number of milliseconds.
        # Like the switches, it runs until its input ends.
        self.wire = subprocess.Popen(
            ["wirefilter", "--vde-plug", self.path("a") + ":" + self.path("b"), "-d", f"LR{rtt_ms}"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for(self.answers)

    def answers(self):
        try:
            with socket.create_connection((SERVER_IP, 445), timeout=0.5):
                return True
        except OSError:
            return False

    def measured_rtt_ms(self):
        times = []
        for _ in range(15):
            start = time.perf_counter()
            with socket.create_connection((SERVER_IP, 445), timeout=5):
                times.append((time.perf_counter() - start) * 1000)
        return statistics.median(times)

    def start_server(self, trees):
        for folder in ("private", "lock", "state", "cache", "run", "ncalrpc", "log"):
            os.makedirs(self.path("srv", folder))
        with open(self.path("srv", "passwd"), "w") as f:
            f.write("root:x:0:0:root:/root:/bin/sh\n"
                    "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n"
                    f"{USER}:x:0:0:bench:{self.dir}:/bin/false\n")
        with open(self.path("srv", "group"), "w") as f:
            f.write("root:x:0:\nnogroup:x:65534:\n")
        srv = self.path("srv")
        conf = f"""[global]
  netbios name = VELMORABENCH
  workgroup = WORKGROUP
  server role = standalone server
  interfaces = {SERVER_IP}
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  private dir = {srv}/private
  lock directory = {srv}/lock
  state directory = {srv}/state
  cache directory = {srv}/cache
  pid directory = {srv}/run
  ncalrpc dir = {srv}/ncalrpc
  binddns dir = {srv}/private
  log file = {srv}/log/smbd.log
  passdb backend = tdbsam:{srv}/private/passdb.tdb
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
  map to guest = never
  usershare path =
"""
        for name in ("a", "b"):
            conf += f"[{name}]\n  path = {os.path.join(trees, name)}\n  read only = yes\n" \
                    f"  valid users = {USER}\n"
        with open(self.path("srv", "smb.conf"), "w") as f:
            f.write(conf)
        env = dict(os.environ, LD_PRELOAD="libnss_wrapper.so",
                   NSS_WRAPPER_PASSWD=self.path("srv", "passwd"),
                   NSS_WRAPPER_GROUP=self.path("srv", "group"))
        run(["pdbedit", "-s", self.path("srv", "smb.conf"), "-a", "-u", USER, "-t"],
            input=f"{PASSWORD}\n{PASSWORD}\n".encode(), env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.server = subprocess.Popen(
            ["ip", "netns", "exec", NS, "smbd", "--foreground", "--no-process-group",
             "--debug-stdout", "-s", self.path("srv", "smb.conf")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=env, start_new_session=True)
        with open(self.path("credentials"), "w") as f:
            f.write(f"username = {USER}\npassword = {PASSWORD}\n")
        os.chmod(self.path("credentials"), 0o600)
        os.makedirs(self.path("home", ".smb"))
        with open(self.path("home", ".smb", "smb.conf"), "w") as f:
            f.write("[global]\n  client min protocol = SMB2\n")

    def close(self):
        if self.server is not None:
            try:
                os.killpg(self.server.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            self.server.wait()
        # Whatever is left in the namespace (the server's children) ends.
        pids = subprocess.run(["ip", "netns", "pids", NS], capture_output=True, text=True)
        for pid in pids.stdout.split():
            try:
                os.kill(int(pid), signal.SIGKILL)
            except ProcessLookupError:
                pass
        for child in ([self.wire] if self.wire else []) + self.children[::-1]:
            if child.stdin:
                child.stdin.close()
            child.terminate()
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        subprocess.run(["ip", "link", "del", HOST_TAP], stderr=subprocess.DEVNULL)
        subprocess.run(["ip", "netns", "del", NS], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)


def own_children():
    """The pids whose parent is this process."""
    me = os.getpid()
    return {pid for pid, ppid in processes() if ppid == me}


def processes():
    """(pid, parent pid) of every process the machine has now."""
    found = []
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            with open(f"/proc/{entry.name}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The name in parentheses may hold blanks and parentheses itself.
        found.append((int(entry.name), int(stat[stat.rindex(b")") + 2:].split()[1])))
    return found


def tree_pss_kib(root):
    """The Pss of root and every process below it, summed, and root's own
    private memory (Private_Clean + Private_Dirty), in KiB."""
    children = {}
    for pid, ppid in processes():
        children.setdefault(ppid, []).append(pid)
    total, own, todo = 0, 0, [root]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, ()))
        try:
            with open(f"/proc/{pid}/smaps_rollup", "rb") as f:
                for line in f:
                    if line.startswith(b"Pss:"):
                        total += int(line.split()[1])
                    elif pid == root and line.startswith(b"Private_"):
                        own += int(line.split()[1])
        except OSError:
            pass  # It ended between the two reads.
    return total, own


class TreeMemory:
    """Samples tree_pss_kib(root) every SAMPLE_SECONDS until stop()."""

    def __init__(self, root):
        self.root = root
        self.peak_kib = 0
        self.own_kib = 0
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def sample(self):
        # A sample takes some milliseconds itself (it reads every process's
        # parent): the next one starts SAMPLE_SECONDS after this one began.
        while True:
            began = time.monotonic()
            total, own = tree_pss_kib(self.root)
            self.peak_kib = max(self.peak_kib, total)
            self.own_kib = max(self.own_kib, own)
            if self.stopped.wait(max(0.0, began + SAMPLE_SECONDS - time.monotonic())):
                return

    def stop(self):
        self.stopped.set()
        self.thread.join()
        return self.peak_kib, self.own_kib


def timed(argv, env, runs, out_path=None, sample=False, limit=None):
    """Median seconds of runs runs, with the largest ru_maxrss and (when
    sample) the largest peak Pss of the command's process tree, in KiB.
    The seconds are None when a run passed limit; it was killed."""
    seconds, rss, pss, own = [], [], [], []
    for _ in range(runs):
        expired = threading.Event()
        with open(out_path or os.devnull, "wb") as out:
            start = time.perf_counter()
            child = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL, env=env)
            memory = TreeMemory(child.pid) if sample else None
            timer = None
            if limit:
                timer = threading.Timer(limit, lambda: (expired.set(), child.kill()))
                timer.start()
            _, status, usage = os.wait4(child.pid, 0)
            seconds.append(time.perf_counter() - start)
            child.returncode = os.waitstatus_to_exitcode(status)
            if timer:
                timer.cancel()
        rss.append(usage.ru_maxrss)
        tree, mine = memory.stop() if memory else (0, 0)
        pss.append(tree)
        own.append(mine)
        if expired.is_set():
            return None, max(rss), (max(pss), max(own))
        if child.returncode not in (0, 1):
            raise RuntimeError(f"{argv[0]} failed: {status}")
    return statistics.median(seconds), max(rss), (max(pss), max(own))


class GvfsError(Exception):
    pass


def gvfs_missing():
    """Why gvfs's FUSE mount cannot run here, or None."""
    needs = {"gio": "libglib2.0-bin", "dbus-run-session": "dbus-daemon"}
    for program, package in needs.items():
        if not shutil.which(program):
            return f"{program} ({package}) is not installed"
    for program, package in (("gvfsd-fuse", "gvfs-fuse"), ("gvfsd-smb", "gvfs-backends")):
        if not os.path.exists(os.path.join("/usr/libexec", program)):
            return f"{program} ({package}) is not installed"
    if not os.path.exists("/dev/fuse"):
        return "the machine has no /dev/fuse"
    return None


class Gvfs:
    """gvfs's daemons in a D-Bus session and runtime folder of their own,
    ended by close()."""

    def __init__(self, setup):
        self.setup = setup
        self.runtime = setup.path("gvfs-runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.fuse = os.path.join(self.runtime, "gvfs")
        self.env = dict(os.environ, HOME=setup.path("home"), XDG_RUNTIME_DIR=self.runtime,
                        GVFS_REMOTE_VOLUME_MONITOR_IGNORE="1")
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.mounted = None
        # The session lasts as long as its program, which tells the bus's
        # address and then waits for its input to end.
        self.session = subprocess.Popen(
            ["dbus-run-session", "--", "sh", "-c",
             'echo "$DBUS_SESSION_BUS_ADDRESS"; exec cat >/dev/null'],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            env=self.env)
        address = self.session.stdout.readline().decode().strip()
        if not address:
            raise GvfsError("dbus-run-session started no session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    @staticmethod
    def uri(share):
        return f"smb://WORKGROUP;{USER}@{SERVER_IP}/{share}"

    def mount(self, share):
        """Mounts share afresh; its folder in the FUSE mount."""
        done = subprocess.run(["gio", "mount", self.uri(share)], input=f"{PASSWORD}\n".encode(),
                              env=self.env, capture_output=True, timeout=300)
        if done.returncode != 0:
            said = done.stderr.decode(errors="replace").strip().splitlines()
            why = said[-1] if said else f"exit {done.returncode}"
            raise GvfsError("gio mount failed: " + why)
        self.mounted = share
        self.setup.wait_for(lambda: os.path.isdir(self.fuse) and len(os.listdir(self.fuse)) == 1)
        return os.path.join(self.fuse, os.listdir(self.fuse)[0])

    def unmount(self):
        if self.mounted is None:
            return
        share, self.mounted = self.mounted, None
        subprocess.run(["gio", "mount", "-u", self.uri(share)], env=self.env,
                       capture_output=True, timeout=300, check=True)
        self.setup.wait_for(lambda: not os.listdir(self.fuse))

    def close(self):
        try:
            self.unmount()
        except (subprocess.SubprocessError, OSError, RuntimeError):
            pass  # The daemons' end below takes the mount with them.
        self.session.stdin.close()
        try:
            self.session.wait(30)
        except subprocess.TimeoutExpired:
            self.session.kill()
            self.session.wait()
        # The daemons the bus started outlive it as orphans, this process's
        # own as their subreaper: whichever is left is ended and reaped.
        keep = {c.pid for c in self.setup.children}
        keep |= {p.pid for p in (self.setup.wire, self.setup.server) if p is not None}
        left = own_children() - keep
        for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
            for pid in left:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            end = time.monotonic() + grace
            while left and time.monotonic() < end:
                for pid in list(left):
                    try:
                        if os.waitpid(pid, os.WNOHANG)[0] == pid:
                            left.discard(pid)
                    except ChildProcessError:
                        left.discard(pid)
                time.sleep(0.05)
        with open("/proc/mounts") as f:
            if any(line.split()[1] == self.fuse for line in f):
                subprocess.run(["umount", "-l", self.fuse], stderr=subprocess.DEVNULL)


def find_facts(text):
    """The folders and the files with size and time in find's output."""
    folders, files = set(), set()
    for line in text.splitlines():
        kind, rest = line[:2], line[2:]
        if kind == b"d ":
            folders.add(rest.rsplit(b" ", 2)[0])
        else:
            files.add(rest)
    return folders, files


FIND = ["-printf", "%y %P %s %T@\\n"]


def gvfs_round(gvfs, share, local_facts, runs, limit):
    """Median seconds of find over the mount (None past limit) and whether
    it gave the local tree's facts."""
    seconds, same = [], True
    found = gvfs.setup.path("find.txt")
    for _ in range(runs):
        mount = gvfs.mount(share)
        try:
            took, _, _ = timed(["find", mount] + FIND, gvfs.env, 1, out_path=found, limit=limit)
        finally:
            gvfs.unmount()
        if took is None:
            return None, None
        seconds.append(took)
        with open(found, "rb") as f:
            same = same and find_facts(f.read()) == local_facts
    return statistics.median(seconds), same


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--trees", default=os.path.join(TOP, "bench", "trees"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--doc", default=os.path.join(TOP, "docs", "performance.md"))
    parser.add_argument("--trees-only", nargs="+", choices=("a", "b"), default=["a", "b"])
    parser.add_argument("--round-trips", nargs="+", type=int, choices=(1, 10), default=[1, 10])
    parser.add_argument("--gvfs-limit", type=float, default=1800,
                        help="seconds one find over the gvfs mount may take")
    parser.add_argument("--no-gvfs", action="store_true")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("share_bench.py: needs root (a network namespace and tap links)")
    # Orphans (gvfs's daemons once their bus ends) come to this process, to
    # be ended and reaped here.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    trees = os.path.abspath(args.trees)
    names = sorted(set(args.trees_only))
    for name in names:
        if not os.path.isdir(os.path.join(trees, name)):
            run([sys.executable, os.path.join(TOP, "bench", "make_tree.py"), name,
                 os.path.join(trees, name)])
    gvfs_why = "not asked for (--no-gvfs)" if args.no_gvfs else gvfs_missing()
    setup = Setup()
    gvfs = None
    rows = {}
    try:
        setup.open(trees)
        env = dict(os.environ, HOME=setup.path("home"))
        auth = ["--authentication-file", setup.path("credentials")]
        local_list, local_facts = {}, {}
        for name in names:
            top = os.path.join(trees, name)
            out = subprocess.run([args.cli, "list", top], env=env, capture_output=True,
                                 check=True).stdout
            local_list[name] = out.replace(top.encode(), b"START")
            out = subprocess.run(["find", top] + FIND, capture_output=True, check=True).stdout
            local_facts[name] = find_facts(out)
        if gvfs_why is None:
            try:
                gvfs = Gvfs(setup)
            except GvfsError as e:
                gvfs_why = str(e)
        for rtt in sorted(set(args.round_trips)):
            setup.delay(rtt)
            measured = setup.measured_rtt_ms()
            for name in names:
                address = f"smb://{SERVER_IP}/{name}"
                listed = setup.path("list.txt")
                all_s, rss, (pss, own) = timed([args.cli, "list", address, "--out", listed] +
                                               auth, env, args.runs, sample=True)
                with open(listed, "rb") as f:
                    same = f.read().replace(address.encode(), b"START") == local_list[name]
                one_s, _, _ = timed([args.cli, "list", address, "--threads", "1", "--out",
                                     listed] + auth, env, max(1, args.runs // 2))
                peer_s, _, _ = timed(["smbclient", f"//{SERVER_IP}/{name}", "-A",
                                      setup.path("credentials"), "-c", "recurse; ls"], env,
                                     max(1, args.runs // 2))
                gvfs_s = gvfs_same = None
                if gvfs_why is None:
                    try:
                        gvfs_s, gvfs_same = gvfs_round(gvfs, name, local_facts[name],
                                                       max(1, args.runs // 2), args.gvfs_limit)
                    except (GvfsError, subprocess.SubprocessError, RuntimeError) as e:
                        gvfs_why = str(e)
                rows[rtt, name] = dict(measured=measured, all_s=all_s, one_s=one_s,
                                       peer_s=peer_s, rss=rss, pss=pss, own=own, same=same,
                                       gvfs_s=gvfs_s, gvfs_same=gvfs_same, gvfs_why=gvfs_why)
    finally:
        if gvfs is not None:
            gvfs.close()
        setup.close()

    def gvfs_cell(row):
        if row["gvfs_s"] is not None and row["gvfs_same"] is False:
            return "failed: its find did not list the tree"
        if row["gvfs_s"] is not None:
            return f"{row['gvfs_s']:.2f} s"
        if row["gvfs_why"] is not None:
            return "not run"
        return f"over the limit of {args.gvfs_limit:.0f} s"

    lines = [BEGIN, "",
             "| round trip (set, measured) | tree | velmora-cli list, all readers | "
             "--threads 1 | smbclient recurse ls | ratio to smbclient | find over the gvfs "
             "mount | ratio to gvfs find | peak memory, all processes (Pss) | "
             "the CLI's own peak private memory | the CLI's own peak RSS | outputs as local |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for (rtt, name), r in sorted(rows.items()):
        gvfs_ratio = f"{r['all_s'] / r['gvfs_s']:.3f}" if r["gvfs_s"] and r["gvfs_same"] else ""
        same = "same" if r["same"] else "DIFFERENT"
        if r["gvfs_same"] is not None:
            same += "; gvfs find " + ("same" if r["gvfs_same"] else "DIFFERENT")
        lines.append(f"| {rtt} ms ({r['measured']:.2f} ms) | {name} | {r['all_s']:.2f} s | "
                     f"{r['one_s']:.2f} s | {r['peer_s']:.2f} s | "
                     f"{r['all_s'] / r['peer_s']:.2f} | {gvfs_cell(r)} | {gvfs_ratio} | "
                     f"{r['pss'] / 1024:.0f} MiB | {r['own'] / 1024:.0f} MiB | "
                     f"{r['rss'] / 1024:.0f} MiB | {same} |")
    lines += ["", "| goal | measured | met |", "|---|---|---|"]
    absent = "not measured: not in this run | |"
    for rtt, goal in ((1, 0.5), (10, 0.2)):
        r = rows.get((rtt, "b"))
        text = f"| tree b at {rtt} ms: ≤ {goal} × smbclient | "
        if r is None:
            lines.append(text + absent)
            continue
        ratio = r["all_s"] / r["peer_s"]
        lines.append(text + f"{ratio:.2f} × | {'yes' if ratio <= goal else 'no'} |")
    r = rows.get((1, "b"))
    text = "| tree b at 1 ms: ≤ 0.1 × find over the gvfs mount | "
    if r is None:
        lines.append(text + absent)
    elif r["gvfs_s"] is not None and not r["gvfs_same"]:
        lines.append(text + "not measured: gvfs's find did not list the tree | |")
    elif r["gvfs_s"] is not None:
        ratio = r["all_s"] / r["gvfs_s"]
        lines.append(text + f"{ratio:.3f} × | {'yes' if ratio <= 0.1 else 'no'} |")
    elif r["gvfs_why"] is None:
        ratio = r["all_s"] / args.gvfs_limit
        lines.append(text + f"< {ratio:.3f} × (find passed its limit of "
                     f"{args.gvfs_limit:.0f} s) | {'yes' if ratio <= 0.1 else 'no'} |")
    else:
        lines.append(text + f"not run: {r['gvfs_why']} | |")
    if rows:
        # Judged by the process tree's Pss: the CLI's RSS counts in full
        # the pages of the libraries it shares with its readers (the SMB
        # client's hundred or so) and with every other program.
        worst = max(r["pss"] for r in rows.values()) / 1024
        own = max(r["own"] for r in rows.values()) / 1024
        rss = max(r["rss"] for r in rows.values()) / 1024
        lines.append(f"| memory ≤ read-ahead bound {AHEAD_MIB} MiB + {ALLOWANCE_MIB} MiB, all "
                     f"processes | {worst:.0f} MiB Pss (the CLI's own private memory "
                     f"{own:.0f} MiB, its RSS {rss:.0f} MiB) | "
                     f"{'yes' if worst <= AHEAD_MIB + ALLOWANCE_MIB else 'no'} |")
        all_same = all(r["same"] for r in rows.values())
        lines.append(f"| outputs byte for byte those of the tree read locally | "
                     f"{'same' if all_same else 'different'} | {'yes' if all_same else 'no'} |")
    if gvfs_why is not None and (1, "b") not in rows:
        lines.append(f"| find over the gvfs mount | not run: {gvfs_why} | |")
    options = f"--runs {args.runs}"
    if names != ["a", "b"]:
        options += " --trees-only " + " ".join(names)
    if sorted(set(args.round_trips)) != [1, 10]:
        options += " --round-trips " + " ".join(map(str, sorted(set(args.round_trips))))
    if args.no_gvfs:
        options += " --no-gvfs"
    limited = "" if args.no_gvfs else \
        f"; find over the gvfs mount limited to {args.gvfs_limit:.0f} s a run"
    lines += ["", f"Measured by `python3 bench/smb/share_bench.py {options}` on "
              f"{os.cpu_count()} cores, {time.strftime('%Y-%m-%d')}{limited}.", "", END]
    text = "\n".join(lines)
    print(text)
    if args.doc:
        with open(args.doc) as f:
            doc = f.read()
        if BEGIN in doc and END in doc:
            doc = doc[:doc.index(BEGIN)] + text + doc[doc.index(END) + len(END):]
        else:
            doc = doc.rstrip("\n") + "\n\n## Shares behind a network delay\n\n" + text + "\n"
        with open(args.doc, "w") as f:
            f.write(doc)


if __name__ == "__main__":
    main()
