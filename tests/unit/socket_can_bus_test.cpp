// SocketCanBus against the virtual CAN interfaces vcan0 and vcan1 of the test
// VM (tests/vm): a second raw socket on the same interface plays the rest of
// the bus. Needs root (vcan1 is taken down and up again) and the vcan module,
// so it is run from a VM case, not by ctest on the host.

#include <dirent.h>
#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qxd7/socket_can_bus.h"
#include "thrown.h"

namespace {

using qxd7::Frame;
using qxd7::SocketCanBus;
using qxd7::frame_kind::kError;
using qxd7::frame_kind::kExtended;
using qxd7::frame_kind::kRemote;
using qxd7_test::thrown_message;

// Another node on the interface: a raw socket that receives every data frame
// and every error frame, and sends whatever it is given.
class Peer {
public:
    // A raw CAN socket gets no error frames by default, so the filter is opened for all error
    // classes, and before bind(), so that none is missed once the socket is attached.
    explicit Peer(const char* interface_name) {
        socket_ = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
        if (socket_ < 0) {
            throw std::runtime_error("peer socket: " + std::string(std::strerror(errno)));
        }
        can_err_mask_t errors = CAN_ERR_MASK;
        setsockopt(socket_, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errors, sizeof errors);
        sockaddr_can address{};
        address.can_family = AF_CAN;
        address.can_ifindex = static_cast<int>(if_nametoindex(interface_name));
        // An exception from a constructor means the destructor never runs, so the descriptor has
        // to be closed on this path.
        if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(socket_);
            throw std::runtime_error("peer bind: " + std::string(std::strerror(errno)));
        }
    }
    ~Peer() { ::close(socket_); }
    // The object owns its descriptor; a copy would close the same number a second time.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // A dlc of 0xFF means the length is taken from the data. Remote frames need it given, because
    // they announce a length but carry no bytes. The data may hold at most eight bytes.
    void put(std::uint32_t can_id, std::vector<std::uint8_t> data, std::uint8_t dlc = 0xFF) {
        can_frame out{};
        out.can_id = can_id;
        out.can_dlc = dlc == 0xFF ? static_cast<std::uint8_t>(data.size()) : dlc;
        std::memcpy(out.data, data.data(), data.size());
        // A raw CAN socket takes the whole can_frame in one write, whatever the data length. A
        // failed ASSERT leaves only this function, and the calling test goes on.
        ASSERT_EQ(::write(socket_, &out, sizeof out), static_cast<ssize_t>(sizeof out)) << std::strerror(errno);
    }

    // The next frame as the kernel delivers it, waiting up to timeout_ms;
    // false when none came.
    bool take(can_frame& in, int timeout_ms) {
        pollfd ready{socket_, POLLIN, 0};
        // A time-out returns 0 and an interrupted or failed poll -1; both count as no frame.
        if (::poll(&ready, 1, timeout_ms) != 1) {
            return false;
        }
        return ::recv(socket_, &in, sizeof in, 0) == static_cast<ssize_t>(sizeof in);
    }

private:
    int socket_ = -1;
};

// Bytes behind the data stay zero, which matters because expect_frame() compares all eight of
// them.
Frame frame_of(std::uint32_t id, std::vector<std::uint8_t> data, std::uint32_t flags = 0) {
    Frame frame{};
    frame.id = id;
    frame.dlc = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), frame.data.begin());
    frame.flags = flags;
    return frame;
}

// A frame that receive() must overwrite completely or leave alone.
Frame marker() {
    // The filler values, such as a length of 0xEE, cannot come from a real frame, so any field
    // that receive() forgot to write, or wrote on a failure, stands out.
    Frame frame{};
    frame.id = 0xDEAD;
    frame.dlc = 0xEE;
    frame.data.fill(0xEE);
    frame.flags = 0xEEEE;
    return frame;
}

// The time stamp is left out because it differs from run to run.
void expect_frame(const Frame& actual, const Frame& expected) {
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.dlc, expected.dlc);
    EXPECT_EQ(actual.data, expected.data);
    EXPECT_EQ(actual.flags, expected.flags);
}

// The count includes the entries for . and .. and the descriptor opendir() itself uses. These are
// the same in every call, so only the difference between two counts means anything.
int open_descriptors() {
    int count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (readdir(fds) != nullptr) {
            ++count;
        }
        closedir(fds);
    }
    return count;
}

void set_link(const char* interface_name, const char* state) {
    std::string command = std::string("ip link set ") + interface_name + " " + state;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(SocketCanBusTest, SendPutsTheFrameOnTheInterfaceByteForByte) {
    SocketCanBus bus("vcan0");
    // The peer must be open before the first send, since a socket sees only frames that pass after
    // it was bound.
    Peer peer("vcan0");
    const std::vector<Frame> frames = {
        frame_of(0x001, {0xA0}),
        frame_of(0x005, {0xA6, 0x18, 0xFC}),
        frame_of(0x07F, {0xAA, 0x00, 0x08, 0xD0, 0x07, 0x20, 0x03, 0x00}),
    };
    for (const Frame& frame : frames) {
        bus.send(frame);
        can_frame expected{};
        expected.can_id = frame.id;
        expected.can_dlc = frame.dlc;
        std::memcpy(expected.data, frame.data.data(), 8);
        can_frame seen{};
        ASSERT_TRUE(peer.take(seen, 2000)) << "frame " << frame.id << " not seen";
        // The comparison covers the whole structure, so the reserved bytes and the data bytes
        // behind the length must be zero too.
        EXPECT_EQ(std::memcmp(&seen, &expected, sizeof seen), 0) << "frame " << frame.id;
    }
}

TEST(SocketCanBusTest, SendRefusesAnythingButAClassicDataFrameAndSendsNothing) {
    SocketCanBus bus("vcan0");
    Peer peer("vcan0");
    // Each frame breaks one rule only: an ID just outside 1 to 127, no data, or a kind other than
    // a plain data frame.
    std::vector<Frame> refused = {
        frame_of(0, {0xA0}), frame_of(128, {0xA0}), frame_of(1, {}),
        frame_of(1, {0xA0}, kRemote), frame_of(1, {0xA0}, kExtended), frame_of(1, {0xA0}, kError),
    };
    Frame nine = frame_of(1, {0xA0});
    // The length is set by hand, because nine real bytes would not fit into the frame's data.
    nine.dlc = 9;
    refused.push_back(nine);
    for (const Frame& frame : refused) {
        EXPECT_EQ(thrown_message<std::invalid_argument>([&] { bus.send(frame); }),
                  "须使用 ID 1～127 的经典 CAN 标准数据帧");
    }
    // This valid frame serves as a probe. Frames arrive in order, so a refused one that had
    // slipped out would be seen before it, and the test need not wait for silence.
    bus.send(frame_of(0x002, {0xA5}));
    can_frame seen{};
    ASSERT_TRUE(peer.take(seen, 2000));
    EXPECT_EQ(seen.can_id, 0x002u) << "a refused frame reached the bus";
    EXPECT_FALSE(peer.take(seen, 0));
}

TEST(SocketCanBusTest, ReceiveReturnsEveryKindOfFrameWithItsKindInFlags) {
    SocketCanBus bus("vcan0");
    Peer peer("vcan0");
    peer.put(0x123, {0x01, 0x02, 0x03});
    peer.put(0x1ABCDE | CAN_EFF_FLAG, {0xA0, 1, 2, 3, 4, 5, 6, 7});
    peer.put(0x456 | CAN_RTR_FLAG, {}, 2);
    peer.put(0x101 | CAN_EFF_FLAG | CAN_RTR_FLAG, {}, 8);
    peer.put(CAN_ERR_FLAG | CAN_ERR_CRTL, {0, CAN_ERR_CRTL_RX_WARNING, 0, 0, 0, 0, 0, 0});
    peer.put(0x7FF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});

    // frame_of() derives a length of 0 from the empty data, so the length the remote frame
    // announces is set afterwards.
    Frame rtr = frame_of(0x456, {}, kRemote);
    rtr.dlc = 2;
    Frame extended_rtr = frame_of(0x101, {}, kExtended | kRemote);
    extended_rtr.dlc = 8;
    const std::vector<Frame> expected = {
        frame_of(0x123, {0x01, 0x02, 0x03}),
        frame_of(0x1ABCDE, {0xA0, 1, 2, 3, 4, 5, 6, 7}, kExtended),
        rtr,
        extended_rtr,
        frame_of(CAN_ERR_CRTL, {0, CAN_ERR_CRTL_RX_WARNING, 0, 0, 0, 0, 0, 0}, kError),
        frame_of(0x7FF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
    };
    // The flag bits of the kernel's can_id must be gone from the ID and appear in flags only:
    // 0x456 with the remote bit arrives as ID 0x456 and kRemote.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        Frame frame = marker();
        ASSERT_TRUE(bus.receive(frame, 2000));
        expect_frame(frame, expected[i]);
    }
    Frame frame = marker();
    EXPECT_FALSE(bus.receive(frame, 0));
}

