#pragma once

// The servo's chief header: one QX-D7 drive on the bus, its status record and
// its stroke scale.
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

// Raw 0..4095 spans 0..30 mm of stroke.
double raw_to_mm(int raw);
int mm_to_raw(double mm);

// One drive: requests go out on the device ID, replies come back on ID + 0x100.
// Refers to the transport without owning it.
struct Servo {
    using Clock = std::chrono::steady_clock;
    using ReplyTest = std::function<bool(const Frame&)>;

    Bus& bus;
    std::int32_t id;
    std::int32_t timeout_ms;

    Servo(Bus& bus, int id, int timeout_ms);

    Frame make_frame(std::initializer_list<std::uint8_t> bytes) const;
    void discard_pending();
    Frame await_reply(Clock::time_point deadline, const ReplyTest& accepts);

    void move_to(int position, int speed, int current, const std::string& mode);
    void set_pwm(int pwm);
    void clear_fault();
    Feedback read_status();
    static Feedback decode_status(const std::array<std::uint8_t, 8>& data);

    std::string serial_number();
    std::string version();

private:
    std::uint32_t reply_id() const;
    Clock::time_point deadline_from_now() const;
};

}  // namespace qxd7
