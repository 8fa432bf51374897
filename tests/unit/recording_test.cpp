// The front end's recorders (src/sample_csv, src/sample_plot), compiled in.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording/sample_csv.h"
#include "recording/sample_plot.h"
#include "support/civil_time.h"
#include "temp_file.h"
#include "thrown.h"

namespace {

using qxd7::Sample;
using qxd7_test::thrown_message;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using SteadyTime = std::chrono::steady_clock::time_point;
using SystemTime = std::chrono::system_clock::time_point;

// The count may be negative for moments before 1970, which the -1 case of the next test relies on.
SystemTime wall(std::int64_t ms_since_epoch) {
    return SystemTime(milliseconds(ms_since_epoch));
}

// Both clocks move by the same at_us, so a row's wall time and its elapsed time can be checked
// against one number. The steady clock starts at 1 s rather than 0, so elapsed time comes out
// right only as a difference from the first sample.
Sample sample(std::int64_t at_us, int position, int speed = 0, int current = 0, int status = 0) {
    Sample result;
    result.steady_time = SteadyTime(microseconds(1000000 + at_us));
    result.system_time = wall(1798705859123) + microseconds(at_us);
    result.id = 3;
    result.feedback.status = status;
    result.feedback.position = position;
    result.feedback.speed = speed;
    result.feedback.current = current;
    return result;
}

TEST(RecordingText, UtcTimeIsIso8601WithMilliseconds) {
    // The dates sit on edges of the calendar: the last millisecond of a leap day, the first of
    // March in a century year that is a leap year, and one millisecond before the epoch. The last
    // needs division that rounds down; truncating -1 ms towards zero would give second 0 of 1970.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1798705859123, "2026-12-31T08:30:59.123Z"},
        {1709251199999, "2024-02-29T23:59:59.999Z"},
        {951868800000, "2000-03-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(qxd7::iso_utc_text(wall(ms)), text) << ms;
    }
    // Below a millisecond is cut, not rounded.
    EXPECT_EQ(qxd7::iso_utc_text(wall(1798705859123) + microseconds(999)), "2026-12-31T08:30:59.123Z");
}

// A file of its own in the temporary directory, removed afterwards.
class RecordingFile : public qxd7_test::TempFileTest {
protected:
    RecordingFile() : TempFileTest("qxd7_recording_") {}

    static constexpr const char* kOldContents = "old contents\n";

