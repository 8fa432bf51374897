#pragma once

// The station's loop over units: wait for a unit to answer, identify it,
// (ask the operator to confirm,) test it, hold its verdict until it is
// removed, and again, until the count is reached, the operator ends it, or
// the station stops. The loop decides only the order of these steps; the bus,
// the run of a unit and the screen are behind the two interfaces below, so
// that the rule is tested on a scripted sequence of polls.
#include <optional>
#include <string>

#include "station/shift_tally.h"

struct UnitLoopSettings {
    int gone_after = 3;             // unanswered polls in a row that mean a removal
    std::optional<int> count;       // units after which the session ends
    bool confirm = false;           // the operator confirms each unit first
};

// What a unit said it is.
struct UnitIdentity {
    std::optional<std::string> sn;
    std::optional<std::string> version;
};

struct UnitResult {
    UnitIdentity unit;
    Outcome outcome = Outcome::error;
    double duration_s = 0;
    std::optional<std::string> failure;  // "第 N 行：MESSAGE", or the unit's error
    int exit_status = 1;                  // of the unit's run: 130, 143, 129 when a stop ended it
};

// The operator's answer at the confirmation prompt.
enum class Confirmation { start, mismatch, quit };

class UnitLoopDriver {
public:
    virtual ~UnitLoopDriver() = default;
    // One poll of the bus, a period long. read_sn: a tested unit is held, and
    // the answer should carry its SN, so that a swap without a gap is seen.
    // Nothing when no unit answered; else the SN the answer carried, if any.
    virtual std::optional<std::optional<std::string>> poll(bool read_sn) = 0;
    // Whether Ctrl+C, SIGTERM or SIGHUP asked the session to end.
    virtual bool stop_requested() = 0;
    // Reads the unit's SN and version (nothing of what did not answer).
    virtual UnitIdentity identify() = 0;
    // Asks the operator to confirm the unit; for a mismatch, its message.
    virtual Confirmation confirm(const UnitIdentity& unit, std::string& mismatch) = 0;
    // Runs the script on the unit (or, with a mismatch, records the unit as
    // an error with it and sends nothing more) and writes its records. Throws
    // for a failure of the station itself, after the unit's records.
    virtual UnitResult test(const UnitIdentity& unit, int attempt, const std::optional<std::string>& mismatch) = 0;
};

class UnitLoopView {
public:
    virtual ~UnitLoopView() = default;
    virtual void waiting(const ShiftTally& tally) = 0;  // before each poll of a wait
    virtual void detected() = 0;
    virtual void verdict(const UnitResult& result, const ShiftTally& tally) = 0;
    virtual void removed() = 0;
    virtual void summary(const ShiftTally& tally) = 0;
};

// Runs the session, the summary last; returns its exit status: 0 when the
// count was reached, the operator quit or a stop came while no unit was under
// test; the unit run's status when a stop ended it (130, 143, 129). A
// failure of the station is rethrown after the summary.
int run_unit_loop(UnitLoopDriver& driver, UnitLoopView& view, const UnitLoopSettings& settings, ShiftTally& tally);