// vcan has no controller, but the CAN core hands an error frame written by
// another socket to every socket whose error filter takes its class.
TEST(SocketCanBusTest, BusOffErrorFrameFailsReceive) {
    SocketCanBus bus("vcan0");
    Peer peer("vcan0");
    peer.put(CAN_ERR_FLAG | CAN_ERR_BUSOFF, {0, 0, 0, 0, 0, 0, 0, 0});
    Frame frame = marker();
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { bus.receive(frame, 2000); }), "CAN 总线关闭：vcan0");
    // A receive that throws must leave the caller's frame as it was, just like one that times out.
    expect_frame(frame, marker());
}

TEST(SocketCanBusTest, ZeroTimeoutLooksOnceAndReturnsAWaitingFrame) {
    SocketCanBus bus("vcan0");
    Peer peer("vcan0");
    // A negative time-out must act like 0 and not wait for ever, which is what poll() would make
    // of it.
    for (int timeout : {0, -1}) {
        Frame frame = marker();
        EXPECT_FALSE(bus.receive(frame, timeout)) << timeout;
        expect_frame(frame, marker());
    }
    peer.put(0x101, {0xA0});
    peer.put(0x102, {0xA1});
    Frame frame = marker();
    ASSERT_TRUE(bus.receive(frame, 0));
    expect_frame(frame, frame_of(0x101, {0xA0}));
    ASSERT_TRUE(bus.receive(frame, -1));
    expect_frame(frame, frame_of(0x102, {0xA1}));
}

TEST(SocketCanBusTest, AFrameCarriesTheTimeTheKernelTookItNotTheTimeItWasRead) {
    using Clock = std::chrono::system_clock;
    SocketCanBus bus("vcan0");
    Peer peer("vcan0");
    // The two clock readings enclose the moment the frame was sent, so the kernel's stamp must lie
    // between them. The system clock is used because those stamps are wall-clock time.
    const Clock::time_point before = Clock::now();
    peer.put(0x101, {0xA0});
    const Clock::time_point put = Clock::now();
    usleep(30000);
    peer.put(0x102, {0xA1});
    usleep(30000);
    const Clock::time_point read_at = Clock::now();
    Frame first = marker();
    Frame second = marker();
    ASSERT_TRUE(bus.receive(first, 0));
    ASSERT_TRUE(bus.receive(second, 0));
    EXPECT_LE(before, first.time);
    EXPECT_LE(first.time, put);
    // Both frames are read back to back after the pauses. Stamps taken at reading would be almost
    // equal; only stamps taken on arrival keep the 30 ms between them.
    EXPECT_GE(second.time - first.time, std::chrono::milliseconds(30));
    EXPECT_LE(second.time + std::chrono::milliseconds(30), read_at);
}

// A wait is taken partly in a blocking read, partly in ppoll(): whichever
// part the length falls into, the time-out comes no sooner than asked.
TEST(SocketCanBusTest, ATimeOutEndsNoSoonerThanItsLength) {
    SocketCanBus bus("vcan0");
    for (int timeout : {1, 20, 23, 40, 150}) {
        Frame frame = marker();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(bus.receive(frame, timeout)) << timeout;
        // Only the lower bound is checked, as a loaded machine may always wake the test late.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(timeout)) << timeout;
        expect_frame(frame, marker());
    }
}

// This is the type a signal handler may write while the interrupted code reads it.
volatile sig_atomic_t alarms = 0;
extern "C" void count_alarm(int) {
    alarms = alarms + 1;
}

