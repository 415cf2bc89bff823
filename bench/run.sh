#!/usr/bin/env bash
# The benchmark: installs what is missing, builds velmora-cli, makes the five
# trees once (kept for later runs), times velmora-cli against find and tree
# and writes the figures into docs/performance.md.
#
#   bash bench/run.sh [--trees DIR] [--runs N]
#
# DIR defaults to bench/trees (git-ignored); N (at least 5) to 9. The build
# goes into $VELMORA_BUILD_DIR, by default build-bench.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
command_line="bash bench/run.sh${*:+ $*}"
trees=$top/bench/trees
runs=9
while [ $# -gt 0 ]; do
  case $1 in
    --trees) trees=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: bash bench/run.sh [--trees DIR] [--runs N]" >&2; exit 2 ;;
  esac
done

# What the build needs, then what the benchmark itself runs.
if [ -f "$top/scripts/install-deps.sh" ]; then
  bash "$top/scripts/install-deps.sh"
fi
missing=()
for p in tree time findutils strace util-linux python3 coreutils; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build=${VELMORA_BUILD_DIR:-$top/build-bench}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target velmora-cli
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")

mkdir -p "$trees"
for t in a b c d s; do
  if [ ! -d "$trees/$t" ]; then
    echo "Making tree $t in $trees/$t"
    /usr/bin/python3 "$top/bench/make_tree.py" "$t" "$trees/$t"
  fi
done

/usr/bin/python3 "$top/bench/bench.py" --cli "$build/cli/velmora-cli" \
  --trees "$trees" --runs "$runs" --doc "$top/docs/performance.md" \
  --command "$command_line" --build-type "${build_type:-unknown}"
