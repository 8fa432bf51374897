#pragma once

// The program's wait clock (qxd7/sleep.h) replaced, for as long as an object
// of this class lives, by a virtual time that only the program's sleeps move
// on, each by exactly the time asked for. A wait then takes no real time and
// ends at a known instant, however busy the machine. Only for waits that
// sleep through the wait clock: a transport that sleeps on its own (such as
// ScriptedBus waiting out a time-out) would never see the time pass.
#include <chrono>

#include "qxd7/sleep.h"

namespace qxd7_test {

class VirtualClock : public qxd7::WaitClock {
public:
    VirtualClock() { qxd7::stand_in_wait_clock(this); }
    ~VirtualClock() { qxd7::stand_in_wait_clock(nullptr); }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    std::chrono::steady_clock::time_point now() override { return now_; }
    void sleep(std::chrono::nanoseconds duration) override {
        if (duration > std::chrono::nanoseconds::zero()) {
            now_ += duration;
        }
    }

private:
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
};

}  // namespace qxd7_test
