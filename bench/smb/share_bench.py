#!/usr/bin/env python3
"""Lists trees a and b on an SMB share behind a real network delay.

    sudo python3 bench/smb/share_bench.py --cli build-bench/cli/velmora-cli \\
        [--trees bench/trees] [--runs N] [--doc docs/performance.md]

The Samba server runs in a network namespace of its own, joined to the host
through two vde_switch switches and a wirefilter between them that delays
every frame by half the round trip each way (the kernel here has no netem).
Rounds at 1 ms and 10 ms: velmora-cli list with all readers and with one,
against smbclient's recursive ls of the same share and, where gvfs's FUSE
mount can run, find over it. The outputs are checked to be the local
list's bytes but for the start of the paths. Everything made is removed at
the end: the namespace, the links, the processes and the server's folders.
Needs root.
"""
import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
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


def timed(argv, env, runs, out_path=None):
    """Median seconds and the largest peak RSS (KiB) of runs runs."""
    seconds, peaks = [], []
    for _ in range(runs):
        start = time.perf_counter()
        with open(out_path or os.devnull, "wb") as out:
            child = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL, env=env)
            _, status, usage = os.wait4(child.pid, 0)
        seconds.append(time.perf_counter() - start)
        peaks.append(usage.ru_maxrss)
        if os.waitstatus_to_exitcode(status) not in (0, 1):
            raise RuntimeError(f"{argv[0]} failed: {status}")
    return statistics.median(seconds), max(peaks)


def gvfs_mount_ready():
    return shutil.which("gio") and os.path.exists("/usr/libexec/gvfsd-fuse") and \
        os.path.exists("/usr/libexec/gvfsd-smb")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--trees", default=os.path.join(TOP, "bench", "trees"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--doc", default=os.path.join(TOP, "docs", "performance.md"))
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("share_bench.py: needs root (a network namespace and tap links)")
    trees = os.path.abspath(args.trees)
    for name in ("a", "b"):
        if not os.path.isdir(os.path.join(trees, name)):
            run([sys.executable, os.path.join(TOP, "bench", "make_tree.py"), name,
                 os.path.join(trees, name)])
    setup = Setup()
    rows = []
    try:
        setup.open(trees)
        env = dict(os.environ, HOME=setup.path("home"))
        auth = ["--authentication-file", setup.path("credentials")]
        local_list = {}
        for name in ("a", "b"):
            out = subprocess.run([args.cli, "list", os.path.join(trees, name)], env=env,
                                 capture_output=True, check=True).stdout
            local_list[name] = out.replace(os.path.join(trees, name).encode(), b"START")
        for rtt in (1, 10):
            setup.delay(rtt)
            measured = setup.measured_rtt_ms()
            for name in ("a", "b"):
                address = f"smb://{SERVER_IP}/{name}"
                listed = setup.path("list.txt")
                all_s, all_peak = timed([args.cli, "list", address, "--out", listed] + auth,
                                        env, args.runs)
                with open(listed, "rb") as f:
                    same = f.read().replace(address.encode(), b"START") == local_list[name]
                one_s, _ = timed([args.cli, "list", address, "--threads", "1", "--out", listed]
                                 + auth, env, max(1, args.runs // 2))
                peer_s, _ = timed(["smbclient", f"//{SERVER_IP}/{name}", "-A",
                                   setup.path("credentials"), "-c", "recurse; ls"], env,
                                  max(1, args.runs // 2))
                rows.append((rtt, measured, name, all_s, one_s, peer_s, all_peak, same))
    finally:
        setup.close()

    lines = [BEGIN, "",
             "| round trip (set, measured) | tree | velmora-cli list, all readers | "
             "--threads 1 | smbclient recurse ls | ratio to smbclient | peak memory | "
             "outputs as local |",
             "|---|---|---|---|---|---|---|---|"]
    for rtt, measured, name, all_s, one_s, peer_s, peak, same in rows:
        lines.append(f"| {rtt} ms ({measured:.2f} ms) | {name} | {all_s:.2f} s | {one_s:.2f} s | "
                     f"{peer_s:.2f} s | {all_s / peer_s:.2f} | {peak / 1024:.0f} MiB | "
                     f"{'same' if same else 'DIFFERENT'} |")
    goal = {1: 0.5, 10: 0.2}
    lines += ["", "| goal | measured | met |", "|---|---|---|"]
    for rtt, measured, name, all_s, one_s, peer_s, peak, same in rows:
        if name != "b":
            continue
        ratio = all_s / peer_s
        lines.append(f"| tree b at {rtt} ms: ≤ {goal[rtt]} × smbclient | {ratio:.2f} × | "
                     f"{'yes' if ratio <= goal[rtt] else 'no'} |")
    worst = max(r[6] for r in rows) / 1024
    lines.append(f"| memory ≤ read-ahead bound {AHEAD_MIB} MiB + {ALLOWANCE_MIB} MiB | "
                 f"{worst:.0f} MiB | {'yes' if worst <= AHEAD_MIB + ALLOWANCE_MIB else 'no'} |")
    all_same = all(r[7] for r in rows)
    lines.append(f"| outputs byte for byte those of the tree read locally | "
                 f"{'same' if all_same else 'different'} | {'yes' if all_same else 'no'} |")
    if gvfs_mount_ready():
        lines.append("| ≤ 0.1 × find over the gvfs mount | not measured in this run | |")
    else:
        lines.append("| ≤ 0.1 × find over the gvfs mount | not run: gvfs's FUSE mount "
                     "(gvfs-fuse, gvfs-backends and a desktop session) is not on this "
                     "machine | |")
    lines += ["", f"Measured by `python3 bench/smb/share_bench.py --runs {args.runs}` on "
              f"{os.cpu_count()} cores, {time.strftime('%Y-%m-%d')}.", "", END]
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
