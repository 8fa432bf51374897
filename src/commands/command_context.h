#pragma once

// What the commands beside main.cpp are handed: the drive, the transport's
// kind, and a look at the Ctrl+C flag, which main.cpp owns.
#include <functional>

#include "qxd7/servo.h"

struct CommandContext {
    qxd7::Servo& servo;
    bool dry_run = false;
    // True once Ctrl+C was pressed: a fresh look at the flag at every call.
    std::function<bool()> interrupted;
};