    // The stream is a temporary, so it is closed and flushed at the end of the statement and a
    // read right after it sees the text. Binary mode keeps the newline as one byte on every
    // platform.
    void write_old_contents() const { std::ofstream(path_, std::ios::binary) << kOldContents; }
};

TEST_F(RecordingFile, CsvHasItsHeaderThenOneRowPerSampleOnDiskAsItComes) {
    write_old_contents();
    recording::SampleCsv csv(path());
    EXPECT_EQ(contents(), kOldContents) << "kept until the command starts";
    // Only start() gives up the old contents; the constructor has opened the path without emptying
    // it.
    csv.start();
    EXPECT_EQ(contents(), recording::SampleCsv::kHeader);
    // Position 2048 is shown as 2048 * 30 / 4095 = 15.004. The last column follows the speed times
    // 0.03, so 1500 gives 45.000. The file is read back while the recorder is still open, so each
    // row has to be flushed by add() and not left in a buffer.
    csv.add(sample(0, 2048, 1500, 120));
    EXPECT_EQ(contents(), std::string(recording::SampleCsv::kHeader) +
                              "2026-12-31T08:30:59.123Z,0.000000,3,0x00,2048,15.004,1.500,120,45.000\n");
    // 20123 us after the first sample is 0.020123 s elapsed, while the wall time 59.123 + 0.020123
    // is cut to 59.143. Full scale 4095 gives exactly 30.000, and negative speed and current keep
    // their signs.
    csv.add(sample(20123, 4095, -2048, -35, 0x1F));
    csv.add(sample(3600000000LL, 0, 0, 0, 0xA0));
    EXPECT_EQ(contents(), std::string(recording::SampleCsv::kHeader) +
                              "2026-12-31T08:30:59.123Z,0.000000,3,0x00,2048,15.004,1.500,120,45.000\n"
                              "2026-12-31T08:30:59.143Z,0.020123,3,0x1F,4095,30.000,-2.048,-35,-61.440\n"
                              "2026-12-31T09:30:59.123Z,3600.000000,3,0xA0,0,0.000,0.000,0,0.000\n");
}

TEST_F(RecordingFile, CsvThatNeverStartsLeavesTheFileAsItWas) {
    write_old_contents();
    { recording::SampleCsv csv(path()); }
    EXPECT_EQ(contents(), kOldContents);
    // With no file there beforehand, the recorder has to remember that it made one itself: its
    // destructor removes that file, but must leave one that already existed, as checked above.
    std::filesystem::remove(path_);
    { recording::SampleCsv csv(path()); }
    EXPECT_FALSE(std::filesystem::exists(path_)) << "made for nothing, so removed again";
}

TEST_F(RecordingFile, UnwritablePathsAreRefusedWithTheirPath) {
    // The folder "missing" is never made, so neither recorder can open anything below it. Both
    // report this from their constructors, before a run could begin.
    std::string nowhere = path() + "/missing/run";
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { recording::SampleCsv csv(nowhere + ".csv"); }),
              "无法写入 CSV 文件：" + nowhere + ".csv");
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { recording::SamplePlot plot(nowhere + ".html"); }),
              "无法写入曲线文件：" + nowhere + ".html");
}

// The points attribute of each polyline of a page, in document order. (Found
// by hand: std::regex recurses per character and overflows a small stack on
// a long attribute.)
std::vector<std::string> polyline_point_lists(const std::string& html) {
    std::vector<std::string> lists;
    const std::string attribute = " points=\"";
    for (std::size_t at = html.find("<polyline"); at != std::string::npos; at = html.find("<polyline", at + 1)) {
        // The search may run past this tag into a later one. A match beyond the first '>' after
        // the tag's start belongs to another element, so a polyline without the attribute is
        // skipped instead of borrowing its neighbour's points.
        std::size_t start = html.find(attribute, at);
        if (start == std::string::npos || start > html.find('>', at)) {
            continue;
        }
        start += attribute.size();
        lists.push_back(html.substr(start, html.find('"', start) - start));
    }
    return lists;
}

// The number of points of each polyline of a page, in document order.
std::vector<std::size_t> polyline_points(const std::string& html) {
    std::vector<std::size_t> counts;
    for (const std::string& points : polyline_point_lists(html)) {
        // Points are parted by single blanks, so n points have n - 1 of them. An empty list also
        // has no blanks and needs its own case, or it would count as one point.
        auto blanks = static_cast<std::size_t>(std::count(points.begin(), points.end(), ' '));
        counts.push_back(points.empty() ? 0 : blanks + 1);
    }
    return counts;
}

