#!/usr/bin/env bash
# Installs what is missing, builds Velmora and runs every test; then builds
# the headless code with AddressSanitizer and UndefinedBehaviorSanitizer
# (scripts/build.sh --sanitize) and runs its tests again there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh" test
bash "$top/scripts/build.sh"
build=${VELMORA_BUILD_DIR:-$top/build}
status=0
(cd "$build" && ctest --output-on-failure --timeout 900 -j "$(nproc)") || status=$?

bash "$top/scripts/build.sh" --sanitize
asan_build=${VELMORA_ASAN_BUILD_DIR:-$top/build-asan}
# Every finding ends the program that made it; leaks are checked at exit.
# The leak suppressions cover LibreOffice's own libraries only (see the
# file for why).
(cd "$asan_build" &&
  ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$top/scripts/sanitizers/lsan.supp:print_suppressions=0 \
  ctest --output-on-failure --timeout 1800 -j "$(nproc)") || status=$?

# Last, so that a file that is not formatted never hides a test result.
bash "$top/scripts/check-format.sh" || status=1
exit $status
