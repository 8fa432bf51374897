#pragma once

// The one place that chooses the transport of a run, and the bus it opens:
// the trace file first, so that a path that cannot be written fails before
// anything reaches the bus, then the transport, the trace around it, and
// the drive at the connection's ID.
#include <memory>
#include <optional>
#include <string>

#include "qxd7/bus.h"
#include "qxd7/servo.h"
#include "run/connection.h"
#include "run/run_trace.h"
#include "verdict/run_record.h"

// The transport the connection names, as the run's record names it.
RecordedTransport chosen_transport(const Connection& connection);

class OpenedBus {
public:
    // Throws what opening the trace file (run_trace.h) or the transport throws.
    OpenedBus(const Connection& connection, RunRecord& record);
    OpenedBus(const OpenedBus&) = delete;
    OpenedBus& operator=(const OpenedBus&) = delete;

    // Closes the transport, then finishes the trace for record.
    ~OpenedBus();

    qxd7::Servo& servo() { return *servo_; }
    // The traced bus under the servo, for a second view of the same drive.
    qxd7::Bus& bus() { return *bus_; }
    // The name a trace gives this bus ("vcan0", "pcan0x51", "dryrun").
    const std::string& trace_name() const { return trace_name_; }

private:
    RunRecord& record_;
    std::optional<RunTrace> trace_;
    std::string trace_name_;
    std::unique_ptr<qxd7::Bus> transport_;
    std::unique_ptr<qxd7::Bus> traced_;
    std::unique_ptr<qxd7::Servo> servo_;
    qxd7::Bus* bus_ = nullptr;  // the traced bus, or the transport without a trace
};
