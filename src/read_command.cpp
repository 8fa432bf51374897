/*
 * Answers the serial number, version and status reads, or previews their requests in a dry run.
 * Both paths choose by the same names, and a name other than "sn" or "version" means status.
 */
#include "read_command.h"

#include <iostream>
#include <vector>

#include "output.h"
#include "qxd7/protocol.h"
#include "read_preview.h"
#include "status_line.h"

namespace {

std::vector<qxd7::Frame> read_requests(const qxd7::Servo& servo, const std::string& name) {
    if (name == "sn") {
        std::vector<qxd7::Frame> requests;
        // The serial number takes one request per packet, indexed from 0; the other reads take a
        // single request.
        for (int index = 0; index < qxd7::protocol::kSerialPackets; ++index) {
            requests.push_back(servo.serial_request(index));
        }
        return requests;
    }
    return {name == "version" ? servo.version_request() : servo.status_request()};
}

}  // namespace

void read_command(const CommandContext& context, const std::string& name) {
    qxd7::Servo& servo = context.servo;
    // Tested first, so a dry run reaches none of the servo's reading calls below.
    if (context.dry_run) {
        preview_read(servo.bus, read_requests(servo, name));
    } else if (name == "sn") {
        std::cout << "设备 SN：";
        std::cout << servo.serial_number() << "\n";
        flush_output();
    } else if (name == "version") {
        std::cout << "设备版本：";
        std::cout << servo.version() << "\n";
        flush_output();
    } else {
        print_feedback(servo.read_status());
        flush_output();
    }
}
