/*
 * Puts a recording bus between the session's bus and a servo made for one unit, and finishes the
 * recording when that unit's run ends.
 */
#include "station/unit_trace.h"

#include "cli/interrupt.h"

// The trace path must be set, as it is dereferenced unchecked. Members are built in declaration
// order, each from the one before, and destroyed in reverse, so the servo goes before the bus it
// uses.
UnitTrace::UnitTrace(OpenedBus& bus, const Connection& connection)
    : trace(*connection.trace_path),
      traced(bus.bus(), trace.file(), bus.trace_name()),
      servo(traced, connection.id, connection.timeout_ms) {
    servo.abandoned = termination_requested;  // as the session's own servo
}

UnitTraceEnd::~UnitTraceEnd() {
    // trace_ refers to the owner's pointer, so the reset empties that one too; a pointer that is
    // already empty means there is no trace to finish.
    if (trace_) {
        trace_->trace.finish(record_);
        trace_.reset();
    }
}
