#!/usr/bin/env bash
# Installs what building and running needs, builds Velmora and starts the
# window with the arguments given (`bash scripts/start.sh FOLDER` starts on
# FOLDER). Without a display it says so and how to use the batch program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh" run
bash "$top/scripts/build.sh"
build=${VELMORA_BUILD_DIR:-$top/build}
cli=$build/cli/velmora-cli
if [ ! -x "$build/ui/velmora" ]; then
  [ $# -eq 0 ] && set -- --help
  exec "$cli" "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "The window needs a display (DISPLAY or WAYLAND_DISPLAY); without one use the batch program: $cli --help, e.g. $cli list FOLDER" >&2
  exit 1
fi
exec "$build/ui/velmora" "$@"
