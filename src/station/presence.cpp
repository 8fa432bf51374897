/*
 * Keeps one state (waiting, arrived or tested) and turns each poll into at most one event. The
 * caller reports polls through answered() and unanswered(), and calls tested() after a test; only
 * from then on can a changed serial number count as a new arrival.
 */
#include "station/presence.h"

Presence::Presence(int gone_after) : gone_after_(gone_after) {}

Presence::Event Presence::unanswered() {
    if (state_ == State::waiting) {
        return Event::none;
    }
    // With gone_after_ at 3, two misses return none and the third reports the removal; an answer
    // in between sets the count back to 0.
    if (++missed_ < gone_after_) {
        return Event::none;
    }
    state_ = State::waiting;
    missed_ = 0;
    tested_sn_.reset();
    return Event::removed;
}

Presence::Event Presence::answered(const std::optional<std::string>& sn) {
    missed_ = 0;
    switch (state_) {
    case State::waiting:
        state_ = State::arrived;
        return Event::arrived;
    case State::arrived:
        return Event::none;
    case State::tested:
        // An answer without a number proves no swap. If the tested unit's number was not known,
        // the first number read differs from the empty optional and counts as a new unit.
        if (sn && sn != tested_sn_) {
            state_ = State::arrived;
            tested_sn_.reset();
            return Event::arrived;
        }
        return Event::none;
    }
    return Event::none;
}

void Presence::tested(const std::optional<std::string>& sn) {
    state_ = State::tested;
    missed_ = 0;
    tested_sn_ = sn;
}
