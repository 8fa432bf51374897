#pragma once

// What the commands beside main.cpp are handed: the drive, the transport's
// kind, a look at the Ctrl+C flag, which main.cpp owns, and where the figures
// of a command that fails go.
#include <functional>

#include "qxd7/servo.h"
#include "verdict/measurement.h"

struct CommandContext {
    qxd7::Servo& servo;
    bool dry_run = false;
    // True once Ctrl+C was pressed: a fresh look at the flag at every call.
    std::function<bool()> interrupted;
    // Told, when a command that measures fails part way (a status code, the
    // wait's time-out, a reply that did not come, Ctrl+C), what it had
    // measured until then, before its error goes on; may be empty.
    std::function<void(const Measurements&)> measured_before_failure;

    void keep_figures(const Measurements& measured) const {
        if (measured_before_failure) {
            measured_before_failure(measured);
        }
    }
};
