#!/usr/bin/env bash
# The benchmark's hook for the live Calc: tree a's sheets from the batch
# program into a visible Calc of the benchmark's own under Xvfb
# (calc_bench/live_calc.sh), printed as a line of the block and a goal row.
# Run by bench.py with VELMORA_CLI and VELMORA_TREES set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
line=$(bash "$here/calc_bench/live_calc.sh" "$VELMORA_CLI" tree-sheets "$VELMORA_TREES/a")
seconds=$(sed -n 's/.*seconds=\([^ ]*\).*/\1/p' <<<"$line")
trips=$(sed -n 's/.*per_sheet=\([^ ]*\).*/\1/p' <<<"$line")
sheets=$(sed -n 's/.*sheets=\([^ ]*\).*/\1/p' <<<"$line")
echo "Tree a into a visible Calc under Xvfb, one run: $seconds s for $sheets sheets, $trips round trips per sheet (\`$line\`)."
met=no
if awk -v s="$seconds" -v r="$trips" 'BEGIN { exit !(s <= 10 && r <= 10) }'; then met=yes; fi
echo "GOAL|tree-sheets of a into a running visible Calc (under Xvfb) ≤ 10 s, round trips per sheet ≤ 10|$seconds s, $trips per sheet|$met"
