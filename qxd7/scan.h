#pragma once

// Finding the drives on a bus: one status request to every ID of a range,
// then the replies that come back.
#include <vector>

#include "bus.h"
#include "frame.h"
#include "servo.h"

namespace qxd7 {

// One drive that answered a scan.
struct ScanReply {
    int id = 0;          // device ID 1..127
    Feedback feedback;   // its status, from its first accepted reply
};

// Throws std::invalid_argument "扫描范围必须满足 1 ≤ from ≤ to ≤ 127" unless
// 1 <= from <= to <= 127.
void check_scan_range(int from, int to);

// The requests of a scan: status_request(id) for every ID from..to, in ID
// order. check_scan_range() first. Builds only; nothing is sent.
std::vector<Frame> scan_requests(int from, int to);

// check_scan_range(); then empties the receive queue once (discard_pending's
// busy rule), sends scan_requests() back to back, and collects the replies
// that is_status_reply() accepts for an ID of the range until timeout_ms have
// passed after the last request, or until every ID has answered. A drive
// counts once, with its first reply; every other frame is skipped. Returns the
// drives that answered, in ID order (empty when none did). Transport failures
// pass unchanged; a full transmit queue is the transport's to retry.
std::vector<ScanReply> scan(Bus& bus, int from, int to, int timeout_ms);

}  // namespace qxd7
