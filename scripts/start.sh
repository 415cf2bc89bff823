#!/usr/bin/env bash
# Installs what is missing, builds Velmora and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
build=${VELMORA_BUILD_DIR:-$top/build}
if [ -x "$build/ui/velmora" ]; then
  exec "$build/ui/velmora"
fi
exec "$build/cli/velmora-cli" --help
