// A stand-in for the PCAN-Basic adapter library with simulated QX-D7 drives
// inside, so that the program's real adapter path runs without hardware.
// Settings come from the environment variable QXD7_SIM ("key=value;...").
// With log=PATH every call is counted and every written frame recorded; the
// log is written when the library is unloaded and ends with "unload".
// With plug=PATH it is an adapter alone on its bus while no unit is plugged
// in: no node acknowledges its frames, so its controller keeps the first
// alone=N of them to send again; the next write reports a bus-heavy status
// (and a status message says so in the receive queue), every write after it
// that the transmit queue is full. A unit plugged in gets the kept frames
// first, as a real adapter sends them at once when a node is there.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "simulated_bus.h"
#include "qxd7/pcan_basic.h"
#include "qxd7/pcan_message.h"

#if defined(_WIN32)
#define QXD7_STAND_IN_EXPORT extern "C" __declspec(dllexport)
#else
#define QXD7_STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using qxd7::pcan::Handle;
using qxd7::pcan::Message;
using qxd7::pcan::Status;
using qxd7::pcan::Timestamp;

// Outside the bus statuses of pcan_basic.h, so that no caller takes it for one.
constexpr Status kNotInitialized = 0x4000000;

class StandIn {
public:
    StandIn() {
        const char* text = std::getenv("QXD7_SIM");
        guarded([&] { settings_ = qxd7sim::DriveSettings::parse(text ? text : ""); });
        note("load");
    }

    ~StandIn() {
        if (settings_.log.empty()) {
            return;
        }
        std::ofstream out(settings_.log, std::ios::binary | std::ios::trunc);
        for (const std::string& line : log_) {
            out << line << '\n';
        }
        out << "counts initialize=" << initialize_calls_ << " uninitialize=" << uninitialize_calls_
            << " read=" << read_calls_ << " write=" << write_calls_ << '\n';
        out << "unload\n";
    }

    Status initialize(Handle channel, std::uint16_t code, std::uint8_t type, std::uint32_t port, std::uint16_t irq) {
        ++initialize_calls_;
        char line[128];
        std::snprintf(line, sizeof line, "initialize channel=0x%X btr0btr1=0x%04X hwtype=%u ioport=%lu interrupt=%u",
                      static_cast<unsigned>(channel), static_cast<unsigned>(code), static_cast<unsigned>(type),
                      static_cast<unsigned long>(port), static_cast<unsigned>(irq));
        note(line);
        if (settings_.initialize_status != 0) {
            return settings_.initialize_status;
        }
        channel_ = channel;
        guarded([&] { drive_ = std::make_unique<qxd7sim::SimulatedBus>(settings_); });
        return 0;
    }

    Status uninitialize(Handle channel) {
        ++uninitialize_calls_;
        note("uninitialize channel=0x" + hex(channel));
        if (!drive_ || channel != channel_) {
            return kNotInitialized;
        }
        drive_.reset();
        unacknowledged_.clear();
        bus_heavy_ = false;
        status_messages_.clear();
        return 0;
    }

    Status read(Handle channel, Message* message, Timestamp* timestamp) {
        ++read_calls_;
        if (!drive_ || channel != channel_) {
            return kNotInitialized;
        }
        if (settings_.read_status != 0) {
            return settings_.read_status;
        }
        if (!status_messages_.empty()) {
            *message = status_messages_.front();
            status_messages_.pop_front();
            return 0;
        }
        qxd7::Frame frame{};
        if (!drive_->take_due(frame)) {
            return qxd7::pcan::kReceiveQueueEmpty;
        }
        *message = qxd7::to_pcan_message(frame);
        if (timestamp != nullptr) {
            *timestamp = Timestamp{};
        }
        return 0;
    }

