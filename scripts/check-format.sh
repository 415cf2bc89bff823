#!/usr/bin/env bash
# Fails when a tracked C++ file is not formatted as .clang-format says
# (clang-format 14, as Debian 12 has it), and names every such file.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
  echo "check-format: clang-format-14 is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
unformatted=$(git ls-files -z -- '*.cpp' '*.h' |
  xargs -0 -r -n 16 -P "$(nproc)" sh -c '
    for f; do "$0" --dry-run -Werror --style=file "$f" >/dev/null 2>&1 || echo "$f"; done
  ' "$format" | sort)
if [ -n "$unformatted" ]; then
  printf '%s\n' "$unformatted" | sed 's/^/not formatted: /' >&2
  echo "check-format: run clang-format-14 -i on the files above" >&2
  exit 1
fi
