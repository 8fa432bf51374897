/*
 * Simulates one drive on the bus against a clock the caller supplies. A command heard first moves
 * the model up to the present, then changes its motion and queues the replies with the time each
 * is due; the caller collects them once that time has come. Position, speed and current are worked
 * out only when the model is advanced, so a reply shows the state of the last advance. The
 * settings add faults, wear, delays and unrelated frames to this path.
 */
#include "drive.h"

#include <algorithm>
#include <cmath>

#include "qxd7/protocol.h"

namespace qxd7sim {

namespace {

using namespace qxd7::protocol;

constexpr double kRawPerStroke = kMaxRaw;
constexpr int kStatusEndStop = 0x02;  // PWM pushing against an end of the stroke
// Foreign frames come from another kind of node at 0x180 + ID, above every
// reply identifier (0x101..0x17F), so that no scan takes one for a drive.
constexpr std::uint32_t kForeignNodeBase = 0x180;

// The bytes must fit frame.data, since the copy has no bound of its own; flags stay zero, which
// marks a standard data frame.
qxd7::Frame data_frame(std::uint32_t id, std::initializer_list<std::uint8_t> bytes) {
    qxd7::Frame frame{};
    frame.id = id;
    frame.dlc = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), frame.data.begin());
    return frame;
}

// The range of a signed 12-bit field, so that masking with 0xFFF in status_reply() loses no sign.
int clamp_12_bit(int value) {
    return std::clamp(value, -2048, 2047);
}

int sign(double value) {
    return value < 0 ? -1 : 1;
}

// The share of the commanded speed the m-th position move runs at.
double wear_factor(double wear_percent, long long move) {
    if (wear_percent == 0) {
        return 1;
    }
    // Integer division makes the speed fall in steps: moves 1 to kMovesPerWearStep get exponent 0
    // and run at full speed. With 10 percent wear the third such group runs at 0.9 squared, or
    // 0.81.
    auto steps = static_cast<double>((move - 1) / DriveSettings::kMovesPerWearStep);
    return std::pow(1 - wear_percent / 100, steps);
}

}  // namespace

Drive::Drive(int id, DriveSettings settings, Clock::time_point now)
    : id_(id),
      settings_(std::move(settings)),
      last_update_(now),
      position_(settings_.position),
      fault_(settings_.fault) {
    // These frames are due at once, so they wait in the queue before the first command is heard.
    queue_junk(settings_.pending, now);
}

