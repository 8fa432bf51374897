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
    // Throws what opening the trace file or the transport throws. A trace
    // path with "{sn}" or "{utc}" (support/record_path.h) is written under a
    // temporary name in its fixed folder while the run goes.
    OpenedBus(const Connection& connection, RunRecord& record);
    OpenedBus(const OpenedBus&) = delete;
    OpenedBus& operator=(const OpenedBus&) = delete;

    // Closes the transport, then the trace: one with placeholders is renamed
    // to its resolved name (never in place of a file: NAME-2.EXT, …; when
    // that fails it stays under its temporary name). A trace that holds a
    // frame is listed in record's files.
    ~OpenedBus();

    qxd7::Servo& servo() { return *servo_; }
    // The traced bus under the servo, for a second view of the same drive.
    qxd7::Bus& bus() { return *bus_; }

private:
    RunRecord& record_;
    std::string trace_given_;
    std::string trace_temporary_;  // of a trace path with placeholders
    std::optional<qxd7::TraceFile> trace_file_;
    std::unique_ptr<qxd7::Bus> transport_;
    std::unique_ptr<qxd7::Bus> traced_;
    std::unique_ptr<qxd7::Servo> servo_;
    qxd7::Bus* bus_ = nullptr;  // the traced bus, or the transport without a trace
};
