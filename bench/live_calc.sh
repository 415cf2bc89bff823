#!/usr/bin/env bash
# The benchmark's hook for the live Calc: tree a's sheets into a visible Calc
# of the benchmark's own under Xvfb (calc_bench/live_calc.sh), from the batch
# program and, where the build has the window, from the window's toolbar
# (calc_bench/window_sheets, built here), printed as lines of the block and
# goal rows. Run by bench.py with VELMORA_CLI and VELMORA_TREES set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
field() { sed -n "s/.*$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }

line=$(bash "$here/calc_bench/live_calc.sh" "$VELMORA_CLI" tree-sheets "$VELMORA_TREES/a")
seconds=$(field seconds "$line")
trips=$(field per_sheet "$line")
sheets=$(field sheets "$line")
echo "Tree a into a visible Calc under Xvfb, one run: $seconds s for $sheets sheets, $trips round trips per sheet (\`$line\`)."
met=no
if awk -v s="$seconds" -v r="$trips" 'BEGIN { exit !(s <= 10 && r <= 10) }'; then met=yes; fi
echo "GOAL|tree-sheets of a into a running visible Calc (under Xvfb) ≤ 10 s, round trips per sheet ≤ 10|$seconds s, $trips per sheet|$met"

build=$(dirname "$(dirname "$VELMORA_CLI")")
if cmake --build "$build" --target help 2>/dev/null | grep -q '^window_sheets:'; then
  cmake --build "$build" --target window_sheets >/dev/null
  line=$(bash "$here/calc_bench/live_calc.sh" "$build/bench/calc_bench/window_sheets" \
    "$VELMORA_TREES/a")
  seconds=$(field seconds "$line")
  click=$(field click "$line")
  trips=$(field per_sheet "$line")
  echo ""
  echo "The same from the window's toolbar (row 0 clicked in the real window, offscreen, tree a as its folder; \`bench/calc_bench/window_sheets\`), one run: $click s from the click until the walk has ended and the layer has given everything back, $seconds s for the whole process, $trips round trips per sheet (\`$line\`)."
  echo "GOAL|the same from the window's toolbar: measured and reported|$click s from the click, $trips per sheet|-"
else
  echo "GOAL|the same from the window's toolbar: measured and reported|not measured (no window in this build)|-"
fi
