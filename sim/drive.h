#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

#include "drive_settings.h"
#include "qxd7/frame.h"

namespace qxd7sim {

// A simulated QX-D7 drive on a CAN bus, driven by the frames it hears and by
// the clock; it has no thread of its own. Its frames carry the kinds of
// qxd7::frame_kind, as any transport delivers them.
class Drive {
public:
    using Clock = std::chrono::steady_clock;

    // The drive with device ID id (1..127); of the settings, ids is not looked at.
    Drive(int id, DriveSettings settings, Clock::time_point now = Clock::now());

    // Hears one frame from the bus (any identifier) and queues the answers.
    void hear(const qxd7::Frame& frame, Clock::time_point now = Clock::now());

    // Takes the next queued frame if it is due by now.
    bool take_due(qxd7::Frame& frame, Clock::time_point now = Clock::now());

    // When the next queued frame is due; false when nothing is queued.
    bool next_due(Clock::time_point& when) const;

    int id() const { return id_; }
    // The position moves heard since power-up (see DriveSettings::wear_percent).
    long long moves() const { return moves_; }

private:
    enum class Motion { idle, position, pwm };

    void advance(Clock::time_point now);
    double leg_end() const;
    void queue(const qxd7::Frame& frame, Clock::time_point due);
    void reply(const qxd7::Frame& frame, Clock::time_point now);
    void queue_junk(int count, Clock::time_point now);
    qxd7::Frame status_reply(std::uint8_t code) const;
    void answer_version(Clock::time_point now);

    int id_;
    DriveSettings settings_;
    Clock::time_point last_update_;
    double position_;     // raw units
    Motion motion_ = Motion::idle;
    double move_from_ = 0;  // raw units, where the current position move began
    int move_fault_ = 0;    // status code the current position move stops with halfway; 0 = none
    long long moves_ = 0;
    double target_ = 0;   // raw units
    bool overshooting_ = false;  // on the way past the target, to overshoot_to_
    double overshoot_to_ = 0;    // raw units
    double rate_ = 0;     // raw units per second, signed for PWM
    int speed_ = 0;       // reported speed, 0.001 stroke per second
    int current_ = 0;     // reported current, mA
    int current_limit_ = 0;
    bool with_current_ = true;
    int fault_;
    unsigned foreign_kind_ = 0;
    std::deque<std::pair<Clock::time_point, qxd7::Frame>> queue_;
};

}  // namespace qxd7sim
