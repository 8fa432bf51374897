#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test qxd7_demo.
set -euo pipefail

packages=(cmake make g++ clang googletest libgtest-dev libgmock-dev libbenchmark-dev python3)
# Fuzz targets (preset fuzz): libFuzzer and the sanitizer runtimes, which clang only recommends
packages+=(libclang-rt-dev)
# SocketCAN tests (tests/vm): a VM under QEMU with vcan interfaces, and the CAN tools used in it
packages+=(qemu-system-x86 busybox-static can-utils iproute2)
# Windows build (preset windows): MinGW-w64 cross compilers, and Wine to run its tests.
# Wine's preloader (only suggested by wine64) reserves the addresses Windows
# programs need before anything else is mapped; without it the randomly placed
# heap of the loader now and then covers 0x7ffe0000, and Wine cannot start a
# program ("failed to map the shared user data", status 1).
packages+=(g++-mingw-w64-x86-64 wine wine64 wine64-preloader)
# Plot tests: a headless browser opens the written page; a CJK font for its Chinese labels
packages+=(chromium fonts-wqy-microhei)
# scripts/bench.sh: python-can, measured beside the program; GNU time for peak RSS
packages+=(python3-can time)
# Ctrl+C cases in a real terminal (tests/cli/test_interrupt.py): output stopped with Ctrl+S
packages+=(tmux)
# Packaging (cmake --build BUILD --target package): the .deb's dependencies,
# its checks, and the manual page and completion it carries
packages+=(dpkg-dev file lintian man-db bash-completion)
# Result records of a run (tests/cli/test_record.py): the JSON record checked against
# docs/result.schema.json, the JUnit file read as CI servers read it
packages+=(python3-jsonschema python3-junitparser)
# JSON read back by the tests of the record writers (header-only, so the
# Windows cross build can use it too)
packages+=(nlohmann-json3-dev)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
