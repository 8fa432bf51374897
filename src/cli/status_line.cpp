/*
 * Prints a status reply in converted units and dates a reply for the records.
 */
#include "cli/status_line.h"

#include <iostream>

#include "qxd7/number_text.h"
#include "qxd7/sleep.h"

void print_feedback(const qxd7::Feedback& feedback) {
    std::cout << "位移=" << qxd7::fixed(qxd7::raw_to_mm(feedback.position), 3) << " mm（原始值=" << feedback.position
              << "） 速度=" << qxd7::fixed(qxd7::stroke_per_second(feedback.speed), 3) << " 行程/s 电流="
              << feedback.current << " mA 状态码=" << qxd7::hex_byte(feedback.status) << "\n";
}

qxd7::Sample sample_of(int id, const qxd7::Feedback& feedback, std::chrono::steady_clock::time_point query_start) {
    qxd7::Sample sample;
    sample.steady_time = query_start;
    // The wall clock is read now and moved back by the steady time passed since query_start:
    // handled 5 ms after its query began, a reply is dated 5 ms before now.
    sample.system_time = std::chrono::system_clock::now() -
                         std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             qxd7::wait_clock_now() - query_start);
    sample.id = id;
    sample.feedback = feedback;
    return sample;
}
