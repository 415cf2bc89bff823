#!/usr/bin/env bash
# Installs what is missing, builds Velmora and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
build=${VELMORA_BUILD_DIR:-$top/build}
cd "$build"
ctest --output-on-failure --timeout 900 -j "$(nproc)"
