#pragma once

// The trace of one unit, when the trace path names each unit ("{sn}",
// "{utc}"): from the unit's SN read to its records, the bus its reads and
// its script go through. The polls between units are in no unit's trace.
#include <memory>

#include "qxd7/servo.h"
#include "qxd7/trace_bus.h"
#include "run/connection.h"
#include "run/run_trace.h"
#include "run/transport_choice.h"
#include "verdict/run_record.h"

struct UnitTrace {
    // bus: the session's bus, opened without a trace.
    UnitTrace(OpenedBus& bus, const Connection& connection);
    RunTrace trace;
    qxd7::TraceBus traced;
    qxd7::Servo servo;
};

// Finishes the unit's trace when the unit's run ends, however it ends, so
// that its records list it.
class UnitTraceEnd {
public:
    UnitTraceEnd(std::unique_ptr<UnitTrace>& trace, RunRecord& record) : trace_(trace), record_(record) {}
    UnitTraceEnd(const UnitTraceEnd&) = delete;
    UnitTraceEnd& operator=(const UnitTraceEnd&) = delete;
    ~UnitTraceEnd();

private:
    std::unique_ptr<UnitTrace>& trace_;
    RunRecord& record_;
};
