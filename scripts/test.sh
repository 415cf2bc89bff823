#!/usr/bin/env bash
# Installs what is missing, builds Velmora and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
build=${VELMORA_BUILD_DIR:-$top/build}
cd "$build"
status=0
ctest --output-on-failure --timeout 900 -j "$(nproc)" || status=$?
# Last, so that a file that is not formatted never hides a test result.
bash "$top/scripts/check-format.sh" || status=1
exit $status
