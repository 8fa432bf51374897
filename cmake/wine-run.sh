#!/bin/sh
# Runs one Windows program under Wine without a display, for CTest
# (CMAKE_CROSSCOMPILING_EMULATOR) and the black-box runner (--launcher):
#   cmake/wine-run.sh PROGRAM.exe [ARGUMENT...]
#   cmake/wine-run.sh --prepare      (only make the prefix and start the server)
#   cmake/wine-run.sh --stop         (end the prefix's server and the programs under it)
# The program's standard streams and exit status are passed through untouched.
#
# - A prefix of its own (QXD7_WINEPREFIX, else one under the user's cache
#   directory), made once under a lock before the first run, so that Wine's
#   first-run messages never reach a program's output.
# - Of Wine's debug output only its errors, so that a program Wine cannot
#   start (a DLL it cannot load, an address it must map already taken) never
#   fails without a word; no Mono or Gecko installer, no menu entries.
# - One wine server for the prefix, started here and staying up until it is
#   ended (WINEPREFIX=PREFIX wineserver -k). A server that ended after a time
#   without programs could end just as a program starts; Wine then starts a
#   server of its own (Debian's, which ends as soon as its last program does,
#   so the next program meets it ending in turn), and that program hands its
#   standard streams to Wine's services, which keep a test runner waiting.
# - What the server, Wine's services and the steps below write goes into
#   PREFIX.log, never into a caller's pipes. A step of this script that fails
#   is named on standard error with its exit status and what it wrote there,
#   and the script ends with that status.
set -u

cache_home=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}
WINEPREFIX=${QXD7_WINEPREFIX:-$cache_home/qxd7_demo/wine-x86_64}
WINEARCH=win64
WINEDEBUG=-all,err+all
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY
log=$WINEPREFIX.log

# failed STATUS STEP: names a step of this script that failed, and ends the
# script with its status.
failed() {
    echo "wine-run.sh: $2 failed with status $1 (prefix $WINEPREFIX)" >&2
    exit "$1"
}

# in_background COMMAND...: runs a command of Wine's that may leave processes
# behind (the server, its services): in /, its output appended to the log,
# none of it on the caller's streams or the lock.
in_background() {
    (cd / && exec "$@") </dev/null >>"$log" 2>&1 9>&-
}

# wine_step COMMAND...: in_background, and a step that fails ends the script,
# after what it wrote.
wine_step() {
    mark=$(wc -c <"$log")
    in_background "$@" || wine_step_failed $? "$*"
}

# wine_step_failed STATUS STEP: as failed, with what the step wrote to the log
# since the mark.
wine_step_failed() {
    echo "wine-run.sh: $2 failed with status $1 (prefix $WINEPREFIX); it wrote:" >&2
    tail -c +"$((mark + 1))" "$log" >&2
    exit "$1"
}

if [ "${1-}" = "--stop" ]; then
    # Nothing to end when no server runs for the prefix.
    [ -d "$WINEPREFIX" ] || exit 0
    (cd / && exec wineserver -k) </dev/null >/dev/null 2>&1 || true
    exit 0
fi

mkdir -p "$(dirname "$WINEPREFIX")" || failed $? "mkdir -p $(dirname "$WINEPREFIX")"
(
    flock 9 || failed $? "flock $WINEPREFIX.lock"
    : >>"$log" || failed $? "opening $log"
    if [ ! -f "$WINEPREFIX/.qxd7-ready" ]; then
        # Only a prefix left half-made by an earlier run is made anew.
        if [ -e "$WINEPREFIX" ] && [ ! -f "$WINEPREFIX/.qxd7-making" ]; then
            echo "wine-run.sh: $WINEPREFIX was not made by this script; name a new folder in QXD7_WINEPREFIX" >&2
            exit 1
        fi
        rm -rf "$WINEPREFIX" || failed $? "rm -rf $WINEPREFIX"
        mkdir -p "$WINEPREFIX" || failed $? "mkdir -p $WINEPREFIX"
        touch "$WINEPREFIX/.qxd7-making" || failed $? "touch $WINEPREFIX/.qxd7-making"
        wine_step wineboot --init
        wine_step wineserver --wait
        touch "$WINEPREFIX/.qxd7-ready" || failed $? "touch $WINEPREFIX/.qxd7-ready"
        rm -f "$WINEPREFIX/.qxd7-making" || failed $? "rm -f $WINEPREFIX/.qxd7-making"
    fi
    # Unless a server already serves this prefix (status 2), start one and let
    # wineboot start Wine's background services under it: whatever starts
    # them hands them its standard streams, which must not be a caller's pipes.
    mark=$(wc -c <"$log")
    in_background wineserver -p
    status=$?
    case $status in
        0) wine_step wineboot ;;
        2) ;;
        *) wine_step_failed "$status" "wineserver -p" ;;
    esac
) 9>"$WINEPREFIX.lock" || exit

[ "${1-}" = "--prepare" ] && exit 0
exec wine "$@"
