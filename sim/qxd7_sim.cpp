// qxd7_sim: the simulated QX-D7 drive on a Linux CAN interface.
//
//   qxd7_sim --interface vcan0 [--settings "id=1;delay=2;..."]
//
// Settings are those of the stand-in adapter library; without --settings the
// environment variable QXD7_SIM is read. Prints one ready line once it
// listens, and ends cleanly on SIGINT or SIGTERM.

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

#include "drive.h"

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
    can_frame out{};
    // Frames of another kind go out as extended-identifier frames.
    out.can_id = frame.flags != 0 ? (frame.id | CAN_EFF_FLAG) : frame.id;
    out.can_dlc = frame.dlc;
    std::memcpy(out.data, frame.data.data(), sizeof out.data);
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

int run(int argc, char** argv) {
    std::string interface_name;
    const char* settings_text = std::getenv("QXD7_SIM");
    for (int i = 1; i < argc; i += 2) {
        std::string option = argv[i];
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
        throw std::invalid_argument("usage: qxd7_sim --interface NAME [--settings TEXT]");
    }
    qxd7sim::Drive drive(qxd7sim::DriveSettings::parse(settings_text ? settings_text : ""));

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
    std::printf("qxd7_sim: drive ID %d on %s\n", drive.settings().id, interface_name.c_str());
    std::fflush(stdout);

    using Clock = qxd7sim::Drive::Clock;
    while (!stop_requested) {
        qxd7::Frame due{};
        while (drive.take_due(due)) {
            put(s, due);
        }
        timespec wait{1, 0};
        Clock::time_point next;
        if (drive.next_due(next)) {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now()).count();
            left = left < 0 ? 0 : left;
            wait.tv_sec = static_cast<time_t>(left / 1000000000);
            wait.tv_nsec = static_cast<long>(left % 1000000000);
        }
        pollfd ready{s, POLLIN, 0};
        int events = ::ppoll(&ready, 1, &wait, &during_wait);
        if (events < 0 && errno != EINTR) {
            fail("ppoll");
        }
        if (events > 0) {
            can_frame in{};
            while (::recv(s, &in, sizeof in, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof in)) {
                qxd7::Frame heard{};
                heard.flags = in.can_id & (CAN_EFF_FLAG | CAN_RTR_FLAG | CAN_ERR_FLAG);
                heard.id = in.can_id & (heard.flags & CAN_EFF_FLAG ? CAN_EFF_MASK : CAN_SFF_MASK);
                heard.dlc = in.can_dlc;
                std::memcpy(heard.data.data(), in.data, heard.data.size());
                drive.hear(heard);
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
