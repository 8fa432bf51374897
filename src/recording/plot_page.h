#pragma once

// What the pages of the plot family share (the run's status curves, a repeat
// block's drift): the geometry of their charts, the style sheet, the lines at
// the top (outcome, unit, start) and the page around the drawing.
#include <chrono>
#include <optional>
#include <string>

#include "support/replaced_file.h"

namespace recording {

// What the page names the unit by, beside its device ID: what the run read.
struct PlotUnit {
    std::optional<std::string> serial;
    std::optional<std::string> version;
};

// How the command ended, as the page states it at the top.
struct PlotEnding {
    enum class How { completed, interrupted, failed };
    How how = How::completed;
    std::string message;  // of a failure: the error's message
};

// Page geometry, in SVG user units; the drawing is scaled to the window's width.
namespace plot_geometry {
constexpr double kWidth = 960;
constexpr double kLeft = 92;  // room for the tick labels
constexpr double kRight = 24;
constexpr double kHeader = 34;  // chart title, notes and value range
constexpr double kFooter = 30;  // tick labels under the chart
constexpr double kAxisTitle = 26;
}  // namespace plot_geometry

// The style sheet of every page of the family; a page adds its own rules after it.
extern const char* const kPlotStyle;

// "2026-12-31 08:30:59 UTC".
std::string plot_date_time_text(std::chrono::system_clock::time_point time);

// "范围 LOW ～ HIGH UNIT", the values with `decimals` places.
std::string plot_range_text(double low, double high, int decimals, const std::string& unit);

// How a command ended, in the page's words: "已完成", "已被 Ctrl+C 中断" (the
// stop that ended it), "出错：" + the message.
std::string plot_ending_text(const PlotEnding& ending);

// "设备 ID " + id_text, then the SN and the version that were read.
std::string plot_unit_text(const std::string& id_text, const PlotUnit& unit);

// The lines at the top of a page; the outcome in the colour of a failure when failed.
struct PlotPageTop {
    std::string title;    // of the document
    std::string heading;  // markup
    bool failed = false;
    std::string outcome;
    std::string unit;
    std::string timing;
};

// The whole page: its head with kPlotStyle and extra_style, the lines of top,
// then body (markup).
std::string plot_page_html(const PlotPageTop& top, const std::string& extra_style, const std::string& body);

// The drawing of height user units around content, white behind it, as wide
// as the window.
std::string plot_svg(double height, const std::string& content);

// Writes a finished page into file and puts it in place: over its path, or,
// numbered, under a new name NAME-2.EXT, … (ReplacedFile::commit_new).
// Returns the path the page now has; path: the one given.
std::string commit_page(qxd7::ReplacedFile& file, const std::string& html, bool numbered, const std::string& path);

}  // namespace recording
