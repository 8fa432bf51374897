#!/usr/bin/env bash
# Builds qxd7_demo and opens its menu against the simulated drive, through the
# stand-in PCAN-Basic library. Extra words are passed to the program, e.g.
#   scripts/demo.sh read        scripts/demo.sh --dry-run
# Simulator settings go in QXD7_SIM (see README).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
exec build/default/qxd7_demo --dll build/default/sim/libpcanbasic.so "$@"