TEST(SocketCanBusTest, SignalDuringTheWaitDoesNotShortenIt) {
    SocketCanBus bus("vcan0");
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = count_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the wait sees EINTR
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    alarms = 0;
    itimerval timer{};
    // The first signal comes after 50 ms and then one every 50 ms, so a wait of 300 ms is
    // interrupted several times and has to resume with what is left each time.
    timer.it_value.tv_usec = 50 * 1000;
    timer.it_interval.tv_usec = 50 * 1000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

    constexpr int kTimeout = 300;
    Frame frame = marker();
    const auto start = std::chrono::steady_clock::now();
    const bool got = bus.receive(frame, kTimeout);
    const auto waited = std::chrono::steady_clock::now() - start;

    itimerval off{};
    // The timer is stopped before the old handler returns, because a SIGALRM with the default
    // action would end the process. The checks come after this clean-up, so a failing one cannot
    // leave the timer running.
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_FALSE(got);
    expect_frame(frame, marker());
    EXPECT_GE(alarms, 1) << "no signal arrived during the wait";
    EXPECT_GE(waited, std::chrono::milliseconds(kTimeout));
}

// Brings vcan1 up again whatever the test did with it.
struct LinkUpAtEnd {
    // The destructor also runs when a failed ASSERT returns from the test early, so the tests
    // after it find the interface up.
    ~LinkUpAtEnd() { std::system("ip link set vcan1 up"); }
};

TEST(SocketCanBusTest, InterfaceThatIsDownFailsSendAndReceive) {
    // Declared first and therefore destroyed last, after the sockets on vcan1 have been closed.
    LinkUpAtEnd restore;
    SocketCanBus bus("vcan1");
    set_link("vcan1", "down");
    // The kernel reports the link going down once to a socket bound to it:
    // a receive fails instead of passing for a quiet bus...
    Frame frame = marker();
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { bus.receive(frame, 0); }),
              "CAN 接收失败：vcan1；系统错误码：100（Network is down）");
    expect_frame(frame, marker());
    // ...and every send fails while it is down.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(thrown_message<std::runtime_error>([&] { bus.send(frame_of(1, {0xA0})); }),
                  "CAN 发送失败：vcan1；系统错误码：100（Network is down）");
    }
    // The pending error was used up by the receive above, so although the link is still down this
    // one only reports that no frame came.
    EXPECT_FALSE(bus.receive(frame, 0));

    set_link("vcan1", "up");
    Peer peer("vcan1");
    // The bus object is the one from before the link went down; it must recover without being
    // built again.
    bus.send(frame_of(1, {0xA0}));
    can_frame seen{};
    EXPECT_TRUE(peer.take(seen, 2000)) << "the bus does not work again once the link is up";
}

TEST(SocketCanBusTest, ConstructorNamesWhatIsWrongWithTheInterface) {
    struct Case {
        std::string name;
        bool invalid_argument;
        std::string message;
    };
    // Linux interface names have at most 15 bytes, so 16 bytes and the empty name are refused as
    // arguments. A name of valid length that cannot be used is a run-time error: either no such
    // interface exists, or, like lo, it exists but is no CAN interface.
    const std::vector<Case> cases = {
        {"nosuch0", false, "找不到 CAN 接口：nosuch0"},
        {"nosuchnosuch015", false, "找不到 CAN 接口：nosuchnosuch015"},  // 15 bytes: long enough
        {"lo", false, "无法打开 CAN 接口：lo；系统错误码：19（No such device）"},
        {"abcdefghijklmnop", true, "CAN 接口名须为 1～15 个字节"},
        {"", true, "CAN 接口名须为 1～15 个字节"},
    };
    // Counted before the loop, so one leaked socket in any failing case would raise the later
    // count.
    const int before = open_descriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE("interface '" + c.name + "'");
        auto make = [&] { SocketCanBus bus(c.name); };
        if (c.invalid_argument) {
            EXPECT_EQ(thrown_message<std::invalid_argument>(make), c.message);
        } else {
            EXPECT_EQ(thrown_message<std::runtime_error>(make), c.message);
        }
    }
    EXPECT_EQ(open_descriptors(), before) << "a failed constructor left its socket open";
    { SocketCanBus bus("vcan0"); }
    EXPECT_EQ(open_descriptors(), before) << "the destructor left the socket open";
}

}  // namespace
