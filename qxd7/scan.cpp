/*
 * Sends the status requests for a range of IDs in one burst, then sorts the replies into one slot
 * per ID as they arrive, in whatever order. Walking the slots at the end gives ID order, and the
 * whole scan shares one deadline instead of one per drive.
 */
#include "scan.h"

#include <chrono>
#include <optional>
#include <stdexcept>

#include "protocol.h"
#include "sleep.h"

namespace qxd7 {

void check_scan_range(int from, int to) {
    if (from < protocol::kMinDeviceId || from > to || to > protocol::kMaxDeviceId) {
        throw std::invalid_argument("扫描范围必须满足 1 ≤ from ≤ to ≤ 127");
    }
}

std::vector<Frame> scan_requests(int from, int to) {
    check_scan_range(from, to);
    std::vector<Frame> requests;
    for (int id = from; id <= to; ++id) {
        requests.push_back(status_request(id));
    }
    return requests;
}

std::vector<ScanReply> scan(Bus& bus, int from, int to, int timeout_ms) {
    std::vector<Frame> requests = scan_requests(from, to);
    discard_pending(bus);
    for (const Frame& request : requests) {
        bus.send(request);
    }
    // Taken after the last send, so time spent sending does not shorten the wait for replies.
    const auto deadline = wait_clock_now() + std::chrono::milliseconds(timeout_ms);

    std::vector<std::optional<Feedback>> answers(requests.size());
    std::size_t answered = 0;
    Frame frame{};
    while (answered < answers.size()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - wait_clock_now()).count();
        if (left <= 0) {
            break;
        }
        if (!bus.receive(frame, static_cast<int>(left))) {
            continue;
        }
        // A frame can only be the reply of the one ID its identifier names.
        if (frame.id < protocol::reply_id(from) || frame.id > protocol::reply_id(to)) {
            continue;
        }
        int id = static_cast<int>(frame.id - protocol::kReplyOffset);
        if (!is_status_reply(frame, id)) {
            continue;
        }
        // With from = 10, identifier 0x10C gives ID 12 and slot 2. Only the first reply fills a
        // slot and raises answered, so duplicates cannot end the loop early.
        auto& answer = answers[static_cast<std::size_t>(id - from)];
        if (!answer) {
            answer = Servo::decode_status(frame.data);
            ++answered;
        }
    }

    std::vector<ScanReply> found;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i]) {
            found.push_back({from + static_cast<int>(i), *answers[i]});
        }
    }
    return found;
}

}  // namespace qxd7
