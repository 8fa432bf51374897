#pragma once

// The transports' chief header: the frame, the transport interface, the
// shared range check and the transports themselves.
#include "bus.h"
#include "checked.h"
#include "dry_run_bus.h"
#include "pcan_bus.h"
#include "frame.h"
