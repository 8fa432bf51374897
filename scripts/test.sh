#!/usr/bin/env bash
# Builds qxd7_demo and runs every test: the release build, then the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets (each
# for a short fixed time), then the Windows build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
for preset in default asan; do
  echo "== $preset =="
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset"
done

# libFuzzer targets (clang, ASan, UBSan), each for about 20 s on its seed corpus.
echo "== fuzz =="
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz

# The Windows build (MinGW-w64), its tests run under Wine.
echo "== windows =="
# The wine server that the stage starts stays up between its runs; end it
# with the stage, whatever its outcome.
trap 'cmake/wine-run.sh --stop' EXIT
cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows
