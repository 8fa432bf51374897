#include "socket_can_bus.h"
#include "can_frame_conversion.h"
#include "posix_time.h"
#include "support/system_error.h"

#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace qxd7 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFullQueueRetry = std::chrono::milliseconds(100);

// The kernel's receive time of the frame recvmsg() took (SCM_TIMESTAMPNS);
// the clock's time now should the message lack it.
std::chrono::system_clock::time_point arrival_time(msghdr& message) {
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(part), sizeof stamp);
            return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
        }
    }
    return std::chrono::system_clock::now();
}

// The part of a wait of left_ms that SO_RCVTIMEO may take: the kernel ends
// such a wait on a timer tick, up to two ticks (20 ms at 100 Hz) and an
// eighth of the wait late.
std::int64_t coarse_wait_ms(std::int64_t left_ms) {
    return left_ms - left_ms / 8 - 20;
}

}  // namespace

SocketCanBus::SocketCanBus(const std::string& interface_name) : name_(interface_name) {
    if (name_.empty() || name_.size() > 15) {
        throw std::invalid_argument("CAN 接口名须为 1～15 个字节");
    }
    unsigned index = if_nametoindex(name_.c_str());
    if (index == 0) {
        throw InterfaceNotFound("找不到 CAN 接口：" + name_);
    }
    socket_ = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    if (socket_ < 0) {
        fail("无法打开 CAN 接口：", errno);
    }
    // Bus-off and controller problems arrive as error frames.
    can_err_mask_t errors = CAN_ERR_BUSOFF | CAN_ERR_CRTL;
    // Each frame comes with the time the kernel took it, as candump has it.
    int timestamps = 1;
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = static_cast<int>(index);
    if (setsockopt(socket_, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errors, sizeof errors) != 0 ||
        setsockopt(socket_, SOL_SOCKET, SO_TIMESTAMPNS, &timestamps, sizeof timestamps) != 0 ||
        bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        ::close(socket_);
        socket_ = -1;
        fail("无法打开 CAN 接口：", error);
    }
}

SocketCanBus::~SocketCanBus() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

void SocketCanBus::fail(const char* what, int error) const {
    throw TransportError(what + name_ + "；" + system_error_text(static_cast<unsigned long>(error)));
}

void SocketCanBus::send(const Frame& frame) {
    require_sendable(frame);
    can_frame out = to_can_frame(frame);

    const auto give_up = Clock::now() + kFullQueueRetry;
    for (;;) {
        ssize_t written = ::write(socket_, &out, sizeof out);
        if (written == static_cast<ssize_t>(sizeof out)) {
            return;
        }
        int error = written < 0 ? errno : EIO;
        if (error == EINTR || (error == ENOBUFS && Clock::now() < give_up)) {
            // The transmit queue drains at the bus's pace.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (error == ENOBUFS) {
            // The queue did not drain: nothing acknowledges the frames ahead.
            throw Unacknowledged("CAN 发送失败：" + name_ + "；" + system_error_text(static_cast<unsigned long>(error)));
        }
        fail("CAN 发送失败：", error);
    }
}

void SocketCanBus::set_receive_timeout(std::int64_t ms) {
    if (ms == receive_timeout_ms_) {
        return;
    }
    timeval limit{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
    if (setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
        fail("CAN 接收失败：", errno);
    }
    receive_timeout_ms_ = ms;
}

bool SocketCanBus::receive(Frame& frame, int timeout_ms) {
    const auto deadline = timeout_ms > 0 ? Clock::now() + std::chrono::milliseconds(timeout_ms) : Clock::time_point{};
    can_frame in{};
    iovec payload{&in, sizeof in};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    // A wait starts blocked in recvmsg() itself: one system call per frame,
    // where ppoll() and a read are two. Its time-out, SO_RCVTIMEO, ends in
    // timer ticks and late, so it covers only the part of the wait it cannot
    // overrun; ppoll() waits out the rest to the deadline.
    bool may_block = timeout_ms > 0;
    for (std::int64_t left_ms = timeout_ms;;) {
        const std::int64_t blocking_ms = may_block ? coarse_wait_ms(left_ms) : 0;
        if (blocking_ms > 0) {
            set_receive_timeout(blocking_ms);
        }
        message = msghdr{};
        message.msg_iov = &payload;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t got = ::recvmsg(socket_, &message, blocking_ms > 0 ? 0 : MSG_DONTWAIT);
        if (got == static_cast<ssize_t>(sizeof in)) {
            break;
        }
        if (got >= 0) {
            throw TransportError("CAN 接收失败：" + name_);
        }
        const int error = errno;
        if (error != EINTR && error != EAGAIN && error != EWOULDBLOCK) {
            fail("CAN 接收失败：", error);
        }
        // A signal ends either wait early with EINTR; the loop then waits out the rest.
        if (error == EINTR) {
            left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            continue;
        }
        if (blocking_ms > 0) {
            may_block = false;
            continue;
        }
        auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        timespec wait = to_timespec(left);
        pollfd ready{socket_, POLLIN, 0};
        if (::ppoll(&ready, 1, &wait, nullptr) < 0 && errno != EINTR) {
            fail("CAN 接收失败：", errno);
        }
    }

    if ((in.can_id & CAN_ERR_FLAG) != 0 && (in.can_id & CAN_ERR_BUSOFF) != 0) {
        throw TransportError("CAN 总线关闭：" + name_);
    }
    if (in.can_dlc > CAN_MAX_DLEN) {
        throw TransportError("CAN 接收失败：" + name_);
    }
    frame = from_can_frame(in);
    frame.time = arrival_time(message);
    return true;
}

}  // namespace qxd7
