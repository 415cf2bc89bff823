#!/usr/bin/env bash
# The benchmark's hook for the live Calc: the sheets of tree a, and of tree b
# when it is there, into a visible Calc of the benchmark's own under Xvfb
# (calc_bench/live_calc.sh), from the batch program and, where the build
# has the window, tree a from the window's toolbar (calc_bench/window_sheets,
# built here), printed as lines of the block and goal rows. Run by bench.py
# with VELMORA_CLI and VELMORA_TREES set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
field() { sed -n "s/.*[ ^]$1=\\([^ ]*\\).*/\\1/p" <<<" $2"; }
# "wall/cpu/trips" of a hundred: one of its three parts.
part() { cut -d/ -f"$2" <<<"$1"; }

rows=()
row() {  # job, line
  local line=$2
  local first middle last
  first=$(field first "$line")
  middle=$(field middle "$line")
  last=$(field last "$line")
  rows+=("| $1 | $(field sheets "$line") | $(field seconds "$line") | $(field per_sheet "$line") | $(field office_cpu "$line") | $(field own_cpu "$line") | $(part "$first" 1) / $(part "$first" 2) | $(part "$middle" 1) / $(part "$middle" 2) | $(part "$last" 1) / $(part "$last" 2) | $(part "$first" 3) / $(part "$last" 3) | $(field load "$line") |")
}

line_a=$(bash "$here/calc_bench/live_calc.sh" "$VELMORA_CLI" tree-sheets "$VELMORA_TREES/a")
row "\`velmora-cli tree-sheets\` of tree a" "$line_a"

build=$(dirname "$(dirname "$VELMORA_CLI")")
line_w=
if cmake --build "$build" --target help 2>/dev/null | grep -q '^window_sheets:'; then
  cmake --build "$build" --target window_sheets >/dev/null
  line_w=$(bash "$here/calc_bench/live_calc.sh" "$build/bench/calc_bench/window_sheets" \
    "$VELMORA_TREES/a")
  row "tree a from the window's toolbar (row 0)" "$line_w"
fi

line_b=
if [ -d "$VELMORA_TREES/b" ]; then
  line_b=$(bash "$here/calc_bench/live_calc.sh" "$VELMORA_CLI" tree-sheets "$VELMORA_TREES/b")
  row "\`velmora-cli tree-sheets\` of tree b" "$line_b"
fi

echo "Into a visible Calc of the benchmark's own under Xvfb (1600×1000, no window manager, a fresh profile, one new workbook), one run each. Seconds: the whole command; office and own CPU: processor seconds of soffice.bin and of the command; a hundred: its wall / office milliseconds per sheet (the first, middle and last hundred sheets); load: the load average at the start."
echo ""
echo "| Job | Sheets | Seconds | Round trips per sheet | Office CPU s | Own CPU s | First 100 ms | Middle 100 ms | Last 100 ms | Round trips first / last | Load |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
echo ""
for line in "$line_a" "$line_w" "$line_b"; do [ -n "$line" ] && echo "- \`$line\`"; done

seconds=$(field seconds "$line_a")
met=no
awk -v s="$seconds" 'BEGIN { exit !(s <= 10) }' && met=yes
echo "GOAL|tree-sheets of a into a running visible Calc (under Xvfb) ≤ 10 s (aim ≤ 5 s)|$seconds s, $(field per_sheet "$line_a") round trips per sheet|$met"
if [ -n "$line_w" ]; then
  click=$(field click "$line_w")
  met=no
  awk -v s="$click" 'BEGIN { exit !(s <= 10) }' && met=yes
  echo "GOAL|the same from the window's toolbar, from the click ≤ 10 s|$click s|$met"
else
  echo "GOAL|the same from the window's toolbar, from the click ≤ 10 s|not measured (no window in this build)|-"
fi
if [ -n "$line_b" ]; then
  first=$(part "$(field first "$line_b")" 1)
  last=$(part "$(field last "$line_b")" 1)
  ratio=$(awk -v f="$first" -v l="$last" 'BEGIN { printf "%.2f", l / f }')
  met=no
  awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' && met=yes
  echo "GOAL|tree b: time per sheet of the last hundred ≤ 1.5 × the first hundred|$last ms / $first ms = $ratio ×|$met"
fi
