// The Servo's three reads over a transport that delivers whatever the fuzz
// input says: any identifier, any kind, any length (above 8 too). Each read
// must take exactly the first frame that fits its rule and nothing else: the
// reply identifier (ID + 0x100), a classic data frame (flags 0), the right
// length (8 for status and serial number, 2..8 for version) and the right
// leading bytes; and every result and every failure must follow from the
// frames that were delivered.
//
// Input: two header bytes, then frame records, read as the Servo asks for
// frames. The first header byte gives the device ID (byte % 127 + 1); the
// second, two bits at a time from the low end, the reads to run in turn
// (0 status, 1 serial number, 2 version, 3 none). A wait that finds the input
// used up ends at once with an exception that stands for its time-out: a
// real time-out lasts at least a millisecond, as long as a hundred runs. A
// record starts with a control byte:
//   bits 0-1  identifier: 0 ID + 0x100, 1 ID, 2 0x100 + next byte,
//             3 next 4 bytes (little endian)
//   bits 2-3  flags: 0 data frame, 1 a report (another kind), 2 next 4 bytes,
//             3 no frame at all (the wait ends empty; other bits unused)
//   bits 4-7  dlc 0..14, 15: next byte
// then min(dlc, 8) data bytes; data bytes beyond them hold 0xCC, so a read
// that used bytes past dlc would show it. Missing bytes at the end read as 0.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "qxd7/bus.h"
#include "qxd7/frame.h"
#include "qxd7/servo.h"

namespace {

using qxd7::Frame;

// Thrown by a waiting receive() when the input has no more frames: the
// read's time-out, without the wait. Outside the std::exception family, so
// the Servo cannot mistake it for one of its own failures.
struct InputUsedUp {};

struct Event {
    enum Kind { sent, delivered, empty } kind;
    int timeout_ms;  // receive only
    Frame frame;     // sent or delivered
};

class FuzzedBus : public qxd7::Bus {
public:
    FuzzedBus(const std::uint8_t* data, std::size_t size, int device_id)
        : data_(data), size_(size), device_id_(device_id) {}

    std::vector<Event> events;

    void send(const Frame& frame) override {
        qxd7::require_sendable(frame);
        events.push_back({Event::sent, 0, frame});
    }

    bool receive(Frame& frame, int timeout_ms) override {
        if (at_ >= size_) {
            if (timeout_ms > 0) {
                throw InputUsedUp{};
            }
            events.push_back({Event::empty, timeout_ms, Frame{}});
            return false;
        }
        std::uint8_t control = next();
        Frame out{};
        switch (control & 0x03) {
        case 0:
            out.id = static_cast<std::uint32_t>(device_id_) + 0x100u;
            break;
        case 1:
            out.id = static_cast<std::uint32_t>(device_id_);
            break;
        case 2:
            out.id = 0x100u + next();
            break;
        default:
            out.id = next32();
            break;
        }
        switch ((control >> 2) & 0x03) {
        case 0:
            out.flags = 0;
            break;
        case 1:
            out.flags = qxd7::frame_kind::kError;
            break;
        case 2:
            out.flags = next32();
            break;
        default:
            events.push_back({Event::empty, timeout_ms, Frame{}});
            return false;
        }
        unsigned dlc = control >> 4;
        out.dlc = static_cast<std::uint8_t>(dlc == 15 ? next() : dlc);
        out.data.fill(0xCC);
        for (std::size_t i = 0; i < out.data.size() && i < out.dlc; ++i) {
            out.data[i] = next();
        }
        frame = out;
        events.push_back({Event::delivered, timeout_ms, out});
        return true;
    }

private:
    std::uint8_t next() {
        return at_ < size_ ? data_[at_++] : 0;
    }

    std::uint32_t next32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(next()) << (8 * i);
        }
        return value;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    int device_id_;
};

std::string describe(const Frame& frame) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "id=0x%X dlc=%u flags=0x%X data=%02X %02X %02X %02X %02X %02X %02X %02X",
                  static_cast<unsigned>(frame.id), static_cast<unsigned>(frame.dlc), static_cast<unsigned>(frame.flags),
                  frame.data[0], frame.data[1], frame.data[2], frame.data[3], frame.data[4], frame.data[5],
                  frame.data[6], frame.data[7]);
    return buffer;
}

