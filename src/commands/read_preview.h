#pragma once

// The dry run of a read: its requests go to the dry-run bus, which shows
// them, and a notice stands in for the answers that cannot come.
#include <vector>

#include "qxd7/bus.h"
#include "qxd7/frame.h"

// Sends the requests in order, then prints "报文预览：未连接硬件，无实际回读"
// and flushes (flush_output).
void preview_read(qxd7::Bus& bus, const std::vector<qxd7::Frame>& requests);
