/*
 * Drives one adapter channel through entry points looked up in a library loaded at run time. The
 * constructor loads the library, resolves the functions and opens the channel; send and receive
 * then call through the stored pointers, and the destructor undoes the steps in reverse. Status
 * codes that count as failures go through throw_status, which picks the exception type.
 */
#include "pcan_bus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "checked.h"
#include "device_errors.h"
#include "pcan_message.h"
#include "sleep.h"

namespace qxd7 {

namespace {

// Unacknowledged is thrown only when every set bit belongs to the mask: 0x0000C, bus-light with
// bus-heavy, qualifies, while 0x0000D has one bit outside it and becomes a TransportError.
[[noreturn]] void throw_status(pcan::Status status) {
    char text[16];
    std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(status));
    const std::string message = std::string("PCAN 错误码：0x") + text;
    constexpr pcan::Status kUnacknowledged =
        pcan::kBusLight | pcan::kBusHeavy | pcan::kTransmitQueueFull | pcan::kBusPassive;
    if ((status & ~kUnacknowledged) == 0) {
        throw Unacknowledged(message);
    }
    throw TransportError(message);
}

// The cast is unchecked: Function must match the signature and calling convention of the entry
// point called name.
template <typename Function>
Function resolve(dynamic_library::Handle library, const char* name) {
    dynamic_library::Symbol symbol = dynamic_library::find(library, name);
    if (symbol == nullptr) {
        throw TransportError(std::string("PCAN 运行库缺少接口：") + name);
    }
    return reinterpret_cast<Function>(symbol);
}

}  // namespace

std::uint16_t PcanBus::bit_rate_code(int bitrate) {
    switch (bitrate) {
    case 125000:
        return 0x031C;
    case 250000:
        return 0x011C;
    case 500000:
        return 0x001C;
    case 1000000:
        return 0x0014;
    default:
        throw std::invalid_argument("PCAN 波特率须为 125000、250000、500000 或 1000000");
    }
}

PcanBus::PcanBus(int channel_, int bitrate, const std::string& dll_path) {
    checked(channel_, 1, 65535, "PCAN channel");
    channel = static_cast<pcan::Handle>(channel_);
    // Channel and bit rate are both checked before the library is loaded, so a bad argument throws
    // with nothing to release.
    std::uint16_t code = bit_rate_code(bitrate);

    library = dynamic_library::load_adapter_library(dll_path);
    // The destructor does not run when a constructor throws, so a missing entry point or a refused
    // channel must release the library here.
    try {
        // All four entry points are resolved before the channel is opened, so a missing one cannot
        // leave an open channel behind.
        auto can_initialize = resolve<pcan::InitializeFn>(library, "CAN_Initialize");
        can_uninitialize = resolve<pcan::UninitializeFn>(library, "CAN_Uninitialize");
        can_read = resolve<pcan::ReadFn>(library, "CAN_Read");
        can_write = resolve<pcan::WriteFn>(library, "CAN_Write");
        pcan::Status status = can_initialize(channel, code, 0, 0, 0);
        if (status != pcan::kOk) {
            throw_status(status);
        }
    } catch (...) {
        // The channel never opened: only the library goes back.
        dynamic_library::unload(library);
        library = nullptr;
        throw;
    }
    initialized = true;
}

// The channel is closed first because can_uninitialize points into the library's code, which is
// gone after unload.
PcanBus::~PcanBus() {
    if (initialized) {
        can_uninitialize(channel);
    }
    if (library != nullptr) {
        dynamic_library::unload(library);
    }
}

void PcanBus::send(const Frame& frame) {
    require_sendable(frame);
    pcan::Message message = to_pcan_message(frame);  // flags 0: a standard data frame
    pcan::Status status = can_write(channel, &message);
    if (status != pcan::kOk) {
        throw_status(status);
    }
}

bool PcanBus::receive(Frame& frame, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so repeated passes do not extend the wait. The clock is tested
    // only after a read, so a timeout of 0 still takes a frame that is already queued.
    const auto deadline = wait_clock_now() + std::chrono::milliseconds(static_cast<std::int64_t>(timeout_ms));
    for (;;) {
        pcan::Message message{};
        pcan::Timestamp timestamp{};
        pcan::Status status = can_read(channel, &message, &timestamp);
        if (status == pcan::kOk) {
            frame = from_pcan_message(message);
            // The adapter's own time stamp counts from its start, not by the wall clock.
            frame.time = std::chrono::system_clock::now();
            return true;
        }
        // An empty queue is the only status that keeps the wait going.
        if (status != pcan::kReceiveQueueEmpty) {
            throw_status(status);
        }
        const auto now = wait_clock_now();
        if (now >= deadline) {
            return false;
        }
        // The last sleep ends at the deadline, not up to a step after it.
        sleep_for_at_most(std::min<Clock::duration>(kPollStep, deadline - now));
    }
}

}  // namespace qxd7
