#!/usr/bin/env bash
# The VM's CAN setup the other cases rely on: vcan0 and vcan1 exist and are
# up, and a frame sent on vcan0 reaches a receiver unchanged.
. "$SUITE_DIR/lib.sh"

for dev in vcan0 vcan1; do
    [ -e "/sys/class/net/$dev" ] || fail "$dev does not exist"
    expect_eq "$dev link type (ARPHRD_CAN)" 280 "$(cat "/sys/class/net/$dev/type")"
    ip -details link show "$dev" | grep -Eq '^ +vcan( |$)' || fail "$dev is not a vcan interface"
    flags=$(cat "/sys/class/net/$dev/flags")
    (( flags & 0x1 )) || fail "$dev is not up (flags $flags)"
done

start_bg candump candump -L -n 1 vcan0
wait_listener vcan0
cansend vcan0 123#DEADBEEF
wait_bg candump || fail "candump ended with status $?: $(cat "$(bg_log candump)")"
# candump -L: "(seconds.microseconds) interface id#data"
expect_eq "frame seen by candump" "vcan0 123#DEADBEEF" \
    "$(sed -E 's/^\([0-9]+\.[0-9]+\) //' "$(bg_log candump)")"
