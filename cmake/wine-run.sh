#!/bin/sh
# Runs one Windows program under Wine without a display, for CTest
# (CMAKE_CROSSCOMPILING_EMULATOR) and the black-box runner (--launcher):
#   cmake/wine-run.sh PROGRAM.exe [ARGUMENT...]
#   cmake/wine-run.sh --prepare      (only make the prefix and start the server)
# The program's standard streams and exit status are passed through untouched.
#
# - A prefix of its own (QXD7_WINEPREFIX, else one under the user's cache
#   directory), made once under a lock before the first run, so that Wine's
#   first-run messages never reach a program's output.
# - No debug channels, no Mono or Gecko installer, no menu entries.
# - A wine server that stays up between runs, with its output on /dev/null:
#   the server a run starts by itself lingers for seconds holding the caller's
#   pipes, and a test runner then waits for it after every run.
set -eu

cache_home=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}
WINEPREFIX=${QXD7_WINEPREFIX:-$cache_home/qxd7_demo/wine-x86_64}
WINEARCH=win64
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY

# Seconds the server waits for the next run before it ends by itself.
linger_seconds=120

mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.qxd7-ready" ]; then
        # Only a prefix left half-made by an earlier run is made anew.
        if [ -e "$WINEPREFIX" ] && [ ! -f "$WINEPREFIX/.qxd7-making" ]; then
            echo "wine-run.sh: $WINEPREFIX was not made by this script; name a new folder in QXD7_WINEPREFIX" >&2
            exit 1
        fi
        rm -rf "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        touch "$WINEPREFIX/.qxd7-making"
        wineboot --init </dev/null >/dev/null 2>&1 9>&-
        wineserver --wait </dev/null >/dev/null 2>&1 9>&- || true
        touch "$WINEPREFIX/.qxd7-ready"
        rm -f "$WINEPREFIX/.qxd7-making"
    fi
    # Unless a server already serves this prefix, start one and let wineboot
    # start Wine's background services under it: whatever starts them hands
    # them its standard streams, which must not be a caller's pipes.
    if wineserver -p"$linger_seconds" </dev/null >/dev/null 2>&1 9>&-; then
        wineboot </dev/null >/dev/null 2>&1 9>&- || true
    fi
) 9>"$WINEPREFIX.lock"

[ "${1-}" = "--prepare" ] && exit 0
exec wine "$@"