bool same_frame(const Frame& a, const Frame& b) {
    return a.id == b.id && a.dlc == b.dlc && a.flags == b.flags && a.data == b.data;
}

// The request a read must send: on the device ID, these bytes, the rest 0.
Frame request(int device_id, std::initializer_list<std::uint8_t> bytes) {
    Frame frame{};
    frame.id = static_cast<std::uint32_t>(device_id);
    for (std::uint8_t byte : bytes) {
        frame.data[frame.dlc++] = byte;
    }
    return frame;
}

// One request and the waits that followed it.
struct Round {
    Frame request;
    std::vector<Event> receives;
};

// The events of one read: the emptying of the queue, then its rounds.
struct ReadLog {
    std::vector<Event> discarded;
    std::vector<Round> rounds;
};

ReadLog split(const std::vector<Event>& events, std::size_t from) {
    ReadLog log;
    for (std::size_t i = from; i < events.size(); ++i) {
        const Event& event = events[i];
        if (event.kind == Event::sent) {
            log.rounds.push_back({event.frame, {}});
        } else if (log.rounds.empty()) {
            log.discarded.push_back(event);
        } else {
            log.rounds.back().receives.push_back(event);
        }
    }
    return log;
}

const std::string kBusy = "接收队列繁忙，请停止其他程序的周期查询后重试";

// The emptying of the queue: looks without waiting; gives up at the 256th
// frame in a row, and only then. Returns whether it gave up.
bool check_discard(const ReadLog& log) {
    std::size_t frames = 0;
    for (const Event& event : log.discarded) {
        FUZZ_CHECK(event.timeout_ms == 0, "the queue was emptied with a wait of " + std::to_string(event.timeout_ms));
        FUZZ_CHECK(frames < 256, "more than 256 waiting frames were dropped");
        if (event.kind == Event::delivered) {
            ++frames;
        }
    }
    bool gave_up = frames == 256;
    FUZZ_CHECK(!gave_up || log.rounds.empty(), "a request went out after 256 waiting frames");
    FUZZ_CHECK(gave_up || !log.rounds.empty() || log.discarded.empty() || log.discarded.back().kind == Event::empty,
               "the queue was left before it was empty");
    return gave_up;
}

