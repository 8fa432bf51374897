/*
 * Scans a range of IDs and reports the drives that answered, as printed lines and as two
 * measurements; a dry run sends the requests through preview_read instead.
 */
#include "commands/scan_command.h"

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/output.h"
#include "commands/read_preview.h"
#include "cli/status_line.h"
#include "qxd7/device_errors.h"
#include "qxd7/scan.h"

Measurements scan_command(const CommandContext& context, const Command& command) {
    qxd7::Bus& bus = context.servo.bus;
    if (context.dry_run) {
        preview_read(bus, qxd7::scan_requests(command.scan_from, command.scan_to));
        // No values: a later expect in a script preview then finds none and skips its check.
        return {};
    }
    std::vector<qxd7::ScanReply> found = qxd7::scan(bus, command.scan_from, command.scan_to, context.servo.timeout_ms);
    // Thrown as NoReply so that, inside a repeat block, an empty scan counts as a failing cycle
    // instead of ending the run at once.
    if (found.empty()) {
        throw qxd7::NoReply("未发现任何设备（ID " + std::to_string(command.scan_from) + "～" +
                            std::to_string(command.scan_to) + "）");
    }
    std::string ids;
    for (const qxd7::ScanReply& drive : found) {
        std::cout << "ID " << drive.id << "：";
        print_feedback(drive.feedback);
        flush_output();
        // The comma precedes each ID but the first: "3", then "3,7".
        ids += (ids.empty() ? "" : ",") + std::to_string(drive.id);
    }
    std::cout << "共发现 " << found.size() << " 台设备\n";
    flush_output();
    return {number_measurement("drive_count", static_cast<double>(found.size())), text_measurement("drive_ids", ids)};
}
