/*
 * Turns drive operations into request frames and reply frames back into values. Moves, PWM and
 * fault clearing only check, build and send. The reads first empty the receive queue, so that an
 * old frame is not taken for the new answer, then send, set a deadline and let await_reply pick
 * out the matching frame. The free functions hold the checks, scaling and frame building that work
 * without a Servo object.
 */
#include "servo.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "checked.h"
#include "device_errors.h"
#include "protocol.h"
#include "sleep.h"
#include "support/interrupted.h"

namespace qxd7 {

namespace {

using namespace protocol;

constexpr int kDiscardLimit = 256;
constexpr int kAbandonCheckMs = 10;  // how often a wait for a reply asks abandoned()

// Text that is empty or all NULs has no last other character, so it is erased from 0. NULs between
// characters stay.
void strip_trailing_zeros(std::string& text) {
    auto end = text.find_last_not_of('\0');
    text.erase(end == std::string::npos ? 0 : end + 1);
}

}  // namespace

double raw_to_mm(int raw) {
    checked(raw, 0, kMaxRaw, "position");
    return raw * kStrokeMm / kMaxRaw;
}

// The finite test also refuses NaN, which would pass both range comparisons. Halves round up here:
// 15 mm gives 2047.5 and so 2048.
int mm_to_raw(double mm) {
    if (!std::isfinite(mm) || mm < 0.0 || mm > kStrokeMm) {
        throw std::invalid_argument("位移必须在 0～30 mm 范围内");
    }
    return static_cast<int>(std::lround(mm * kMaxRaw / kStrokeMm));
}

// The cast keeps the division from dropping the fraction: 250 gives 0.25 strokes per second, which
// is 7.5 mm per second.
double stroke_per_second(int speed) {
    return speed / static_cast<double>(kSpeedUnitsPerStrokePerSecond);
}

double mm_per_second(int speed) {
    return stroke_per_second(speed) * kStrokeMm;
}

void check_move(int position, int speed, int current, const std::string& mode) {
    checked(position, 0, kMaxRaw, "position");
    checked(speed, 0, 65535, "speed");
    checked(current, 0, 10000, "current");
    if (mode != "psc" && mode != "ps") {
        throw std::invalid_argument("控制模式必须为 psc（位置速度电流）或 ps（位置速度）");
    }
}

void check_pwm(int pwm) {
    checked(pwm, -1000, 1000, "PWM");
}

// Reading data[0] ahead of the length test is in bounds because data is a fixed array of 8 bytes,
// whatever dlc says.
bool is_status_reply(const Frame& frame, int device_id) {
    std::uint8_t code = frame.data[0];
    return frame.flags == 0 && frame.id == reply_id(device_id) && frame.dlc == kStatusReplyLength &&
           (code == kStatus || code == kConstantPwm || code == kPositionSpeedCurrent);
}

Frame make_request(int device_id, std::initializer_list<std::uint8_t> bytes) {
    checked(device_id, kMinDeviceId, kMaxDeviceId, "ID");
    Frame frame{};
    frame.id = static_cast<std::uint32_t>(device_id);
    frame.dlc = static_cast<std::uint8_t>(bytes.size());
    std::size_t i = 0;
    for (std::uint8_t byte : bytes) {
        if (i < frame.data.size()) {
            frame.data[i] = byte;
        }
        ++i;
    }
    return frame;
}

Frame status_request(int device_id) {
    return make_request(device_id, {kStatus});
}

void discard_pending(Bus& bus) {
    Frame scratch{};
    for (int left = kDiscardLimit; bus.receive(scratch, 0);) {
        if (--left == 0) {
            throw TransportError("接收队列繁忙，请停止其他程序的周期查询后重试");
        }
    }
}

Servo::Servo(Bus& bus_, int id_, int timeout_ms_) : bus(bus_), id(id_), timeout_ms(timeout_ms_) {
    checked(id, kMinDeviceId, kMaxDeviceId, "ID");
    checked(timeout_ms, 1, 3600000, "timeout milliseconds");
}

Frame Servo::make_frame(std::initializer_list<std::uint8_t> bytes) const {
    return make_request(id, bytes);
}

void Servo::discard_pending() {
    // The qualified name picks the free function; unqualified, the member would call itself.
    qxd7::discard_pending(bus);
}

// The deadline is the caller's and skipped frames do not extend it, so a busy bus cannot prolong
// the wait. It is tested before each receive, and version() relies on that to share one deadline
// among many packets.
Frame Servo::await_reply(Clock::time_point deadline, const ReplyTest& accepts) {
    Frame reply{};
    for (;;) {
        if (wait_clock_now() >= deadline) {
            throw NoReply("等待回复超时，设备 ID：" + std::to_string(id));
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - wait_clock_now()).count();
        // Less than a whole millisecond truncates to 0, which would poll without waiting; 1 ms is
        // used instead, so the wait may end slightly after the deadline.
        int wait_ms = left <= 0 ? 1 : static_cast<int>(left);
        if (abandoned) {
            if (abandoned()) {
                throw Interrupted{};
            }
            // A shorter receive only brings the loop back to ask abandoned() again; the deadline
            // still decides the time-out.
            wait_ms = std::min(wait_ms, kAbandonCheckMs);
        }
        if (bus.receive(reply, wait_ms) && accepts(reply)) {
            return reply;
        }
    }
}

void Servo::move_to(int position, int speed, int current, const std::string& mode) {
    check_move(position, speed, current, mode);
    bool with_current = mode == "psc";
    // In ps mode the current is still range-checked by check_move, but goes out as 0.
    int sent_current = with_current ? current : 0;
    // Values go low byte first: speed 1000 (0x03E8) is sent as E8 03.
    bus.send(make_frame({with_current ? kPositionSpeedCurrent : kPositionSpeed, low_byte(position),
                         high_byte(position), low_byte(speed), high_byte(speed), low_byte(sent_current),
                         high_byte(sent_current), 0x00}));
}

void Servo::set_pwm(int pwm) {
    check_pwm(pwm);
    // Negative values go out as 16-bit two's complement: -1000 is 0xFC18, sent as 18 FC.
    bus.send(make_frame({kConstantPwm, low_byte(pwm), high_byte(pwm)}));
}

void Servo::clear_fault() {
    bus.send(make_frame({kClearFault}));
}

Frame Servo::status_request() const {
    return qxd7::status_request(id);
}

Frame Servo::serial_request(int index) const {
    return make_frame({kSerialPacket, static_cast<std::uint8_t>(index)});
}

Frame Servo::version_request() const {
    return make_frame({kVersion});
}

Feedback Servo::read_status() {
    discard_pending();
    bus.send(status_request());
    auto deadline = deadline_from_now();
    int device_id = id;
    Frame reply = await_reply(deadline, [device_id](const Frame& frame) { return is_status_reply(frame, device_id); });
    return decode_status(reply.data);
}

Feedback Servo::decode_status(const std::array<std::uint8_t, 8>& data) {
    // Joins the bytes with data[0] lowest, so that fields crossing byte borders can be cut out by
    // shifts. Bytes 2..4 of 00 C8 FF give position 0x800 = 2048 and speed 0xFFC = -4.
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        v |= static_cast<std::uint64_t>(data[i]) << (8 * i);
    }
    Feedback feedback;
    feedback.status = data[1];
    feedback.position = static_cast<std::int32_t>((v >> 16) & 0xFFFu);
    feedback.speed = signed_12_bit(v >> 28);
    feedback.current = signed_12_bit(v >> 40);
    return feedback;
}

