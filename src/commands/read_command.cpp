#include "commands/read_command.h"

#include <iostream>
#include <vector>

#include "cli/output.h"
#include "qxd7/protocol.h"
#include "commands/read_preview.h"
#include "cli/status_line.h"
#include "verdict/status_measurements.h"

namespace {

std::vector<qxd7::Frame> read_requests(const qxd7::Servo& servo, const std::string& name) {
    if (name == "sn") {
        std::vector<qxd7::Frame> requests;
        for (int index = 0; index < qxd7::protocol::kSerialPackets; ++index) {
            requests.push_back(servo.serial_request(index));
        }
        return requests;
    }
    return {name == "version" ? servo.version_request() : servo.status_request()};
}

}  // namespace

Measurements read_command(const CommandContext& context, const std::string& name) {
    qxd7::Servo& servo = context.servo;
    if (context.dry_run) {
        preview_read(servo.bus, read_requests(servo, name));
        return {};
    }
    if (name == "sn" || name == "version") {
        std::cout << (name == "sn" ? "设备 SN：" : "设备版本：");
        Measurement read = text_measurement(name, name == "sn" ? servo.serial_number() : servo.version());
        std::cout << read.text << "\n";
        flush_output();
        return {read};
    }
    qxd7::Feedback feedback = servo.read_status();
    print_feedback(feedback);
    flush_output();
    return status_measurements(feedback);
}
