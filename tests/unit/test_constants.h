#pragma once

// The drive and the time-outs the servo tests talk to. The reply identifier is
// written out, not computed, so that a wrong reply_id() in the library shows.
#include <cstdint>

namespace qxd7_test {

constexpr int kId = 5;
constexpr std::uint32_t kReplyId = 0x105;
constexpr int kLongTimeoutMs = 5000;  // for replies that are already there
constexpr int kShortTimeoutMs = 40;   // for waits that must run out

const char* const kTimedOut = "等待回复超时，设备 ID：5";

}  // namespace qxd7_test
