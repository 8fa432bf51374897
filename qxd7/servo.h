#pragma once

// The servo's chief header: one QX-D7 drive on the bus, its status record and
// its stroke scale.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "bus.h"
#include "frame.h"

namespace qxd7 {

// The decoded status reply.
struct Feedback {
    std::int32_t status = 0;    // 0..255, status code byte, bits not interpreted
    std::int32_t position = 0;  // 0..4095 raw
    std::int32_t speed = 0;     // -2048..2047, 0.001 stroke per second
    std::int32_t current = 0;   // -2048..2047 mA
};

// Raw 0..4095 spans 0..30 mm of stroke. raw_to_mm throws std::invalid_argument
// outside 0..4095; mm_to_raw rounds to the nearest raw step and throws
// std::invalid_argument "位移必须在 0～30 mm 范围内" outside 0..30 or for NaN.
double raw_to_mm(int raw);
int mm_to_raw(double mm);
// A speed of the status reply (0.001 stroke per second) in strokes per second.
double stroke_per_second(int speed);
// The same speed in millimetres per second.
double mm_per_second(int speed);

// The range and mode checks of a position command, in the order the drive's
// client makes them: position 0..4095, speed 0..65535, current 0..10000, then
// the mode "psc" or "ps". Throws std::invalid_argument.
void check_move(int position, int speed, int current, const std::string& mode);
// PWM -1000..1000. Throws std::invalid_argument.
void check_pwm(int pwm);

// True for a frame that a status read of device_id accepts as its reply: a
// classic data frame on reply_id(device_id), 8 bytes, code A0, A6 or AA.
bool is_status_reply(const Frame& frame, int device_id);

// A request to device_id: identifier = the ID (checked, 1..127, label "ID"),
// dlc = the number of bytes given. Builds only; nothing is sent.
Frame make_request(int device_id, std::initializer_list<std::uint8_t> bytes);
// The status request A0 to device_id, the frame every status read sends.
Frame status_request(int device_id);

// Empties bus's receive queue without waiting. Throws std::runtime_error
// "接收队列繁忙…" when the queue still gives frames after 255 were dropped.
void discard_pending(Bus& bus);

// One drive: requests go out on the device ID, replies come back on
// protocol::reply_id(ID). Refers to the transport without owning it.
struct Servo {
    using Clock = std::chrono::steady_clock;
    using ReplyTest = std::function<bool(const Frame&)>;

    Bus& bus;
    std::int32_t id;
    std::int32_t timeout_ms;
    // Asked about every 10 ms while a reply is awaited: once it says true, the
    // wait gives up with Interrupted (support/interrupted.h). Empty: every
    // wait runs to its reply or its time-out.
    std::function<bool()> abandoned;

    // Throws std::invalid_argument for an ID outside 1..127 or a time-out
    // outside 1..3600000 ms.
    Servo(Bus& bus, int id, int timeout_ms);

    // make_request() with this drive's ID.
    Frame make_frame(std::initializer_list<std::uint8_t> bytes) const;

    // discard_pending() of this drive's bus.
    void discard_pending();
    // Receives until accepts() takes a frame, skipping every other one.
    // Throws std::runtime_error "等待回复超时，设备 ID：N" at the deadline,
    // Interrupted once abandoned() says true.
    Frame await_reply(Clock::time_point deadline, const ReplyTest& accepts);

    // Sends AA (psc) or A1 (ps) with position, speed and current (0 in ps);
    // waits for no reply. check_move() first: nothing is sent on a refusal.
    void move_to(int position, int speed, int current, const std::string& mode);
    // Sends A6 with the PWM value (0 = PWM zero); no reply. check_pwm() first.
    void set_pwm(int pwm);
    // Sends A5; no reply.
    void clear_fault();

    // The requests of the reads, built and not sent: A0; E6 + packet index
    // 0..4; F0. The reads send exactly these, and so does the frame preview.
    Frame status_request() const;
    Frame serial_request(int index) const;
    Frame version_request() const;

    // Empties the queue, sends status_request(), takes the first frame that
    // is_status_reply() accepts within the time-out. Throws as
    // discard_pending() and await_reply() do.
    Feedback read_status();
    // Bytes 1..7 of a status reply: status code, 12-bit position, signed
    // 12-bit speed and current.
    static Feedback decode_status(const std::array<std::uint8_t, 8>& data);

    // Empties the queue, then for each packet 0..4 sends serial_request(i)
    // and waits (its own time-out) for E6 i on the reply identifier, 8 bytes;
    // returns the 30 text bytes without trailing NULs. stopped, when given, is
    // asked before each request: once it says true, nothing more is sent and
    // Interrupted (support/interrupted.h) is thrown.
    std::string serial_number(const std::function<bool()>& stopped = {});
    // Empties the queue, sends version_request() and collects F0 packets
    // (2..8 bytes) until the one flagged last, all within one time-out.
    // Throws std::runtime_error on a gap in the sequence, after 128 packets
    // without a last one, and at the deadline.
    std::string version();

private:
    Clock::time_point deadline_from_now() const;
};

}  // namespace qxd7
