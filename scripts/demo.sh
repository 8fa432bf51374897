#!/usr/bin/env bash
# Builds qxd7_demo and opens its menu on the frame preview transport.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
exec build/default/qxd7_demo --dry-run "$@"
