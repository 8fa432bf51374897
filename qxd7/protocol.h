#pragma once

// The QX-D7's wire vocabulary: every command code, the reply identifier, the
// stroke scale and the byte layout helpers. The client, the frame preview and
// the simulated drive all spell the protocol with these names.
#include <cstdint>

namespace qxd7::protocol {

// Command codes, the first data byte of a request (and of its reply).
constexpr std::uint8_t kPositionSpeedCurrent = 0xAA;
constexpr std::uint8_t kPositionSpeed = 0xA1;
constexpr std::uint8_t kConstantPwm = 0xA6;
constexpr std::uint8_t kClearFault = 0xA5;
constexpr std::uint8_t kStatus = 0xA0;
constexpr std::uint8_t kSerialPacket = 0xE6;
constexpr std::uint8_t kVersion = 0xF0;

// Device IDs on the bus: requests go out on the ID, replies come back on
// reply_id(ID).
constexpr int kMinDeviceId = 1;
constexpr int kMaxDeviceId = 127;
constexpr std::uint32_t kReplyOffset = 0x100;
constexpr std::uint32_t reply_id(int device_id) {
    return static_cast<std::uint32_t>(device_id) + kReplyOffset;
}

// Lengths of the replies.
constexpr std::uint8_t kStatusReplyLength = 8;
constexpr std::uint8_t kSerialReplyLength = 8;
constexpr std::uint8_t kMinVersionPacketLength = 2;

// The serial number: packets 0..4, six text bytes each after code and index.
constexpr int kSerialPackets = 5;
constexpr int kSerialTextBytes = 6;

// The version text: a run of packets numbered in byte 1 (low 7 bits), the
// last one flagged in bit 7, text after the first two bytes.
constexpr int kMaxVersionPackets = 128;
constexpr std::uint8_t kVersionSequenceMask = 0x7F;
constexpr std::uint8_t kVersionLastPacket = 0x80;
constexpr int kVersionTextBytes = 6;  // at most, after code and sequence byte

// Stroke scale: raw 0..4095 spans 0..30 mm.
constexpr int kMaxRaw = 4095;
constexpr double kStrokeMm = 30.0;

// Units of the status reply and of the move request: speed counts 0.001
// stroke per second.
constexpr int kSpeedUnitsPerStrokePerSecond = 1000;

constexpr std::uint8_t low_byte(int value) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(value) & 0xFFu);
}

constexpr std::uint8_t high_byte(int value) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(value) >> 8) & 0xFFu);
}

// The low 12 bits of field as a two's complement number, -2048..2047.
constexpr std::int32_t signed_12_bit(std::uint64_t field) {
    auto value = static_cast<std::int32_t>(field & 0xFFFu);
    return (value & 0x800) != 0 ? value - 4096 : value;
}

}  // namespace qxd7::protocol
