#!/usr/bin/env bash
# Checks the web UI: types, lint, formatting and the Vitest suites.
# Dependencies are installed by scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/../frontend"
npm run --silent typecheck
npm run --silent lint
npm run --silent format:check
npm run --silent test
