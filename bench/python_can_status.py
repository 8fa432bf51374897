#!/usr/bin/python3
"""The status exchange with the drive at ID 1 through python-can.

  python_can_status.py IFACE      one exchange; prints the reply's 8 bytes
  python_can_status.py IFACE N    N exchanges; prints each one's time in ns
"""
import sys
import time

import can


def exchange(bus):
    bus.send(can.Message(arbitration_id=0x001, data=[0xA0], is_extended_id=False))
    deadline = time.monotonic() + 1.0
    while True:
        reply = bus.recv(timeout=max(0.0, deadline - time.monotonic()))
        if reply is None:
            raise SystemExit("no reply")
        if (reply.arbitration_id == 0x101 and not reply.is_extended_id and reply.dlc == 8
                and reply.data[0] == 0xA0):
            return reply


def main():
    with can.Bus(interface="socketcan", channel=sys.argv[1]) as bus:
        if len(sys.argv) == 2:
            print(" ".join("%02X" % b for b in exchange(bus).data))
            return
        took = []
        for _ in range(int(sys.argv[2])):
            start = time.perf_counter_ns()
            exchange(bus)
            took.append(time.perf_counter_ns() - start)
        print("\n".join(str(ns) for ns in took))


main()
