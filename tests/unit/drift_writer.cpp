// Writes the drift page of a synthetic repeat block, for the browser check:
//   qxd7_drift_writer OUT.html CYCLES SERIES
// SERIES (0..3) checked values of CYCLES cycles: an arrival time in 0..0.05 s
// that drifts up and crosses its high limit, a peak current below 900 mA with
// a spike now and then, and a position above 14.9 mm measured in every
// second cycle only. A cycle fails when a value lies outside its limits.
// Prints the file's size in bytes.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "recording/drift_plot.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qxd7_drift_writer OUT.html CYCLES SERIES\n");
        return 2;
    }
    try {
        const std::string path = argv[1];
        const long cycles = std::strtol(argv[2], nullptr, 10);
        const auto count = static_cast<std::size_t>(std::strtol(argv[3], nullptr, 10));
        const std::vector<recording::DriftSeries> all{{"L5.arrival_s", "s", 0.0, 0.05},
                                                      {"L7.current_ma_peak", "mA", std::nullopt, 900.0},
                                                      {"L9.position_mm_max", "mm", 14.9, std::nullopt}};
        std::vector<recording::DriftSeries> series(all.begin(), all.begin() + static_cast<long>(count));
        recording::DriftPlot plot(path, series, std::chrono::system_clock::time_point(std::chrono::seconds(1798705859)),
                                  false);
        plot.set_device_id(3);
        plot.set_unit({std::string("QXD7-0003"), std::string("QX-D7 FW 2.3.1")});
        for (long cycle = 1; cycle <= cycles; ++cycle) {
            const double share = static_cast<double>(cycle) / static_cast<double>(std::max(cycles, 1L));
            const double wobble = std::sin(static_cast<double>(cycle) * 0.7);
            const std::vector<std::optional<double>> values{
                0.02 + 0.04 * share + 0.002 * wobble,
                cycle % 97 == 0 ? 950.0 : 600.0 + 40.0 * wobble,
                cycle % 2 == 0 ? std::optional<double>(15.0 - 0.05 * share * share) : std::nullopt};
            bool failed = false;
            for (std::size_t s = 0; s < series.size(); ++s) {
                const auto& value = values[s];
                failed = failed || (value && ((series[s].low && *value < *series[s].low) ||
                                              (series[s].high && *value > *series[s].high)));
            }
            plot.add_cycle(cycle, std::vector<std::optional<double>>(values.begin(), values.begin() + static_cast<long>(count)),
                           failed);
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
