#!/usr/bin/env bash
# Configures and builds Velmora into build/ (or $VELMORA_BUILD_DIR).
#
# With --sanitize: the headless code (everything but the window, the Calc
# layer as it is) and its tests in Debug with AddressSanitizer and
# UndefinedBehaviorSanitizer, into build-asan/ (or $VELMORA_ASAN_BUILD_DIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--sanitize" ]; then
  build=${VELMORA_ASAN_BUILD_DIR:-$top/build-asan}
  # Recoverable checks, made fatal at run time (halt_on_error in
  # scripts/test.sh): only those can be suppressed.
  flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_WITH_UI=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build "$build"
  exit 0
fi
build=${VELMORA_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