std::string Servo::serial_number(const std::function<bool()>& stopped) {
    discard_pending();
    std::string text;
    std::uint32_t expected_id = reply_id(id);
    for (int index = 0; index < kSerialPackets; ++index) {
        // Covers the gaps between packets; a wait already running is ended by abandoned instead.
        if (stopped && stopped()) {
            throw Interrupted{};
        }
        auto packet_index = static_cast<std::uint8_t>(index);
        bus.send(serial_request(index));
        auto deadline = deadline_from_now();
        // Matching the index as well keeps a repeated reply to an earlier packet from being added
        // twice.
        Frame packet = await_reply(deadline, [expected_id, packet_index](const Frame& frame) {
            return frame.flags == 0 && frame.id == expected_id && frame.dlc == kSerialReplyLength &&
                   frame.data[0] == kSerialPacket && frame.data[1] == packet_index;
        });
        text.append(reinterpret_cast<const char*>(packet.data.data()) + 2, kSerialTextBytes);
    }
    strip_trailing_zeros(text);
    return text;
}

std::string Servo::version() {
    discard_pending();
    bus.send(version_request());
    auto deadline = deadline_from_now();
    std::uint32_t expected_id = reply_id(id);
    // The minimum length of 2 keeps the dlc - 2 below from wrapping around.
    auto is_version_packet = [expected_id](const Frame& frame) {
        return frame.flags == 0 && frame.id == expected_id && frame.dlc >= kMinVersionPacketLength && frame.dlc <= 8 &&
               frame.data[0] == kVersion;
    };
    std::string text;
    // -1 means no packet yet, so the first may carry any number; after it, 3 must be followed by
    // 4. The number does not wrap: 0 after 127 is refused.
    int previous = -1;
    for (int left = kMaxVersionPackets;;) {
        Frame packet = await_reply(deadline, is_version_packet);
        int sequence = packet.data[1] & kVersionSequenceMask;
        if (previous >= 0 && sequence != previous + 1) {
            throw BadReply("版本数据包缺失或顺序错误");
        }
        // A packet of just 2 bytes adds no text but still counts in the sequence.
        text.append(reinterpret_cast<const char*>(packet.data.data()) + 2, packet.dlc - 2u);
        if ((packet.data[1] & kVersionLastPacket) != 0) {
            strip_trailing_zeros(text);
            return text;
        }
        previous = sequence;
        if (--left == 0) {
            throw BadReply("版本回复数据过长");
        }
    }
}

Servo::Clock::time_point Servo::deadline_from_now() const {
    return wait_clock_now() + std::chrono::milliseconds(timeout_ms);
}

}  // namespace qxd7
