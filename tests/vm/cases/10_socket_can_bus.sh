#!/usr/bin/env bash
# SocketCanBus against vcan0 and vcan1: its GoogleTest binary, which needs a
# kernel with vcan and root and so runs here rather than on the host.
. "$SUITE_DIR/lib.sh"

[ -x "$QXD7_SOCKETCAN_TESTS" ] || fail "no test binary $QXD7_SOCKETCAN_TESTS (build the qxd7_socketcan_tests target)"
"$QXD7_SOCKETCAN_TESTS" --gtest_brief=1 || fail "qxd7_socketcan_tests failed"