TEST_F(RecordingFile, PlotReplacesTheOldFileWhenFinished) {
    write_old_contents();
    recording::SamplePlot plot(path());
    EXPECT_EQ(contents(), kOldContents) << "kept until the new page is complete";
    // Positions run from 0 to 40 * 49 = 1960, which is 1960 * 30 / 4095 = 14.359 mm, the upper end
    // of the range expected below.
    for (int i = 0; i < 50; ++i) {
        plot.add(sample(i * 20000, 40 * i, 100, 200 + i));
    }
    // Setting a target adds the position error as a line of its own, giving five polylines here
    // where the plots without a target have four. It has to be set before finish(), which writes
    // the page.
    plot.set_target(15.0, 0.1);
    plot.finish();
    std::string html = contents();
    EXPECT_EQ(html, plot.html());
    // position, its error, speed, current, the status code
    EXPECT_EQ(polyline_points(html), (std::vector<std::size_t>{50, 50, 50, 50, 50}));
    EXPECT_NE(html.find("2026-12-31 08:30:59 UTC，设备 ID 3，50 个采样"), std::string::npos);
    EXPECT_NE(html.find("目标 15.000 mm ± 0.100 mm"), std::string::npos);
    EXPECT_NE(html.find("范围 0.000 ～ 14.359 mm"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos) << "nothing to fetch";

    plot.finish();
    EXPECT_EQ(contents(), html) << "a second finish writes nothing";
}

TEST_F(RecordingFile, PlotWithoutSamplesStillHasItsCharts) {
    // The heading takes its time from the first sample when there is one; here the start time
    // passed in stands in for it, and a dash replaces the drive ID.
    recording::SamplePlot plot(path(), wall(1798705859123));
    plot.finish();
    std::string html = contents();
    // The four lines are still present with empty point lists, so the page keeps its layout.
    EXPECT_EQ(polyline_points(html), (std::vector<std::size_t>{0, 0, 0, 0}));
    EXPECT_NE(html.find("2026-12-31 08:30:59 UTC，设备 ID —，0 个采样"), std::string::npos);
}

TEST_F(RecordingFile, AMillionSamplesStayFewPointsAndEveryPeakIsDrawn) {
    recording::SamplePlot plot(path());
    const int total = 1000000;
    for (int i = 0; i < total; ++i) {
        int position = i == 654321 ? 4000 : 1000 + (i % 7);
        // The index is widened before multiplying: 999999 * 20000 is about 2e10 and would overflow
        // a 32-bit int. One sample each of position and current stands out; a plot that kept every
        // n-th sample would most likely lose them.
        plot.add(sample(std::int64_t{i} * 20000, position, i % 2000 - 1000, i == 123456 ? -900 : 100));
    }
    EXPECT_EQ(plot.samples(), static_cast<std::size_t>(total));
    std::string html = plot.html();
    for (std::size_t points : polyline_points(html)) {
        // The limit allows two points per column, enough for the lowest and highest value in it.
        // The lower bound also holds for the status line, which never changes.
        EXPECT_LE(points, 2 * recording::SamplePlot::kColumns);
        EXPECT_GE(points, recording::SamplePlot::kColumns / 2);
    }
    EXPECT_LT(html.size(), 200000u);
    EXPECT_NE(html.find("1000000 个采样"), std::string::npos);
    EXPECT_NE(html.find("范围 7.326 ～ 29.304 mm"), std::string::npos) << "the range counts every sample";
    EXPECT_NE(html.find("范围 -900 ～ 100 mA"), std::string::npos);

    // The one high position and the one low current are points of their lines:
    // each stands far off the y of every other point of its line.
    std::vector<std::vector<double>> levels;  // the distinct y of each line, top first
    for (const std::string& list : polyline_point_lists(html)) {
        std::istringstream points(list);
        std::vector<double> ys;
        for (std::string point; points >> point;) {
            // Each point is written as "x,y"; the text after the comma is its height.
            ys.push_back(std::stod(point.substr(point.find(',') + 1)));
        }
        std::sort(ys.begin(), ys.end());
        // unique() only drops equal neighbours, so the sort has to come first.
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
        levels.push_back(ys);
    }
    ASSERT_EQ(levels.size(), 4u);  // position, speed, current, status code
    const std::vector<double>& position = levels[0];
    ASSERT_GE(position.size(), 2u);
    // In SVG y grows downwards, so the smallest y is the highest value. The peak at 4000 stands
    // 2994 above the next value, 1006, out of a span of 3000, far more than the 0.9 asked for.
    EXPECT_GT(position[1] - position[0], 0.9 * (position.back() - position.front())) << "the position peak";
    const std::vector<double>& current = levels[2];
    ASSERT_EQ(current.size(), 2u) << "100 mA and the one dip to -900 mA";
}

}  // namespace