// The waits of a round: each within the time-out. Returns the index of the
// first delivered frame that fits, or -1.
template <typename Fits>
int first_fit(const Round& round, int timeout_ms, const Fits& fits) {
    for (std::size_t i = 0; i < round.receives.size(); ++i) {
        const Event& event = round.receives[i];
        FUZZ_CHECK(event.timeout_ms >= 1 && event.timeout_ms <= timeout_ms,
                   "a reply wait of " + std::to_string(event.timeout_ms) + " ms");
        if (event.kind == Event::delivered && fits(event.frame)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A round that succeeded must end with its first fitting frame.
template <typename Fits>
const Frame& taken_frame(const Round& round, int timeout_ms, const Fits& fits) {
    int fit = first_fit(round, timeout_ms, fits);
    FUZZ_CHECK(fit >= 0, "a reply was taken although no frame fits: last delivered " +
                             (round.receives.empty() ? std::string("none") : describe(round.receives.back().frame)));
    auto first = static_cast<std::size_t>(fit);
    FUZZ_CHECK(first + 1 == round.receives.size(),
               "the frame taken is not the first that fits: " + describe(round.receives[first].frame));
    return round.receives.back().frame;
}

// A round that failed by time-out (or by the end of the input) must hold no
// fitting frame.
template <typename Fits>
void check_nothing_fits(const Round& round, int timeout_ms, const Fits& fits) {
    int fit = first_fit(round, timeout_ms, fits);
    FUZZ_CHECK(fit < 0,
               "a fitting reply was passed over: " + describe(round.receives[static_cast<std::size_t>(fit)].frame));
}

void check_request(const Round& round, const Frame& expected) {
    FUZZ_CHECK(same_frame(round.request, expected),
               "request " + describe(round.request) + ", expected " + describe(expected));
}

std::int32_t signed_12(unsigned value) {
    return value >= 0x800 ? static_cast<std::int32_t>(value) - 0x1000 : static_cast<std::int32_t>(value);
}

std::string without_trailing_zeros(std::string text) {
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    return text;
}

// How a read ended.
struct Outcome {
    enum Kind { returned, failed, input_used_up } kind;
    std::string message;  // failed
};

std::string describe(const Outcome& outcome) {
    switch (outcome.kind) {
    case Outcome::returned:
        return "a result";
    case Outcome::failed:
        return "'" + outcome.message + "'";
    default:
        return "the end of the input";
    }
}

template <typename Read>
Outcome run(Read read) {
    try {
        read();
        return {Outcome::returned, {}};
    } catch (const std::runtime_error& error) {
        return {Outcome::failed, error.what()};
    } catch (const InputUsedUp&) {
        return {Outcome::input_used_up, {}};
    }
    // Any other exception escapes and is reported as a crash.
}

struct Checker {
    qxd7::Servo& servo;
    FuzzedBus& bus;
    std::uint32_t reply_id;
    std::string timeout_message;

    // The common ending of a read that did not return: the queue was busy, or
    // the last round timed out or ran out of input with nothing that fits.
    template <typename Fits>
    void check_unanswered(const Outcome& outcome, const ReadLog& log, bool gave_up, const Fits& fits) {
        if (gave_up) {
            FUZZ_CHECK(outcome.kind == Outcome::failed && outcome.message == kBusy,
                       "a busy queue ended with " + describe(outcome));
            return;
        }
        FUZZ_CHECK(!log.rounds.empty(), "a read ended before its request without a busy queue");
        FUZZ_CHECK(outcome.kind == Outcome::input_used_up || outcome.message == timeout_message,
                   "a read ended with " + describe(outcome) + " without a reply");
        check_nothing_fits(log.rounds.back(), servo.timeout_ms, fits);
    }

    void status() {
        std::size_t from = bus.events.size();
        qxd7::Feedback feedback;
        Outcome outcome = run([&] { feedback = servo.read_status(); });
        ReadLog log = split(bus.events, from);
        bool gave_up = check_discard(log);
        FUZZ_CHECK(log.rounds.size() <= 1, "a status read sent more than one request");
        auto fits = [this](const Frame& frame) {
            return frame.flags == 0 && frame.id == reply_id && frame.dlc == 8 &&
                   (frame.data[0] == 0xA0 || frame.data[0] == 0xA6 || frame.data[0] == 0xAA);
        };
        if (!log.rounds.empty()) {
            check_request(log.rounds[0], request(servo.id, {0xA0}));
        }
        if (outcome.kind != Outcome::returned) {
            check_unanswered(outcome, log, gave_up, fits);
            return;
        }
        FUZZ_CHECK(log.rounds.size() == 1, "a status read returned without its request");
        const auto& d = taken_frame(log.rounds[0], servo.timeout_ms, fits).data;
        FUZZ_CHECK(feedback.status == d[1], "status code " + std::to_string(feedback.status));
        FUZZ_CHECK(feedback.position == (d[2] | (d[3] & 0x0F) << 8), "position " + std::to_string(feedback.position));
        FUZZ_CHECK(feedback.speed == signed_12(static_cast<unsigned>(d[3] >> 4 | d[4] << 4)),
                   "speed " + std::to_string(feedback.speed));
        FUZZ_CHECK(feedback.current == signed_12(static_cast<unsigned>(d[5] | (d[6] & 0x0F) << 8)),
                   "current " + std::to_string(feedback.current));
    }

    void serial_number() {
        std::size_t from = bus.events.size();
        std::string text;
        Outcome outcome = run([&] { text = servo.serial_number(); });
        ReadLog log = split(bus.events, from);
        bool gave_up = check_discard(log);
        FUZZ_CHECK(log.rounds.size() <= 5, "a serial number read sent more than five requests");
        std::string expected;
        for (std::size_t index = 0; index < log.rounds.size(); ++index) {
            const Round& round = log.rounds[index];
            auto packet = static_cast<std::uint8_t>(index);
            check_request(round, request(servo.id, {0xE6, packet}));
            auto fits = [this, packet](const Frame& frame) {
                return frame.flags == 0 && frame.id == reply_id && frame.dlc == 8 && frame.data[0] == 0xE6 &&
                       frame.data[1] == packet;
            };
            if (index + 1 == log.rounds.size() && outcome.kind != Outcome::returned) {
                check_unanswered(outcome, log, gave_up, fits);
                return;
            }
            const Frame& taken = taken_frame(round, servo.timeout_ms, fits);
            expected.append(reinterpret_cast<const char*>(taken.data.data()) + 2, 6);
        }
        if (outcome.kind != Outcome::returned) {
            check_unanswered(outcome, log, gave_up, [](const Frame&) { return false; });
            return;
        }
        FUZZ_CHECK(log.rounds.size() == 5, "a serial number read returned after " + std::to_string(log.rounds.size()) +
                                               " requests");
        expected = without_trailing_zeros(expected);
        FUZZ_CHECK(text == expected, "serial number '" + qxd7_fuzz::shown(text) + "', expected '" +
                                         qxd7_fuzz::shown(expected) + "'");
    }

    void version() {
        std::size_t from = bus.events.size();
        std::string text;
        Outcome outcome = run([&] { text = servo.version(); });
        ReadLog log = split(bus.events, from);
        bool gave_up = check_discard(log);
        FUZZ_CHECK(log.rounds.size() <= 1, "a version read sent more than one request");
        auto fits = [this](const Frame& frame) {
            return frame.flags == 0 && frame.id == reply_id && frame.dlc >= 2 && frame.dlc <= 8 &&
                   frame.data[0] == 0xF0;
        };
        if (log.rounds.empty()) {
            check_unanswered(outcome, log, gave_up, fits);
            return;
        }
        const Round& round = log.rounds[0];
        check_request(round, request(servo.id, {0xF0}));

        // The packets as the rule collects them, up to the frame where the
        // read has to end.
        std::string expected;
        int previous = -1;
        int packets = 0;
        Outcome ending{Outcome::input_used_up, {}};  // or a time-out
        std::size_t end_at = round.receives.size();
        for (std::size_t i = 0; i < round.receives.size(); ++i) {
            const Event& event = round.receives[i];
            FUZZ_CHECK(event.timeout_ms >= 1 && event.timeout_ms <= servo.timeout_ms,
                       "a reply wait of " + std::to_string(event.timeout_ms) + " ms");
            if (event.kind != Event::delivered || !fits(event.frame)) {
                continue;
            }
            const Frame& packet = event.frame;
            int sequence = packet.data[1] & 0x7F;
            if (previous >= 0 && sequence != previous + 1) {
                ending = {Outcome::failed, "版本数据包缺失或顺序错误"};
                end_at = i;
                break;
            }
            expected.append(reinterpret_cast<const char*>(packet.data.data()) + 2, packet.dlc - 2u);
            ++packets;
            if ((packet.data[1] & 0x80) != 0) {
                ending = {Outcome::returned, {}};
                end_at = i;
                break;
            }
            previous = sequence;
            if (packets == 128) {
                ending = {Outcome::failed, "版本回复数据过长"};
                end_at = i;
                break;
            }
        }
        if (ending.kind == Outcome::input_used_up) {
            // No ending in the frames delivered: the read must have run out of
            // input or time.
            FUZZ_CHECK(outcome.kind == Outcome::input_used_up ||
                           (outcome.kind == Outcome::failed && outcome.message == timeout_message),
                       "a version read ended with " + describe(outcome) + " before its packets did");
            return;
        }
        FUZZ_CHECK(end_at + 1 == round.receives.size(), "a version read went on after the packet that ends it");
        FUZZ_CHECK(outcome.kind == ending.kind && outcome.message == ending.message,
                   "a version read ended with " + describe(outcome) + ", expected " + describe(ending));
        if (ending.kind == Outcome::returned) {
            expected = without_trailing_zeros(expected);
            FUZZ_CHECK(text == expected,
                       "version '" + qxd7_fuzz::shown(text) + "', expected '" + qxd7_fuzz::shown(expected) + "'");
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    int device_id = data[0] % 127 + 1;
    FuzzedBus bus(data + 2, size - 2, device_id);
    // Long enough never to pass while a run lasts.
    qxd7::Servo servo(bus, device_id, 60000);
    Checker checker{servo, bus, static_cast<std::uint32_t>(device_id) + 0x100u,
                    "等待回复超时，设备 ID：" + std::to_string(device_id)};
    for (int shift = 0; shift < 8; shift += 2) {
        switch ((data[1] >> shift) & 0x03) {
        case 0:
            checker.status();
            break;
        case 1:
            checker.serial_number();
            break;
        case 2:
            checker.version();
            break;
        default:
            break;
        }
    }
    return 0;
}
