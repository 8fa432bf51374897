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
#include "qxd7/trace_file.h"
#include "run/connection.h"
#include "verdict/run_record.h"

// The transport the connection names, as the run's record names it.
RecordedTransport chosen_transport(const Connection& connection);

class OpenedBus {
public:
    // Lists the trace in record's files. Throws what opening the trace file
    // or the transport throws.
    OpenedBus(const Connection& connection, RunRecord& record);
    OpenedBus(const OpenedBus&) = delete;
    OpenedBus& operator=(const OpenedBus&) = delete;

    qxd7::Servo& servo() { return *servo_; }

private:
    std::optional<qxd7::TraceFile> trace_file_;
    std::unique_ptr<qxd7::Bus> transport_;
    std::unique_ptr<qxd7::Bus> traced_;
    std::unique_ptr<qxd7::Servo> servo_;
};
