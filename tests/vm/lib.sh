# lib.sh - helpers for the bash cases of vcan_suite.sh.  A case starts with
#   . "$SUITE_DIR/lib.sh"
# which also turns on `set -euo pipefail`.
#
#   fail MESSAGE...            print "FAIL: MESSAGE" and end the case (status 1)
#   skip MESSAGE...            print "SKIP: MESSAGE" and end the case (status 77)
#   expect_eq WHAT EXPECTED ACTUAL
#                              fail unless the two strings are equal, showing both
#   start_bg NAME CMD [ARG]... start CMD in the background (stdin /dev/null,
#                              stdout+stderr into $CASE_TMP/NAME.log)
#   wait_bg NAME               wait until NAME ends by itself; returns its status
#   stop_bg NAME               send NAME a SIGTERM and wait for it; returns 0
#                              if it ended by that signal or with status 0,
#                              else its status (and prints its log)
#   bg_log NAME                path of NAME's log
#   wait_until CMD [ARG]...    run CMD every 0.05 s until it succeeds
#   wait_listener IFACE [N]    wait until IFACE has at least N [1] CAN receive
#                              filters registered (a candump, a simulator or
#                              another socket bound to IFACE and reading)
#
# Background processes still running when the case exits are stopped by an
# EXIT trap; a case that sets its own EXIT trap should call stop_all_bg in it.
# Nothing here measures time: a wait that never ends is ended by the suite's
# per-case limit (VCAN_CASE_TIMEOUT).

set -euo pipefail

fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
skip() { printf 'SKIP: %s\n' "$*"; exit 77; }

expect_eq() {
    [ "$2" = "$3" ] && return 0
    printf "FAIL: %s\n  expected: '%s'\n  actual:   '%s'\n" "$1" "$2" "$3" >&2
    exit 1
}

declare -A VCAN_BG_PID=()

bg_log() { printf '%s/%s.log' "$CASE_TMP" "$1"; }

start_bg() {
    local name=$1
    shift
    [ -z "${VCAN_BG_PID[$name]:-}" ] || fail "start_bg: $name is already running"
    "$@" </dev/null >"$(bg_log "$name")" 2>&1 &
    VCAN_BG_PID[$name]=$!
}

wait_bg() {
    local pid=${VCAN_BG_PID[$1]:?wait_bg: no background process $1} rc=0
    wait "$pid" || rc=$?
    unset 'VCAN_BG_PID[$1]'
    return "$rc"
}

stop_bg() {
    local pid=${VCAN_BG_PID[$1]:?stop_bg: no background process $1} rc=0
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || rc=$?
    unset 'VCAN_BG_PID[$1]'
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 143 ]; then
        printf '%s ended with status %s; its output:\n' "$1" "$rc" >&2
        sed 's/^/  /' "$(bg_log "$1")" >&2
        return "$rc"
    fi
    return 0
}

stop_all_bg() {
    local name
    for name in "${!VCAN_BG_PID[@]}"; do
        kill -TERM "${VCAN_BG_PID[$name]}" 2>/dev/null || true
        wait "${VCAN_BG_PID[$name]}" 2>/dev/null || true
    done
    VCAN_BG_PID=()
}
trap stop_all_bg EXIT

wait_until() {
    until "$@"; do sleep 0.05; done
}

# Number of receive filters registered on IFACE, from the CAN core's lists.
can_filters() {
    cat /proc/net/can/rcvlist_* 2>/dev/null | awk -v dev="$1" '$1 == dev { n++ } END { print n + 0 }'
}

wait_listener() {
    local dev=$1 want=${2:-1}
    [ -e "/sys/class/net/$dev" ] || fail "wait_listener: no interface $dev"
    until [ "$(can_filters "$dev")" -ge "$want" ]; do sleep 0.05; done
}