// Moves the position by the time since the last call, then derives speed and current from the
// motion that results. A call with no time elapsed still refreshes both, which hear() relies on.
void Drive::advance(Clock::time_point now) {
    double seconds = std::chrono::duration<double>(now - last_update_).count();
    last_update_ = now;
    if (motion_ == Motion::position && !settings_.stuck) {
        bool faults = move_fault_ != 0;
        // step is the distance the elapsed time allows. The loop runs at most twice, out to the
        // overshoot point and back. From 90 toward 100 with an overshoot of 5, a step of 18 spends
        // 15 reaching 105 and the other 3 returning to 102.
        for (double step = rate_ * seconds;;) {
            double distance = leg_end() - position_;
            if (std::fabs(distance) > step) {
                position_ += step * sign(distance);
                break;
            }
            position_ = leg_end();
            step -= std::fabs(distance);
            // A faulting move ends at its first leg, whatever the overshoot, and only then does
            // the fault show in the status.
            if (!overshooting_ || faults) {
                motion_ = Motion::idle;
                if (faults) {
                    fault_ = move_fault_;
                }
                break;
            }
            overshooting_ = false;  // turns back toward the target with the rest of the step
        }
    } else if (motion_ == Motion::pwm) {
        // At an end of the stroke the position stops but the motion stays pwm, so the drive goes
        // on pushing until another command.
        position_ = std::clamp(position_ + rate_ * seconds, 0.0, kRawPerStroke);
    }
    if (motion_ == Motion::position && settings_.stuck && std::fabs(target_ - position_) < 0.5) {
        motion_ = Motion::idle;  // nothing to do where it already is
    }
    if (motion_ == Motion::position && settings_.stuck) {
        // Held where it is: no speed, the current it is allowed for pushing.
        speed_ = 0;
        current_ = clamp_12_bit((with_current_ ? std::min(current_limit_, 120) : 120) * sign(target_ - position_));
    } else if (motion_ == Motion::position) {
        // Taken from the current leg, not the target, so speed and current change sign on the way
        // back from an overshoot.
        int direction = sign(leg_end() - position_);
        speed_ = clamp_12_bit(static_cast<int>(rate_ / kRawPerStroke * 1000.0) * direction);
        // rate_ is in raw units per second and speed_ in thousandths of a stroke per second: half
        // a stroke per second gives 500 and a demand of 120 + 125 = 245, before any limit from the
        // command.
        int demand = 120 + std::abs(speed_) / 4;
        current_ = clamp_12_bit((with_current_ ? std::min(current_limit_, demand) : demand) * direction);
    } else if (motion_ == Motion::pwm && position_ > 0.0 && position_ < kRawPerStroke) {
        // For PWM rate_ carries the sign itself: a PWM of -500 gives speed -500 and current -200,
        // or -450 once it pushes against the end.
        speed_ = clamp_12_bit(static_cast<int>(rate_ / kRawPerStroke * 1000.0));
        current_ = clamp_12_bit(static_cast<int>(rate_ / kRawPerStroke * 400.0));
    } else if (motion_ == Motion::pwm) {
        // Pushing against an end of the stroke: no motion, stall current.
        speed_ = 0;
        current_ = clamp_12_bit(static_cast<int>(rate_ / kRawPerStroke * 900.0));
    } else {
        speed_ = 0;
        current_ = 0;
    }
}

double Drive::leg_end() const {
    // With a move fault the move ends halfway, with the fault code set.
    if (move_fault_ != 0) {
        return (move_from_ + target_) / 2;
    }
    return overshooting_ ? overshoot_to_ : target_;
}

void Drive::queue(const qxd7::Frame& frame, Clock::time_point due) {
    // Frames leave in the order they were queued.
    if (!queue_.empty() && queue_.back().first > due) {
        // Keeps the queue sorted by time, so take_due() and next_due() need only look at its
        // front. With a 20 ms delay, junk queued right after a reply is held back until that reply
        // is due.
        due = queue_.back().first;
    }
    queue_.emplace_back(due, frame);
}

void Drive::queue_junk(int count, Clock::time_point now) {
    for (int i = 0; i < count; ++i) {
        // The second byte counts the frames so that they can be told apart.
        queue(data_frame(0x200, {0x55, static_cast<std::uint8_t>(i)}), now);
    }
}

