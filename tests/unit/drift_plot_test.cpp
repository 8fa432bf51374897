// The drift page of a repeat block (src/recording/drift_plot): what it keeps
// of many cycles, its fitted line, and the lines at its top.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording/drift_plot.h"
#include "temp_file.h"
#include "thrown.h"

namespace {

using recording::DriftPlot;
using recording::DriftSeries;
using recording::PlotEnding;
using Values = std::vector<std::optional<double>>;

const auto kStarted = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798705859123));

// The text between from and the next until, after the first `after`.
std::string between(const std::string& text, const std::string& after, const std::string& from,
                    const std::string& until) {
    std::size_t at = text.find(after);
    at = at == std::string::npos ? at : text.find(from, at);
    if (at == std::string::npos) {
        return "";
    }
    at += from.size();
    return text.substr(at, text.find(until, at) - at);
}

// The y of each point of the polyline with the id, top first, each y once.
std::vector<double> levels(const std::string& html, const std::string& id) {
    std::istringstream points(between(html, "<polyline class=\"series\" id=\"" + id + "\"", "points=\"", "\""));
    std::vector<double> ys;
    for (std::string point; points >> point;) {
        ys.push_back(std::stod(point.substr(point.find(',') + 1)));
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    return ys;
}

std::size_t polyline_points(const std::string& html, const std::string& id) {
    std::string points = between(html, "<polyline class=\"series\" id=\"" + id + "\"", "points=\"", "\"");
    return points.empty() ? 0 : static_cast<std::size_t>(std::count(points.begin(), points.end(), ' ')) + 1;
}

// The dots of the failing cycles drawn on a chart.
std::size_t fail_dots(const std::string& html, const std::string& chart) {
    std::string path = between(html, "<g class=\"chart\" id=\"chart-" + chart + "\">", "<path class=\"fault\" d=\"", "\"");
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), 'M'));
}

class DriftPlotTest : public qxd7_test::TempFolderTest {
protected:
    DriftPlotTest() : TempFolderTest("qxd7_drift_") {}

    std::string page() const { return in_folder("drift.html"); }

    static std::vector<DriftSeries> arrival_and_current() {
        return {{"L5.arrival_s", "s", 0.0, 0.05}, {"L7.current_ma_peak", "mA", std::nullopt, 900.0}};
    }
};

TEST_F(DriftPlotTest, ManyCyclesKeepEveryExtremeInBoundedMemory) {
    DriftPlot plot(page(), arrival_and_current(), kStarted, false);
    const std::size_t bound = DriftPlot::kEveryCycle * 2;
    std::size_t most = 0;
    for (long cycle = 1; cycle <= 100000; ++cycle) {
        double arrival = cycle == 54321 ? 9.0 : cycle == 77777 ? -5.0 : 1.0 + static_cast<double>(cycle % 7) * 0.001;
        std::optional<double> current;
        if (cycle % 3 != 0) {
            current = 400.0 + static_cast<double>(cycle % 11);
        }
        plot.add_cycle(cycle, {arrival, current}, cycle == 60000 || cycle == 60001 || cycle == 99998);
        most = std::max(most, plot.kept_points());
    }
    EXPECT_LE(most, bound);
    EXPECT_EQ(plot.cycles(), 100000);
    EXPECT_EQ(plot.failed_cycles(), 3);

    const std::string html = plot.html();
    EXPECT_LT(html.size(), 200000u);
    for (const char* series : {"series-1", "series-2"}) {
        EXPECT_LE(polyline_points(html, series), 2 * DriftPlot::kColumns) << series;
        EXPECT_GE(polyline_points(html, series), DriftPlot::kColumns) << series;
    }
    // The one high and the one low arrival stand far off every other point of the line.
    std::vector<double> ys = levels(html, "series-1");
    ASSERT_GE(ys.size(), 3u);
    const double span = ys.back() - ys.front();
    EXPECT_GT(ys[1] - ys[0], 0.5 * span) << "the peak at 9 s";
    EXPECT_GT(ys.back() - ys[ys.size() - 2], 0.3 * span) << "the dip at -5 s";
    EXPECT_NE(html.find("范围 -5.0 ～ 9.0 s"), std::string::npos) << "the range counts every cycle";
    // 60000 and 60001 share a column: its first failing cycle is marked.
    EXPECT_EQ(fail_dots(html, "series-1"), 2u);
    EXPECT_EQ(fail_dots(html, "series-2"), 1u) << "99998 was measured, 60000 was not";
    EXPECT_NE(html.find("<rect class=\"fail-strip\""), std::string::npos);
}

TEST_F(DriftPlotTest, EveryCycleOfAShortBlockIsAPoint) {
    DriftPlot plot(page(), arrival_and_current(), kStarted, false);
    for (long cycle = 1; cycle <= 50; ++cycle) {
        plot.add_cycle(cycle, {0.01 + 0.0001 * static_cast<double>(cycle), 500.0}, cycle % 20 == 0);
    }
    const std::string html = plot.html();
    EXPECT_EQ(polyline_points(html, "series-1"), 50u);
    EXPECT_EQ(fail_dots(html, "series-1"), 2u);
    EXPECT_EQ(plot.kept_points(), 100u);
    EXPECT_NE(html.find("界限 0 ～ 0.05 s"), std::string::npos);
    EXPECT_NE(html.find("上限 900 mA"), std::string::npos);
    EXPECT_NE(html.find("<rect class=\"band\""), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos) << "nothing to fetch";
}

