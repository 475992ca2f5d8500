#!/usr/bin/env bash
# The browser journeys (e2e/*.test.ts) in headless Chromium against the built
# `zelk --serve` and the stand-in services. Screenshots land in e2e/artifacts/
# (and the acceptance journey's in docs/). Usage: scripts/test-e2e.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${1:-build}"
ZELK_BUILD_DIR="$(realpath "$BUILD_DIR")"
export ZELK_BUILD_DIR
for program in zelk zelk_fake_services; do
  [ -x "$ZELK_BUILD_DIR/$program" ] || { echo "test-e2e: $ZELK_BUILD_DIR/$program is missing; build first" >&2; exit 1; }
done
for tool in chromium ffmpeg ffprobe; do
  command -v "$tool" >/dev/null || { echo "test-e2e: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

mkdir -p e2e/artifacts
# One journey at a time: each starts its own servers and a browser, and the
# renderings would otherwise compete for the same cores.
exec npx --no-install tsx --test --test-concurrency=1 --test-reporter=spec e2e/*.test.ts
