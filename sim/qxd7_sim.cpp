// qxd7_sim: simulated QX-D7 drives on a Linux CAN interface.
//
//   qxd7_sim --interface vcan0 [--settings "id=1;delay=2;..."]
//
// Settings are those of the stand-in adapter library; without --settings the
// environment variable QXD7_SIM is read. Prints one ready line once it
// listens, and ends cleanly on SIGINT or SIGTERM. With plug=PATH the drives
// answer only while the file PATH exists; a missing node is silent, and what
// the sender's interface does about it is the kernel's business.

#include <linux/can.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "simulated_bus.h"
#include "qxd7/can_frame_conversion.h"
#include "qxd7/posix_time.h"

namespace {

volatile sig_atomic_t stop_requested = 0;

extern "C" void request_stop(int) {
    stop_requested = 1;
}

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

int open_interface(const std::string& name) {
    unsigned index = if_nametoindex(name.c_str());
    if (index == 0) {
        fail("no interface " + name);
    }
    int s = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    if (s < 0) {
        fail("socket");
    }
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = static_cast<int>(index);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        fail("bind " + name);
    }
    return s;
}

void put(int s, const qxd7::Frame& frame) {
    // The drive's reports stand for an adapter's status messages, which a CAN
    // interface does not carry; as error frames they would reach only the
    // sockets that ask for their class, so they go out as extended frames.
    qxd7::Frame sent = frame;
    if ((frame.flags & qxd7::frame_kind::kError) != 0) {
        sent.flags = qxd7::frame_kind::kExtended;
    }
    can_frame out = qxd7::to_can_frame(sent);
    for (;;) {
        if (::write(s, &out, sizeof out) == static_cast<ssize_t>(sizeof out)) {
            return;
        }
        if (errno != ENOBUFS && errno != EINTR) {
            fail("write");
        }
        timespec pause{0, 200000};
        nanosleep(&pause, nullptr);
    }
}

const char kUsage[] =
    "usage: qxd7_sim --interface NAME [--settings TEXT]\n"
    "Simulated QX-D7 drives on a Linux CAN interface; ends on SIGINT or SIGTERM.\n"
    "Settings \"key=value;...\" (default: the environment variable QXD7_SIM):\n"
    "  id=1 (or 3,7,20: one drive per ID, or none)  delay=2 (ms)  silent  stuck\n"
    "  position=2048  fault=0  move_fault=0  overshoot=0 (raw)\n"
    "  wear=0 (%: each 1000 moves slower by that much)  fault_at_move=0 (K: the K-th\n"
    "  move stops halfway with status 0x10)\n"
    "  sn=TEXT  version=TEXT  version_first=5  version_fault=gap|repeat|long|long_last\n"
    "  foreign=0  pending=0\n"
    "  plug=PATH: a unit only while the file PATH exists, with the settings written\n"
    "  in it (all but plug, alone, log and *_status); each new file is a fresh unit\n";

int run(int argc, char** argv) {
    std::string interface_name;
    const char* settings_text = std::getenv("QXD7_SIM");
    for (int i = 1; i < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        if (i + 1 >= argc) {
            throw std::invalid_argument("missing value for " + option);
        }
        if (option == "--interface") {
            interface_name = argv[i + 1];
        } else if (option == "--settings") {
            settings_text = argv[i + 1];
        } else {
            throw std::invalid_argument("unknown option " + option);
        }
    }
    if (interface_name.empty()) {
        throw std::invalid_argument("usage: qxd7_sim --interface NAME [--settings TEXT] (see --help)");
    }
    qxd7sim::DriveSettings settings = qxd7sim::DriveSettings::parse(settings_text ? settings_text : "");
    qxd7sim::SimulatedBus drives(settings);

    // The signals are delivered only inside ppoll, so none is lost between
    // the test of the flag and the wait.
    sigset_t blocked;
    sigset_t during_wait;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, &during_wait);
    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    int s = open_interface(interface_name);
    std::string ids;
    for (int id : settings.ids) {
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    std::printf("qxd7_sim: drive ID %s on %s\n", ids.empty() ? "none" : ids.c_str(), interface_name.c_str());
    std::fflush(stdout);

    using Clock = qxd7sim::SimulatedBus::Clock;
    while (!stop_requested) {
        qxd7::Frame due{};
        while (drives.take_due(due)) {
            put(s, due);
        }
        timespec wait{1, 0};
        Clock::time_point next;
        if (drives.next_due(next)) {
            wait = qxd7::to_timespec(next - Clock::now());
        }
        pollfd ready{s, POLLIN, 0};
        int events = ::ppoll(&ready, 1, &wait, &during_wait);
        if (events < 0 && errno != EINTR) {
            fail("ppoll");
        }
        if (events > 0) {
            can_frame in{};
            while (::recv(s, &in, sizeof in, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof in)) {
                if (drives.plugged_in()) {
                    drives.hear(qxd7::from_can_frame(in));
                }
            }
        }
    }
    ::close(s);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qxd7_sim: %s\n", error.what());
        return 1;
    }
}
