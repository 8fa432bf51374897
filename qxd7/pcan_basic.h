#pragma once

// The records and entry points of the PCAN-Basic adapter library that this
// program uses, declared from their published layout. The library itself is
// loaded at run time (see PcanBus).
#include <cstdint>

#if defined(_WIN32)
#define QXD7_PCAN_API __stdcall
#else
#define QXD7_PCAN_API
#endif

namespace qxd7::pcan {

using Handle = std::uint16_t;
using Status = std::uint32_t;

constexpr Status kOk = 0x00000;
constexpr Status kReceiveQueueEmpty = 0x00020;
// A bus on which frames go unacknowledged: the controller's error counters
// passed the warning level (bus-light, then bus-heavy), it turned
// error-passive, and then the adapter's transmit queue is full. An adapter
// alone on its bus reports these; they may come combined.
constexpr Status kBusLight = 0x00004;
constexpr Status kBusHeavy = 0x00008;
constexpr Status kTransmitQueueFull = 0x00080;
constexpr Status kBusPassive = 0x40000;

// Message type bits (Message::MSGTYPE); 0 is a data frame with a standard
// identifier. The library marks other frames (echo, FD) with further bits.
constexpr std::uint8_t kMessageRemote = 0x01;
constexpr std::uint8_t kMessageExtended = 0x02;
constexpr std::uint8_t kMessageErrorFrame = 0x40;
constexpr std::uint8_t kMessageStatus = 0x80;

struct Message {
    std::uint32_t ID;
    std::uint8_t MSGTYPE;
    std::uint8_t LEN;
    std::uint8_t DATA[8];
};

struct Timestamp {
    std::uint32_t millis;
    std::uint16_t millis_overflow;
    std::uint16_t micros;
};

using InitializeFn = Status(QXD7_PCAN_API*)(Handle channel, std::uint16_t btr0btr1, std::uint8_t hardware_type,
                                            std::uint32_t io_port, std::uint16_t interrupt);
using UninitializeFn = Status(QXD7_PCAN_API*)(Handle channel);
using ReadFn = Status(QXD7_PCAN_API*)(Handle channel, Message* message, Timestamp* timestamp);
using WriteFn = Status(QXD7_PCAN_API*)(Handle channel, Message* message);

}  // namespace qxd7::pcan
