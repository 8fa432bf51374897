/*
 * Reads the serial number, the version or the status, prints it and hands it back. read_command
 * serves the commands and previews the request frames in a dry run; read_unit returns just the
 * text and heeds a stop. Both print texts through shown_text.
 */
#include "commands/read_command.h"

#include <functional>
#include <iostream>
#include <vector>

#include "cli/output.h"
#include "support/interrupted.h"
#include "qxd7/protocol.h"
#include "commands/read_preview.h"
#include "cli/status_line.h"
#include "verdict/status_measurements.h"

namespace {

std::vector<qxd7::Frame> read_requests(const qxd7::Servo& servo, const std::string& name) {
    if (name == "sn") {
        std::vector<qxd7::Frame> requests;
        // The serial number comes in several packets, each with a request of its own; the other
        // reads take one frame.
        for (int index = 0; index < qxd7::protocol::kSerialPackets; ++index) {
            requests.push_back(servo.serial_request(index));
        }
        return requests;
    }
    return {name == "version" ? servo.version_request() : servo.status_request()};
}

// Prints the label of the text that read() returns, then the text, and flushes.
// A stop that ends the read (qxd7::Interrupted) ends the label's line.
Measurement shown_text(const std::string& name, const std::function<std::string()>& read) {
    std::cout << (name == "sn" ? "设备 SN：" : "设备版本：");
    std::string text;
    try {
        text = read();
    } catch (const qxd7::Interrupted&) {
        std::cout << "\n";
        throw;
    }
    Measurement shown = text_measurement(name, text);
    // Prints the text held by the measurement, so that screen and result agree.
    std::cout << shown.text << "\n";
    flush_output();
    return shown;
}

}  // namespace

Measurements read_command(const CommandContext& context, const std::string& name) {
    qxd7::Servo& servo = context.servo;
    if (context.dry_run) {
        preview_read(servo.bus, read_requests(servo, name));
        return {};
    }
    if (name == "sn" || name == "version") {
        // The lambda puts the query off until shown_text has written the label.
        return {shown_text(name, [&] { return name == "sn" ? servo.serial_number() : servo.version(); })};
    }
    qxd7::Feedback feedback = servo.read_status();
    print_feedback(feedback);
    flush_output();
    return status_measurements(feedback);
}

std::string read_unit(const CommandContext& context, const std::string& name) {
    // Looked at before the label, so a stop that already stands prints nothing and sends no query.
    // The function is called untested, so context.interrupted must not be empty.
    if (context.interrupted()) {
        throw qxd7::Interrupted{};
    }
    qxd7::Servo& servo = context.servo;
    // Only the serial number read is given the look at the stop; any name but "sn" reads the
    // version.
    return shown_text(name, [&] { return name == "sn" ? servo.serial_number(context.interrupted) : servo.version(); })
        .text;
}
