#pragma once

// The transports' chief header: the frame, the transport interface, the
// shared range check and the transports themselves.
#include "bus.h"
#include "checked.h"
#include "dry_run_bus.h"
#include "pcan_bus.h"
#if defined(QXD7_HAS_SOCKET_CAN)
#include "socket_can_bus.h"
#endif
#include "frame.h"
