// Writes the plot of a synthetic run, for the browser check of the page:
//   qxd7_plot_writer OUT.html COUNT [TARGET_MM TOLERANCE_MM]
// COUNT samples 20 ms apart of a drive moving between 2048 and 400 raw every
// 8 s, with a small overshoot, its current following its speed, and a status
// code (0x20) in every third second. Prints the file's size in bytes.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "recording/sample_plot.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: qxd7_plot_writer OUT.html COUNT [TARGET_MM TOLERANCE_MM]\n");
        return 2;
    }
    try {
        const std::string path = argv[1];
        const long count = std::strtol(argv[2], nullptr, 10);
        recording::SamplePlot plot(path, std::chrono::system_clock::time_point(std::chrono::seconds(1798705859)));
        if (argc == 5) {
            plot.set_target(std::strtod(argv[3], nullptr), std::strtod(argv[4], nullptr));
        }
        const auto steady_start = std::chrono::steady_clock::time_point(std::chrono::seconds(100));
        const auto wall_start = std::chrono::system_clock::time_point(std::chrono::seconds(1798705859));
        // A damped second-order response to each new goal; speed from the
        // change of position (raw per second → 0.001 stroke per second).
        double previous = 400.0;
        for (long i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) * 0.02;
            const double phase = std::fmod(t, 8.0);
            const bool out = std::fmod(t, 16.0) < 8.0;
            const double goal = out ? 2048.0 : 400.0;
            const double from = out ? 400.0 : 2048.0;
            const double zeta = 0.55;
            const double omega = 4.0;
            const double damped = omega * std::sqrt(1 - zeta * zeta);
            const double decay = std::exp(-zeta * omega * phase);
            const double ring = std::cos(damped * phase) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(damped * phase);
            const double position = goal + (from - goal) * decay * ring;
            const double speed = i == 0 ? 0.0 : (position - previous) / 0.02 / 4095.0 * 1000.0;
            previous = position;
            qxd7::Sample sample;
            sample.steady_time = steady_start + std::chrono::microseconds(i * 20000);
            sample.system_time = wall_start + std::chrono::microseconds(i * 20000);
            sample.id = 1;
            sample.feedback.position = static_cast<int>(std::lround(position));
            sample.feedback.speed = static_cast<int>(std::lround(std::fmax(-2048.0, std::fmin(2047.0, speed))));
            sample.feedback.current = static_cast<int>(std::lround(60 + std::fabs(speed) * 0.8 + (i % 5)));
            sample.feedback.status = static_cast<long>(t) % 3 == 2 ? 0x20 : 0;
            plot.add(sample);
        }
        plot.finish();
        auto size = std::filesystem::file_size(std::filesystem::u8path(path));
        std::printf("%llu\n", static_cast<unsigned long long>(size));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
