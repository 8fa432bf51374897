#pragma once

// Whether a unit is on the bus, from the answers to the station's polls: a
// unit arrives with its first answer; it is removed after a number of
// unanswered polls in a row; a different serial number answering where the
// tested unit was (a swap faster than the polls) is a new unit. A pure rule
// over a sequence of polls, so that the loop's timing never decides it.
#include <optional>
#include <string>

class Presence {
public:
    enum class Event { none, arrived, removed };

    // gone_after: unanswered polls in a row that mean the unit was removed (1..100).
    explicit Presence(int gone_after);

    // A poll that got no answer (a time-out, or only bus-status messages).
    Event unanswered();

    // A poll answered; sn: the serial number the answer carried, where the
    // loop reads it (while a tested unit stays), nothing otherwise.
    Event answered(const std::optional<std::string>& sn = std::nullopt);

    // The unit that arrived has been tested; sn: what it said it is (nothing
    // when its SN could not be read).
    void tested(const std::optional<std::string>& sn);

    bool unit_present() const { return state_ != State::waiting; }

private:
    enum class State { waiting, arrived, tested };
    int gone_after_;
    int missed_ = 0;
    State state_ = State::waiting;
    std::optional<std::string> tested_sn_;
};