// Queues the configured number of foreign frames ahead of the real one, all due at the same time,
// so a reader must pass over them to find its reply.
void Drive::reply(const qxd7::Frame& frame, Clock::time_point now) {
    auto due = now + std::chrono::milliseconds(settings_.delay_ms);
    std::uint32_t own_reply_id = reply_id(id_);
    for (int i = 0; i < settings_.foreign; ++i) {
        qxd7::Frame other{};
        // The counter runs on between replies: with one foreign frame per reply, four replies in a
        // row meet all four kinds.
        switch (foreign_kind_++ % 4) {
        case 0:  // another node's frame shaped like a status reply, on an identifier no drive replies on
            other = data_frame(kForeignNodeBase + static_cast<std::uint32_t>(id_), {kStatus, 0, 0, 0, 0, 0, 0, 0});
            break;
        case 1:  // right identifier, wrong length
            other = data_frame(own_reply_id, {kStatus, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
            break;
        case 2:  // right identifier, reply to a position-speed command
            other = data_frame(own_reply_id, {kPositionSpeed, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
            break;
        default:  // not a data frame at all: a report, as an adapter's status message
            other = data_frame(own_reply_id, {kStatus, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
            other.flags = qxd7::frame_kind::kError;
            break;
        }
        queue(other, due);
    }
    queue(frame, due);
}

qxd7::Frame Drive::status_reply(std::uint8_t code) const {
    int status = fault_;
    if (motion_ == Motion::pwm && (position_ <= 0.0 || position_ >= kRawPerStroke)) {
        // Worked out for each reply and not stored in fault_, so it disappears as soon as the
        // drive leaves the end.
        status |= kStatusEndStop;
    }
    auto position = static_cast<std::uint64_t>(std::lround(position_)) & 0xFFFu;
    auto speed = static_cast<std::uint64_t>(static_cast<unsigned>(speed_) & 0xFFFu);
    auto current = static_cast<std::uint64_t>(static_cast<unsigned>(current_) & 0xFFFu);
    // Packs the fields from the lowest bit: code, status, then 12 bits each of position, speed and
    // current, sent low byte first. Position 0x123 and speed -1 (0xFFF) give bytes 2 to 4 as 23 F1
    // FF.
    std::uint64_t v = code | (static_cast<std::uint64_t>(status & 0xFF) << 8) | (position << 16) | (speed << 28) |
                      (current << 40);
    qxd7::Frame frame{};
    frame.id = reply_id(id_);
    frame.dlc = kStatusReplyLength;
    for (std::size_t i = 0; i < 8; ++i) {
        frame.data[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    return frame;
}

void Drive::answer_version(Clock::time_point now) {
    const std::string& text = settings_.version;
    bool long_run = settings_.version_fault == "long" || settings_.version_fault == "long_last";
    constexpr std::size_t kText = kVersionTextBytes;
    // Rounds up to whole packets; an empty version text still gets one packet, with two header
    // bytes and no text.
    std::size_t packets = long_run ? kMaxVersionPackets : std::max<std::size_t>(1, (text.size() + kText - 1) / kText);
    // A full-length run counts from 0 so that its 128 numbers fit.
    int sequence = long_run ? 0 : settings_.version_first;
    for (std::size_t p = 0; p < packets; ++p) {
        // With "long" no packet carries the last-packet mark; "long_last" sends the same full run
        // but marks its end.
        bool last = p + 1 == packets && settings_.version_fault != "long";
        qxd7::Frame packet{};
        packet.id = reply_id(id_);
        packet.data[0] = kVersion;
        packet.data[1] = static_cast<std::uint8_t>((sequence & kVersionSequenceMask) | (last ? kVersionLastPacket : 0));
        std::size_t from = long_run ? 0 : p * kText;
        // The inner min keeps the unsigned subtraction from wrapping if from lies beyond the text.
        std::size_t count = long_run ? kText : std::min<std::size_t>(kText, text.size() - std::min(text.size(), from));
        for (std::size_t i = 0; i < count; ++i) {
            // A long run fills each packet with the last digit of its index, so packet 13 holds
            // only '3'.
            packet.data[2 + i] = long_run ? static_cast<std::uint8_t>('0' + p % 10)
                                          : static_cast<std::uint8_t>(text[from + i]);
        }
        packet.dlc = static_cast<std::uint8_t>(2 + count);
        reply(packet, now);
        // Counting from 1, "gap" sends 1, 3, 4 and "repeat" sends 1, 1, 2.
        if (settings_.version_fault == "gap" && p == 0) {
            sequence += 2;
        } else if (settings_.version_fault != "repeat" || p != 0) {
            sequence += 1;
        }
    }
}

void Drive::hear(const qxd7::Frame& frame, Clock::time_point now) {
    // The old motion must run up to now before a command replaces its rate and target.
    advance(now);
    bool for_me = frame.flags == 0 && frame.id == static_cast<std::uint32_t>(id_) && frame.dlc >= 1;
    if (for_me) {
        const auto& d = frame.data;
        // Words arrive low byte first.
        auto word = [&d](std::size_t i) { return static_cast<int>(d[i] | (d[i + 1] << 8)); };
        bool answer = !settings_.silent;
        switch (d[0]) {
        case kPositionSpeedCurrent:
        case kPositionSpeed:
            // A command of the wrong length changes nothing and gets no reply.
            if (frame.dlc == 8) {
                with_current_ = d[0] == kPositionSpeedCurrent;
                // Counted before the wear factor and the planned fault use it, so the first move
                // is number 1.
                ++moves_;
                target_ = std::min(word(1), kMaxRaw);
                rate_ = word(3) * 0.001 * kRawPerStroke * wear_factor(settings_.wear_percent, moves_);
                current_limit_ = std::min(word(5), 10000);
                motion_ = Motion::position;
                move_from_ = position_;
                // The fault planned for this move number comes first and applies even to a move of
                // no distance; the general move fault needs a target away from the present
                // position.
                move_fault_ = moves_ == settings_.fault_at_move ? DriveSettings::kPlannedFaultStatus
                              : target_ != move_from_       ? settings_.move_fault
                                                            : 0;
                overshooting_ = settings_.overshoot != 0 && target_ != position_;
                // Near an end of the stroke the overshoot shrinks to what room is left.
                overshoot_to_ = std::clamp(target_ + settings_.overshoot * sign(target_ - position_), 0.0,
                                           kRawPerStroke);
                // No time has passed since the call above, so nothing travels, but speed and
                // current now belong to the new motion and the reply shows them. A move to the
                // present position ends here at once.
                advance(now);
                if (answer) {
                    reply(status_reply(d[0]), now);
                }
            }
            break;
        case kConstantPwm:
            if (frame.dlc == 3) {
                // The cast restores the sign: 0xFE0C becomes -500.
                int pwm = static_cast<std::int16_t>(word(1));
                rate_ = pwm / 1000.0 * kRawPerStroke;
                motion_ = pwm == 0 ? Motion::idle : Motion::pwm;
                advance(now);
                if (answer) {
                    reply(status_reply(kConstantPwm), now);
                }
            }
            break;
        case kClearFault:
            // Clears the fault only; the motion goes on and no reply is sent.
            fault_ = 0;
            break;
        case kStatus:
            if (answer) {
                reply(status_reply(kStatus), now);
            }
            break;
        case kSerialPacket:
            if (frame.dlc == 2 && d[1] < kSerialPackets && answer) {
                qxd7::Frame packet = data_frame(reply_id(id_), {kSerialPacket, d[1], 0, 0, 0, 0, 0, 0});
                for (std::size_t i = 0; i < kSerialTextBytes; ++i) {
                    std::size_t at = d[1] * std::size_t{kSerialTextBytes} + i;
                    // Text positions past the end of the serial number are sent as zero bytes.
                    packet.data[2 + i] = at < settings_.serial.size() ? static_cast<std::uint8_t>(settings_.serial[at]) : 0;
                }
                reply(packet, now);
            }
            break;
        case kVersion:
            if (answer) {
                answer_version(now);
            }
            break;
        default:
            break;
        }
        // Reached by every command addressed to this drive, even an unknown or unanswered one, and
        // after the reply, so the junk never overtakes it.
        queue_junk(settings_.pending, now);
    }
}

// Hands out one frame per call; on false the caller's frame is left untouched.
bool Drive::take_due(qxd7::Frame& frame, Clock::time_point now) {
    if (queue_.empty() || queue_.front().first > now) {
        return false;
    }
    frame = queue_.front().second;
    queue_.pop_front();
    return true;
}

// Only looks at the front, so a caller can learn how long to wait before take_due() has something
// to give.
bool Drive::next_due(Clock::time_point& when) const {
    if (queue_.empty()) {
        return false;
    }
    when = queue_.front().first;
    return true;
}

}  // namespace qxd7sim