    Status write(Handle channel, Message* message) {
        ++write_calls_;
        if (logging()) {
            std::string line = "write " + hex(message->ID, 3) + " " + std::to_string(message->LEN);
            for (std::size_t i = 0; i < message->LEN && i < 8; ++i) {
                line += " " + hex(message->DATA[i], 2);
            }
            if (message->MSGTYPE != 0) {
                line += " type=0x" + hex(message->MSGTYPE);
            }
            note(line);
        }
        if (!drive_ || channel != channel_) {
            return kNotInitialized;
        }
        if (settings_.write_status != 0) {
            return settings_.write_status;
        }
        qxd7::Frame frame = qxd7::from_pcan_message(*message);
        bool plugged = false;
        guarded([&] { plugged = drive_->plugged_in(); });
        if (!plugged) {
            return unacknowledged(frame);
        }
        for (const qxd7::Frame& kept : unacknowledged_) {
            drive_->hear(kept);
        }
        unacknowledged_.clear();
        bus_heavy_ = false;
        drive_->hear(frame);
        return 0;
    }

private:
    // A frame that no node on the bus acknowledges.
    Status unacknowledged(const qxd7::Frame& frame) {
        if (unacknowledged_.size() < static_cast<std::size_t>(settings_.alone)) {
            unacknowledged_.push_back(frame);
            return qxd7::pcan::kOk;
        }
        if (bus_heavy_) {
            return qxd7::pcan::kTransmitQueueFull;
        }
        bus_heavy_ = true;
        status_messages_.push_back(status_message(qxd7::pcan::kBusHeavy));
        return qxd7::pcan::kBusHeavy;
    }

    // The stand-in's status message: the status in its first four bytes, most significant first.
    static Message status_message(Status status) {
        Message message{};
        message.MSGTYPE = qxd7::pcan::kMessageStatus;
        message.LEN = 4;
        for (int i = 0; i < 4; ++i) {
            message.DATA[i] = static_cast<std::uint8_t>(status >> (24 - 8 * i));
        }
        return message;
    }

    // Bad settings, in QXD7_SIM or in a plug file, end the program at once.
    template <typename Action>
    static void guarded(Action action) {
        try {
            action();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "QXD7_SIM: %s\n", error.what());
            std::abort();
        }
    }

    // Without log= nothing is kept: a long run would hold a line per frame.
    bool logging() const { return !settings_.log.empty(); }

    void note(const std::string& line) {
        if (logging()) {
            log_.push_back(line);
        }
    }

    static std::string hex(unsigned long value, int width = 1) {
        char text[32];
        std::snprintf(text, sizeof text, "%0*lX", width, value);
        return text;
    }

    qxd7sim::DriveSettings settings_;
    std::unique_ptr<qxd7sim::SimulatedBus> drive_;  // the drives on the adapter's bus
    std::vector<qxd7::Frame> unacknowledged_;          // kept by the controller while no unit is plugged in
    bool bus_heavy_ = false;                            // reported since the last acknowledged frame
    std::deque<Message> status_messages_;               // ahead of the drives' frames in the receive queue
    Handle channel_ = 0;
    std::vector<std::string> log_;
    unsigned long initialize_calls_ = 0;
    unsigned long uninitialize_calls_ = 0;
    unsigned long read_calls_ = 0;
    unsigned long write_calls_ = 0;
};

// Made when the library is loaded and gone when it is unloaded.
StandIn stand_in;

}  // namespace

QXD7_STAND_IN_EXPORT Status QXD7_PCAN_API CAN_Initialize(Handle channel, std::uint16_t btr0btr1,
                                                         std::uint8_t hardware_type, std::uint32_t io_port,
                                                         std::uint16_t interrupt) {
    return stand_in.initialize(channel, btr0btr1, hardware_type, io_port, interrupt);
}

QXD7_STAND_IN_EXPORT Status QXD7_PCAN_API CAN_Uninitialize(Handle channel) {
    return stand_in.uninitialize(channel);
}

QXD7_STAND_IN_EXPORT Status QXD7_PCAN_API CAN_Read(Handle channel, Message* message, Timestamp* timestamp) {
    return stand_in.read(channel, message, timestamp);
}

#if !defined(QXD7_STAND_IN_WITHOUT_WRITE)
QXD7_STAND_IN_EXPORT Status QXD7_PCAN_API CAN_Write(Handle channel, Message* message) {
    return stand_in.write(channel, message);
}
#endif
