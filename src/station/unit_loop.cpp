/*
 * Drives a session as rounds of wait, identify, confirm, test and hold, with Presence deciding
 * from the polls when a unit has come or gone. The driver does the work, the view shows it, and
 * the tally, owned by the caller, carries the counts and attempt numbers across rounds. Each way
 * out, apart from an exception outside the test, shows the summary first.
 */
#include "station/unit_loop.h"

#include "station/presence.h"

namespace {

// These are 128 plus the signal number, the shell's convention: SIGHUP 1, SIGINT 2 and SIGTERM 15.
bool stopped_by_signal(int exit_status) {
    return exit_status == 130 || exit_status == 143 || exit_status == 129;
}

}  // namespace

int run_unit_loop(UnitLoopDriver& driver, UnitLoopView& view, const UnitLoopSettings& settings, ShiftTally& tally) {
    Presence presence(settings.gone_after);
    bool swapped = false;  // a new unit answered where the last one was held
    for (;;) {
        // Checked before the first wait as well, so a count of 0 ends the session without a poll.
        if (settings.count && tally.tested() >= *settings.count) {
            break;
        }
        // After a swap the wait must be skipped: presence is already in its arrived state and
        // would report no second arrival, so this loop would keep polling a unit that is there.
        while (!swapped) {
            if (driver.stop_requested()) {
                view.summary(tally);
                return 0;
            }
            view.waiting(tally);
            const auto answer = driver.poll(false);
            // Unanswered polls are not passed on here, because while waiting they change nothing
            // in presence.
            if (answer && presence.answered() == Presence::Event::arrived) {
                break;
            }
        }
        swapped = false;
        view.detected();
        const UnitIdentity unit = driver.identify();
        std::optional<std::string> mismatch;
        if (settings.confirm) {
            std::string message;
            const Confirmation answer = driver.confirm(unit, message);
            if (answer == Confirmation::quit) {
                break;
            }
            if (answer == Confirmation::mismatch) {
                mismatch = message;
            }
        }
        const int attempt = tally.next_attempt(unit.sn);
        UnitResult result;
        try {
            result = driver.test(unit, attempt, mismatch);
        } catch (...) {
            // The unit is counted before the summary, so that the summary and the caller's tally
            // both include the one on which the station failed.
            tally.add(unit.sn, Outcome::error);
            view.summary(tally);
            throw;
        }
        // The SN comes from the result, not from identify(), since the run may have read one that
        // identify() missed.
        tally.add(result.unit.sn, result.outcome);
        // Both conditions are needed: an aborted run with another exit status gets a normal
        // verdict and the session goes on.
        if (result.outcome == Outcome::aborted && stopped_by_signal(result.exit_status)) {
            view.summary(tally);
            return result.exit_status;
        }
        view.verdict(result, tally);
        presence.tested(result.unit.sn);
        if (settings.count && tally.tested() >= *settings.count) {
            break;
        }
        // The verdict holds until the unit is removed or another takes its place.
        for (;;) {
            if (driver.stop_requested()) {
                view.summary(tally);
                return 0;
            }
            const auto answer = driver.poll(true);
            const Presence::Event event = answer ? presence.answered(*answer) : presence.unanswered();
            if (event == Presence::Event::removed) {
                view.removed();
                break;
            }
            if (event == Presence::Event::arrived) {
                swapped = true;
                break;
            }
        }
    }
    view.summary(tally);
    return 0;
}
