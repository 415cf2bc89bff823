#!/usr/bin/env python3
"""Runs a sheet command against an office and tells where its time went.

    office_clock.py OFFICE_GROUP COMMAND [ARGUMENTS...]

The command runs with VELMORA_ROUND_TRIPS=1, so the layer writes a line
"sheet added: N round trips: R" for every sheet and "round trips: R sheets:
N" at the end. At every sheet line the office's processor time (user and
system, of the office's process soffice.bin in the process group
OFFICE_GROUP, all of its threads) is read, so that the
first, middle and last hundred sheets can be told apart: sheet k runs from
its line to the next one's (the last to the end of the command).

Prints one line:
    seconds=S round_trips=R sheets=N per_sheet=R/N office_cpu=S
    first=MS/CPU/TRIPS middle=... last=... [click=S]
where MS and CPU are the wall and office milliseconds per sheet of that
hundred and TRIPS its round trips per sheet.
"""
import os
import re
import subprocess
import sys
import time

TICKS = os.sysconf("SC_CLK_TCK")


def office_process(group):
    """The soffice.bin process of the process group, or None."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as stat:
                head, tail = stat.read().rsplit(")", 1)
        except OSError:
            continue
        if head.split("(", 1)[1] == "soffice.bin" and int(tail.split()[2]) == group:
            return int(name)
    return None


def office_cpu(pid):
    if pid is None:
        return None
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    # utime and stime, the 14th and 15th fields.
    return (int(fields[11]) + int(fields[12])) / TICKS


def window(marks, end, first, last):
    """Wall ms, office ms and round trips per sheet of sheets first..last."""
    if first < 1 or last >= len(marks) + 1 or last < first:
        return "-"
    start = marks[first - 1]
    stop = marks[last] if last < len(marks) else end
    count = last - first + 1
    wall = (stop[0] - start[0]) * 1000 / count
    cpu = "?" if stop[1] is None or start[1] is None else "%.1f" % ((stop[1] - start[1]) * 1000 / count)
    trips = (stop[2] - start[2]) / count
    return "%.1f/%s/%.1f" % (wall, cpu, trips)


def main():
    pid = office_process(int(sys.argv[1]))
    command = sys.argv[2:]
    env = dict(os.environ, VELMORA_ROUND_TRIPS="1")
    cpu_before = office_cpu(pid)
    display = int(os.environ["VELMORA_DISPLAY_PID"]) if os.environ.get("VELMORA_DISPLAY_PID") else None
    display_before = office_cpu(display)
    started = time.monotonic()
    child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, errors="replace")
    marks = []  # (wall, office cpu, round trips) at each sheet added
    total = None
    sheets = None
    click = None
    for line in child.stderr:
        now = time.monotonic()
        found = re.match(r"sheet added: (\d+) round trips: (\d+)", line)
        if found:
            marks.append((now, office_cpu(pid), int(found.group(2))))
            continue
        found = re.match(r"round trips: (\d+) sheets: (\d+)", line)
        if found:
            total, sheets = int(found.group(1)), int(found.group(2))
            continue
        found = re.match(r"click seconds: ([0-9.]+)", line)
        if found:
            click = found.group(1)
            continue
        sys.stderr.write(line)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    ended = time.monotonic()
    cpu_after = office_cpu(pid)
    display_after = office_cpu(display)
    # The layer counts from its load, which is where the commands' own
    # count starts too: the trips at the end are the command's.
    end = (ended, cpu_after, total if total is not None else (marks[-1][2] if marks else 0))
    n = len(marks)
    middle = n // 2
    spent = "?" if cpu_before is None or cpu_after is None else "%.2f" % (cpu_after - cpu_before)
    line = "seconds=%.2f round_trips=%s sheets=%s per_sheet=%s office_cpu=%s" % (
        ended - started, total if total is not None else "?", sheets if sheets is not None else "?",
        "%.1f" % (total / sheets) if total and sheets else "-", spent)
    line += " first=%s middle=%s last=%s" % (
        window(marks, end, 1, min(100, n)), window(marks, end, max(1, middle - 49), min(n, middle + 50)),
        window(marks, end, max(1, n - 99), n))
    line += " own_cpu=%.2f" % (usage.ru_utime + usage.ru_stime)
    if display_before is not None and display_after is not None:
        line += " display_cpu=%.2f" % (display_after - display_before)
    if click is not None:
        line += " click=%s" % click
    print(line)
    return child.returncode


if __name__ == "__main__":
    sys.exit(main())
