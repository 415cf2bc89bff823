#!/usr/bin/env bash
# The benchmark: installs what is missing, builds velmora-cli, slowfs and
# bench/floor, makes the trees once (kept for later runs), times velmora-cli
# against find, fdfind, tree and the machine's floor and writes the figures
# into docs/performance.md.
#
#   bash bench/run.sh [--trees DIR] [--runs N] [--only PART,...] [--ref CLI]
#
# DIR defaults to bench/trees (git-ignored); N (at least 5) to 9. PART is one
# of walk, threads, cold, slowfs, memory, durability, sheets, live, workbook,
# floor (all by default; only the blocks of the parts run are rewritten). CLI (or
# $VELMORA_REF) is a reference velmora-cli, e.g. one built before a change,
# that --threads 1 and the flushes are compared with. The build goes into
# $VELMORA_BUILD_DIR, by default build-bench.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
command_line="bash bench/run.sh${*:+ $*}"
trees=$top/bench/trees
runs=9
only=
ref=${VELMORA_REF:-}
usage="usage: bash bench/run.sh [--trees DIR] [--runs N] [--only PART,...] [--ref CLI]"
while [ $# -gt 0 ]; do
  case $1 in
    --trees) trees=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --ref) ref=$2; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
if [ -n "$ref" ] && [ ! -x "$ref" ]; then
  echo "bench/run.sh: the reference $ref is not a program" >&2
  exit 2
fi

# What the build needs, then what the benchmark itself runs.
if [ -f "$top/scripts/install-deps.sh" ]; then
  bash "$top/scripts/install-deps.sh"
fi
missing=()
for p in tree time findutils fd-find strace util-linux python3 coreutils fuse3 procps; do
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
cmake --build "$build" --target zip_floor  # the workbook writer's floor
slowfs=
targets=$(cmake --build "$build" --target help)
if grep -q '^slowfs:' <<<"$targets"; then
  cmake --build "$build" --target slowfs
  slowfs=$build/bench/slowfs
fi
cmake --build "$build" --target bench_floor
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")

mkdir -p "$trees"
for t in a b c d s f5 f6 w; do
  if [ ! -d "$trees/$t" ]; then
    echo "Making tree $t in $trees/$t"
    /usr/bin/python3 "$top/bench/make_tree.py" "$t" "$trees/$t"
  fi
done

# The folder slowfs is mounted on; never left mounted, whatever ends the run.
mnt=$(mktemp -d /tmp/velmora-slowfs-XXXXXX)
cleanup() {
  if mountpoint -q "$mnt"; then
    fusermount3 -u "$mnt" 2>/dev/null || fusermount3 -uz "$mnt" 2>/dev/null || true
  fi
  rmdir "$mnt" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

/usr/bin/python3 "$top/bench/bench.py" --cli "$build/cli/velmora-cli" \
  --trees "$trees" --runs "$runs" --doc "$top/docs/performance.md" \
  --command "$command_line" --build-type "${build_type:-unknown}" \
  --mount-dir "$mnt" ${slowfs:+--slowfs "$slowfs"} ${only:+--only "$only"} \
  --floor "$build/bench/floor" \
  ${ref:+--ref "$ref"}
