#!/usr/bin/env bash
# Starts zelk: the window when a display can be used, otherwise the browser mode.
set -euo pipefail
BUILD_DIR="${1:-build}"
cd "$(dirname "$0")/.."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD_DIR/zelk"
fi
echo "No display found: starting zelk in browser mode. Open the address below in a web browser."
exec "$BUILD_DIR/zelk" --serve --port "${ZELK_PORT:-0}"
