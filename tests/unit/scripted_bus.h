#pragma once

// A scripted transport for tests: incoming frames are queued in advance, each
// due at a chosen moment; sent frames are recorded.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qxd7/bus.h"
#include "qxd7/frame.h"

namespace qxd7_test {

// A frame with the given identifier and bytes (dlc = number of bytes, the
// remaining data bytes 0).
inline qxd7::Frame test_frame(std::uint32_t id, std::initializer_list<std::uint8_t> bytes,
                              std::uint32_t flags = 0) {
    qxd7::Frame frame{};
    frame.id = id;
    frame.flags = flags;
    for (std::uint8_t byte : bytes) {
        if (frame.dlc < frame.data.size()) {
            frame.data[frame.dlc] = byte;
        }
        ++frame.dlc;
    }
    return frame;
}

// A status reply on reply_id: code, status code, raw position, speed and
// current 0.
inline qxd7::Frame status_reply(std::uint32_t reply_id, std::uint8_t status, int position,
                                std::uint8_t code = 0xA0) {
    return test_frame(reply_id, {code, status, static_cast<std::uint8_t>(position & 0xFF),
                                 static_cast<std::uint8_t>((position >> 8) & 0x0F), 0, 0, 0, 0});
}

// Every field of a frame, all eight data bytes included, as one line, so that
// frames can be compared with EXPECT_EQ and read in a failure message.
inline std::string describe(const qxd7::Frame& frame) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "id=0x%03X dlc=%u data=", static_cast<unsigned>(frame.id),
                  static_cast<unsigned>(frame.dlc));
    std::string text = buffer;
    for (std::size_t i = 0; i < frame.data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, i == 0 ? "%02X" : " %02X", static_cast<unsigned>(frame.data[i]));
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, " flags=%u", static_cast<unsigned>(frame.flags));
    return text + buffer;
}

inline std::vector<std::string> describe(const std::vector<qxd7::Frame>& frames) {
    std::vector<std::string> lines;
    for (const qxd7::Frame& frame : frames) {
        lines.push_back(describe(frame));
    }
    return lines;
}

// Incoming frames leave in the order they were queued; a frame that is not
// due yet holds back the ones behind it, as on a real bus. receive() waits
// (really sleeps) up to its time-out for the first frame to fall due.
class ScriptedBus : public qxd7::Bus {
public:
    using Clock = std::chrono::steady_clock;
    using Delay = std::chrono::milliseconds;

    // What a queued frame's delay counts from.
    enum class From {
        queued,  // the push() call
        send,    // the latest send(); not due at all before a send made after the push()
    };

    void push(const qxd7::Frame& frame, Delay delay = Delay{0}, From from = From::queued) {
        incoming_.push_back({frame, delay, from, Clock::now(), sends_});
    }

    // A reply: due `delay` after the latest send, so it survives the emptying
    // of the queue that comes before a request.
    void push_reply(const qxd7::Frame& frame, Delay delay = Delay{0}) { push(frame, delay, From::send); }

    void send(const qxd7::Frame& frame) override {
        qxd7::require_sendable(frame);
        sent.push_back(frame);
        ++sends_;
        last_send_ = Clock::now();
        if (on_send) {
            on_send(frame);  // a test's drive may push its answer from here
        }
    }

    bool receive(qxd7::Frame& frame, int timeout_ms) override {
        ++receive_calls;
        auto give_up = Clock::now() + Delay(std::max(timeout_ms, 0));
        if (!incoming_.empty()) {
            std::optional<Clock::time_point> due = due_time(incoming_.front());
            if (due && *due <= give_up) {
                std::this_thread::sleep_until(*due);
                frame = incoming_.front().frame;
                incoming_.pop_front();
                return true;
            }
        }
        std::this_thread::sleep_until(give_up);
        return false;
    }

    // Frames queued and not yet received.
    std::size_t pending() const { return incoming_.size(); }

    std::vector<qxd7::Frame> sent;
    int receive_calls = 0;
    // Called after each send with the frame sent.
    std::function<void(const qxd7::Frame&)> on_send;

private:
    struct Incoming {
        qxd7::Frame frame;
        Delay delay;
        From from;
        Clock::time_point queued_at;
        int sends_before;
    };

    std::optional<Clock::time_point> due_time(const Incoming& incoming) const {
        if (incoming.from == From::queued) {
            return incoming.queued_at + incoming.delay;
        }
        if (sends_ > incoming.sends_before) {
            return last_send_ + incoming.delay;
        }
        return std::nullopt;
    }

    std::deque<Incoming> incoming_;
    int sends_ = 0;
    Clock::time_point last_send_{};
};

}  // namespace qxd7_test
