#!/usr/bin/env bash
# vcan_suite.sh - qxd7_demo's SocketCAN tests, run in one VM boot.
#
# Usage: tests/vm/vcan_suite.sh BUILD_DIR
#
# On the host this script boots one throwaway VM with tests/vm/run-in-vm.sh
# and runs itself inside it.  Inside the VM (RUN_IN_VM=1, vcan0 and vcan1 up)
# it runs every case in tests/vm/cases/, one after the other in name order
# (LC_ALL=C sort; prefix names with digits to order them):
#   cases/*.sh   run with /bin/bash
#   cases/*.py   run with /usr/bin/python3 (never a pyenv shim: under
#                emulation a shim takes seconds to start)
# Other files in cases/ are ignored; shared helpers live next to this script
# (lib.sh for bash cases; python modules here are importable by python cases).
#
# A case's exit status: 0 = passed, 77 = skipped, anything else = failed.
# A case runs as root, stdin /dev/null, stdout and stderr both going to the
# suite's stdout, current directory = its own empty scratch directory, with
# this environment on top of the caller's:
#   BUILD_DIR    the build directory given to this script (absolute)
#   SOURCE_DIR   the source tree (absolute)
#   SUITE_DIR    tests/vm in the source tree (bash cases: . "$SUITE_DIR/lib.sh")
#   QXD7_DEMO    the built program [$BUILD_DIR/qxd7_demo]
#   QXD7_SIM_BIN the simulated drive on a CAN interface [$BUILD_DIR/sim/qxd7_sim]
#   QXD7_SOCKETCAN_TESTS  the SocketCAN transport's GoogleTest binary
#                [$BUILD_DIR/tests/unit/qxd7_socketcan_tests]
#   CASE_TMP     the case's scratch directory, removed after the case
#   PYTHON3      /usr/bin/python3
#   PYTHONPATH   $SUITE_DIR first
#   PATH         /usr/sbin:/usr/bin:/sbin:/bin
# Each case runs in a process group of its own; processes it leaves running
# are killed when it ends.  A case that runs longer than VCAN_CASE_TIMEOUT
# seconds [300] is stopped and fails (a guard against hangs, not a measure).
# Only VM and emulation failures end the suite early.
#
# The last line is "N passed, M failed" (", K skipped" added when K > 0).
# Exit status: 0 when no case failed, 1 otherwise, 2 on a usage error,
# 77 when this host cannot boot the VM (no qemu-system-x86_64, not x86-64
# Linux), or the VM runner's own status (124 time limit, 125 VM failure).
#
# Environment knobs:
#   VCAN_CASES="PATTERN..."  run only the cases whose file names match one of
#                            the shell patterns, e.g. VCAN_CASES='*smoke*'
#   VCAN_CASE_TIMEOUT=SEC    per-case limit [300]
#   VM_TIMEOUT=SEC           limit for the whole boot [1500]; the other VM_*
#                            knobs of run-in-vm.sh apply as well
set -u -o pipefail

suite_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || exit 2
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: ${0##*/} BUILD_DIR" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd) || exit 2

# ------------------------------------------------------------------ host --

if [ "${RUN_IN_VM:-}" != 1 ]; then
    qemu=${VM_QEMU:-qemu-system-x86_64}
    if [ "$(uname -s)" != Linux ] || [ "$(uname -m)" != x86_64 ]; then
        echo "SKIP: the SocketCAN tests boot an x86-64 Linux VM; this host is $(uname -s) $(uname -m)"
        exit 77
    fi
    if ! command -v "$qemu" >/dev/null 2>&1; then
        echo "SKIP: $qemu not found; the SocketCAN tests need it to boot a VM with vcan" \
             "interfaces (scripts/setup.sh installs qemu-system-x86, busybox-static and can-utils)"
        exit 77
    fi
    export VM_TIMEOUT=${VM_TIMEOUT:-1500}
    exec /bin/bash "$suite_dir/run-in-vm.sh" -- /bin/bash "$suite_dir/vcan_suite.sh" "$build_dir"
fi

# -------------------------------------------------------------------- VM --

export BUILD_DIR=$build_dir
export SOURCE_DIR=${suite_dir%/tests/vm}
export SUITE_DIR=$suite_dir
export QXD7_DEMO=${QXD7_DEMO:-$build_dir/qxd7_demo}
export QXD7_SIM_BIN=${QXD7_SIM_BIN:-$build_dir/sim/qxd7_sim}
export QXD7_SOCKETCAN_TESTS=${QXD7_SOCKETCAN_TESTS:-$build_dir/tests/unit/qxd7_socketcan_tests}
export PYTHON3=/usr/bin/python3
export PYTHONPATH=$suite_dir${PYTHONPATH:+:$PYTHONPATH}
export PYTHONDONTWRITEBYTECODE=1
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
case_timeout=${VCAN_CASE_TIMEOUT:-300}
case $case_timeout in ''|*[!0-9]*|0) echo "VCAN_CASE_TIMEOUT must be a positive integer" >&2; exit 2;; esac
read -r -a patterns <<< "${VCAN_CASES:-*}"

selected() {   # selected NAME: true if NAME matches one of VCAN_CASES
    local p
    for p in "${patterns[@]}"; do
        # shellcheck disable=SC2053   # $p is a pattern on purpose
        [[ $1 == $p ]] && return 0
    done
    return 1
}

passed=0 failed=0 skipped=0 failed_names=()

# run_case FILE: runs one case and counts its result.
run_case() {
    local file=$1 name=${1##*/} tmp pid rc cmd
    case $name in
        *.sh) cmd=(/bin/bash "$file") ;;
        *.py) cmd=("$PYTHON3" "$file") ;;
    esac
    tmp=$(mktemp -d /tmp/vcan-case.XXXXXX) || { echo "cannot create a scratch directory" >&2; exit 1; }
    echo "=== $name"
    # set -m gives the case a process group of its own (its id is $!), so
    # that whatever it leaves behind can be found and killed.
    set -m
    (
        cd "$tmp" || exit 1
        export CASE_TMP=$tmp
        exec timeout --verbose -k 10 "$case_timeout" "${cmd[@]}"
    ) </dev/null 2>&1 &
    pid=$!
    set +m
    wait "$pid"; rc=$?
    if kill -0 -- "-$pid" 2>/dev/null; then
        echo "note: $name left processes running; they are killed"
        kill -KILL -- "-$pid" 2>/dev/null
    fi
    rm -rf "$tmp"
    case $rc in
        0)  echo "PASS $name"; passed=$((passed + 1)) ;;
        77) echo "SKIP $name"; skipped=$((skipped + 1)) ;;
        124) echo "FAIL $name (stopped after VCAN_CASE_TIMEOUT=$case_timeout s)"
             failed=$((failed + 1)); failed_names+=("$name") ;;
        *)  echo "FAIL $name (exit status $rc)"; failed=$((failed + 1)); failed_names+=("$name") ;;
    esac
}

while IFS= read -r file; do
    [ -n "$file" ] || continue
    selected "${file##*/}" && run_case "$file"
done < <(shopt -s nullglob; printf '%s\n' "$suite_dir"/cases/*.sh "$suite_dir"/cases/*.py | LC_ALL=C sort)

[ "$failed" -eq 0 ] || echo "failed: ${failed_names[*]}"
summary="$passed passed, $failed failed"
[ "$skipped" -eq 0 ] || summary+=", $skipped skipped"
echo "$summary"
[ "$failed" -eq 0 ]
