#!/usr/bin/env bash
# Configures and builds Velmora into build/ (or $VELMORA_BUILD_DIR).
#
# With --sanitize: the headless code (everything but the window, the Calc
# layer as it is) and its tests in Debug with AddressSanitizer and
# UndefinedBehaviorSanitizer, into build-asan/ (or $VELMORA_ASAN_BUILD_DIR).
#
# With --thread-sanitize: the same code and tests with ThreadSanitizer, into
# build-tsan/ (or $VELMORA_TSAN_BUILD_DIR). Optimised a little (-O1), as a
# ThreadSanitizer build runs several times slower than a plain one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sanitizer_build() {
  local build=$1 flags=$2 link=$3
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_WITH_UI=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$link" \
    -DCMAKE_SHARED_LINKER_FLAGS="$link" >/dev/null
  cmake --build "$build"
}
case "${1:-}" in
  --sanitize)
    # Recoverable checks, made fatal at run time (halt_on_error in
    # scripts/test.sh): only those can be suppressed.
    sanitizer_build "${VELMORA_ASAN_BUILD_DIR:-$top/build-asan}" \
      "-fsanitize=address,undefined -fno-omit-frame-pointer" "-fsanitize=address,undefined"
    exit 0
    ;;
  --thread-sanitize)
    sanitizer_build "${VELMORA_TSAN_BUILD_DIR:-$top/build-tsan}" \
      "-fsanitize=thread -O1 -fno-omit-frame-pointer" "-fsanitize=thread"
    exit 0
    ;;
esac
build=${VELMORA_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
