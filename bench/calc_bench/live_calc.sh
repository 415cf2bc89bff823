#!/usr/bin/env bash
# Times the sheet commands into a running, visible LibreOffice Calc: a
# virtual display (Xvfb), an office of the benchmark's own on it (its own
# profile and pipe, a new workbook), then velmora-cli without --xlsx, which
# loads the live-Calc module and finds the office through VELMORA_PIPE. The
# office's answers are counted by the layer (VELMORA_ROUND_TRIPS).
#
#   bench/calc_bench/live_calc.sh VELMORA_CLI COMMAND FOLDER [more velmora-cli arguments]
#   e.g. bench/calc_bench/live_calc.sh build/cli/velmora-cli tree-sheets /tmp/trees/a
#
# VELMORA_BENCH_SCREEN sets the display's size (default 1600x1000) and
# VELMORA_BENCH_WM names a window manager to run on it (default none), for
# comparing the conditions the office runs in.
#
# Prints one line (bench/calc_bench/office_clock.py tells its fields):
# "seconds=S round_trips=R sheets=N per_sheet=R/N office_cpu=S first=...
# middle=... last=... own_cpu=S display_cpu=S", " click=S" when the command
# tells its own time from a click ("click seconds: S",
# bench/calc_bench/window_sheets), and " load=L", the load average at the
# start. Leaves nothing running and removes its folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=$(realpath "$1")
shift
work=$(mktemp -d /tmp/velmora-live-calc.XXXXXX)
pipe="velmora-live-calc-$$-$RANDOM$RANDOM"
socket="/tmp/OSL_PIPE_$(id -u)_$pipe"
xvfb_pid=
wm_pid=
office_pid=
finish() {
  [ -n "$office_pid" ] && kill -KILL -- "-$office_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  # A killed office leaves its pipe's socket file behind.
  rm -f "$socket"
  rm -rf "$work"
}
trap finish EXIT

display=:$((200 + $$ % 500))
Xvfb "$display" -screen 0 "${VELMORA_BENCH_SCREEN:-1600x1000}x24" -nolisten tcp \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
if [ -n "${VELMORA_BENCH_WM:-}" ]; then
  DISPLAY=$display "$VELMORA_BENCH_WM" >"$work/wm.log" 2>&1 &
  wm_pid=$!
  sleep 1
fi

# A visible office with one new workbook, as a user has it.
DISPLAY=$display setsid soffice --norestore --nologo --nolockcheck --calc \
  "-env:UserInstallation=file://$work/profile" \
  "--accept=pipe,name=$pipe;urp;StarOffice.ComponentContext" >"$work/office.log" 2>&1 &
office_pid=$!
for _ in $(seq 600); do [ -S "$socket" ] && break; sleep 0.1; done
sleep 2  # the first window settles

load=$(cut -d' ' -f1 /proc/loadavg)
line=$(VELMORA_PIPE=$pipe DISPLAY=$display VELMORA_DISPLAY_PID=$xvfb_pid python3 "$here/office_clock.py" "$office_pid" \
  "$cli" "$@" || true)
echo "$line load=$load"