TEST_F(DriftPlotTest, TheFitIsTheLeastSquaresLineOverEveryCycle) {
    DriftPlot plot(page(), {{"L5.arrival_s", "s", {}, {}}, {"L6.position_mm", "mm", {}, {}}}, kStarted, false);
    for (long cycle = 1; cycle <= 300000; ++cycle) {
        // A slow drift of a large value; every second cycle without the other.
        std::optional<double> position;
        if (cycle % 2 == 0) {
            position = 15.0 - 0.00002 * static_cast<double>(cycle) + (cycle % 4 == 0 ? 0.001 : -0.001);
        }
        plot.add_cycle(cycle, {1000.0 + 2.5e-6 * static_cast<double>(cycle), position}, false);
    }
    auto arrival = plot.fit(0);
    ASSERT_TRUE(arrival);
    EXPECT_NEAR(arrival->slope, 2.5e-6, 1e-12);
    EXPECT_NEAR(arrival->intercept, 1000.0, 1e-6);
    auto position = plot.fit(1);
    ASSERT_TRUE(position);
    EXPECT_NEAR(position->slope, -0.00002, 1e-9);
    const std::string html = plot.html();
    EXPECT_NE(html.find("拟合：每 1000 个循环 +0.002500 s"), std::string::npos);
    EXPECT_NE(html.find("拟合：每 1000 个循环 -0.02000 mm"), std::string::npos);
    EXPECT_NE(html.find("<line class=\"fit\""), std::string::npos);

    DriftPlot one(in_folder("one.html"), {{"x", "", {}, {}}}, kStarted, false);
    one.add_cycle(1, {3.0}, false);
    EXPECT_FALSE(one.fit(0)) << "a line needs two cycles";
    EXPECT_EQ(one.html().find("<line class=\"fit\""), std::string::npos);
}

TEST_F(DriftPlotTest, TheTopStatesTheOutcomeTheUnitAndTheCycles) {
    struct Case {
        const char* name;
        long failed_cycle;  // 0: none
        PlotEnding ending;
        const char* outcome;
    };
    const Case cases[] = {
        {"completed", 0, {}, "<p class=\"outcome done\" id=\"outcome\">共 3 个循环，已完成</p>"},
        {"completed with a failing cycle", 2, {},
         "<p class=\"outcome failed\" id=\"outcome\">共 3 个循环（1 个未通过），已完成</p>"},
        {"failed", 3, {PlotEnding::How::failed, "第 4 行：检查未通过：L5.arrival_s"},
         "<p class=\"outcome failed\" id=\"outcome\">共 3 个循环（1 个未通过），出错：第 4 行：检查未通过：L5.arrival_s</p>"},
        {"interrupted", 0, {PlotEnding::How::interrupted, ""},
         "<p class=\"outcome failed\" id=\"outcome\">共 3 个循环，已被 Ctrl+C 中断</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriftPlot plot(page(), arrival_and_current(), kStarted, false);
        plot.set_device_id(3);
        plot.set_unit({std::string("QXD7-0003"), std::string("FW 2.3.1")});
        for (long cycle = 1; cycle <= 3; ++cycle) {
            plot.add_cycle(cycle, {0.02, 300.0}, cycle == c.failed_cycle);
        }
        plot.finish(c.ending);
        const std::string html = read_file("drift.html");
        EXPECT_EQ(html, plot.html());
        EXPECT_NE(html.find(c.outcome), std::string::npos) << html.substr(0, 2000);
        EXPECT_NE(html.find("<p class=\"unit\" id=\"unit\">设备 ID 3，SN QXD7-0003，版本 FW 2.3.1</p>"),
                  std::string::npos);
        EXPECT_NE(html.find("<title>QX-D7 循环漂移曲线 2026-12-31 08:30:59 UTC，3 个循环</title>"), std::string::npos);
    }
}

TEST_F(DriftPlotTest, ABlockThatChecksNothingSaysSo) {
    DriftPlot plot(page(), {}, kStarted, false);
    plot.add_cycle(1, {}, false);
    plot.finish();
    const std::string html = read_file("drift.html");
    EXPECT_NE(html.find("共 1 个循环，已完成"), std::string::npos);
    EXPECT_NE(html.find("<p class=\"unit\" id=\"unit\">设备 ID —</p>"), std::string::npos);
    EXPECT_NE(html.find("重复块中没有检查项"), std::string::npos);
    EXPECT_EQ(html.find("<svg"), std::string::npos);
}

TEST_F(DriftPlotTest, FilesAreMadeAtOnceAndNumberedWhenAsked) {
    const std::string nowhere = in_folder("missing/drift.html");
    EXPECT_EQ(qxd7_test::thrown_message<std::runtime_error>([&] { DriftPlot plot(nowhere, {}, kStarted, false); }),
              "无法写入曲线文件：" + nowhere);
    write_file("drift.html", "old\n");
    DriftPlot plot(page(), {}, kStarted, true);
    EXPECT_EQ(plot.path(), page());
    plot.finish();
    EXPECT_EQ(plot.path(), in_folder("drift-2.html"));
    EXPECT_EQ(read_file("drift.html"), "old\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"drift-2.html", "drift.html"}));
}

TEST_F(DriftPlotTest, CyclesComeInOrderWithOneValuePerSeries) {
    DriftPlot plot(page(), arrival_and_current(), kStarted, false);
    EXPECT_THROW(plot.add_cycle(1, {0.1}, false), std::logic_error);
    EXPECT_THROW(plot.add_cycle(0, {0.1, 1.0}, false), std::logic_error);
    plot.add_cycle(1, {0.1, 1.0}, false);
    EXPECT_THROW(plot.add_cycle(1, {0.1, 1.0}, false), std::logic_error);
}

}  // namespace
