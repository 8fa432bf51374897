/*
 * Puts a read's prepared requests on the bus in order, collecting no replies, then prints the
 * notice.
 */
#include "commands/read_preview.h"

#include <iostream>

#include "cli/output.h"

void preview_read(qxd7::Bus& bus, const std::vector<qxd7::Frame>& requests) {
    for (const qxd7::Frame& request : requests) {
        bus.send(request);
    }
    std::cout << "报文预览：未连接硬件，无实际回读\n";
    flush_output();
}
