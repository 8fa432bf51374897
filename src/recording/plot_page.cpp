/*
 * Supplies the parts shared by the pages of the plot family: the style sheet, the wording for
 * time, range, ending and unit, the HTML frame, the SVG wrapper and the final write to disk. A
 * page builds its charts, wraps them with plot_svg, passes the result as the body to
 * plot_page_html and hands the finished text to commit_page. The functions keep no state of their
 * own, though the text for an interrupted ending depends on the program's stop status.
 */
#include "recording/plot_page.h"

#include "cli/interrupt.h"
#include "qxd7/number_text.h"
#include "recording/svg_chart.h"
#include "support/civil_time.h"
#include "text/escaped_text.h"

namespace recording {

// plot_page_html puts a page's own rules after these, so at equal specificity the page's rule
// wins.
const char* const kPlotStyle =
    "body { margin: 16px; background: #ffffff; color: #222222; font-family: sans-serif; }\n"
    "h1 { font-size: 20px; margin: 0 0 6px 0; }\n"
    "p { margin: 0 0 6px 0; }\n"
    ".outcome { font-size: 18px; font-weight: bold; padding: 6px 10px; border-left: 6px solid; }\n"
    ".outcome.done { color: #1a6b2a; border-color: #1a9850; background: #eaf6ec; }\n"
    ".outcome.failed { color: #b71c1c; border-color: #d32f2f; background: #fdecea; }\n"
    "svg { display: block; width: 100%; height: auto; max-width: 1600px; }\n"
    "svg text { font-family: sans-serif; font-size: 12px; fill: #333333; }\n"
    "svg text.title { font-size: 14px; font-weight: bold; }\n"
    "svg text.note, svg text.marker-label, svg text.status-change { paint-order: stroke; stroke: #ffffff; "
    "stroke-width: 3px; }\n"
    "svg text.target-label, svg text.band-label { fill: #2a7a2a; }\n"
    "svg text.settle-label { fill: #8a6d00; }\n"
    "svg text.clip-label { fill: #e65100; }\n"
    "svg text.move-label { fill: #6a1b9a; }\n"
    "svg text.arrival-label { fill: #1a6b2a; font-weight: bold; }\n"
    "svg text.status-change { fill: #8c564b; font-weight: bold; }\n"
    ".grid { stroke: #e4e4e4; stroke-width: 1; }\n"
    ".axis { stroke: #444444; stroke-width: 1; }\n"
    ".series { fill: none; stroke-width: 1.5; stroke-linejoin: round; }\n"
    ".band { fill: #2ca02c; fill-opacity: 0.15; }\n"
    ".error-band { fill: #2ca02c; fill-opacity: 0.25; }\n"
    ".settle { fill: #ffd54f; fill-opacity: 0.45; }\n"
    ".clip { fill: #e65100; }\n"
    ".target { stroke: #2a7a2a; stroke-width: 1; stroke-dasharray: 6 4; }\n"
    ".marker-move { stroke: #8e24aa; stroke-width: 1.5; stroke-dasharray: 4 3; }\n"
    ".marker-arrival { stroke: #00a651; stroke-width: 2; }\n"
    ".fault { fill: none; stroke: #ff1744; stroke-width: 7; stroke-linecap: round; }\n"
    "@media print { body { margin: 0; } svg { max-width: none; break-inside: avoid; } }\n";

std::string plot_date_time_text(std::chrono::system_clock::time_point time) {
    std::string iso = qxd7::iso_utc_text(time);  // 2026-12-31T08:30:59.123Z
    // Characters 0 to 9 are the date and 11 to 18 the time, which drops the "T", the milliseconds
    // and the "Z": "2026-12-31 08:30:59 UTC".
    return iso.substr(0, 10) + " " + iso.substr(11, 8) + " UTC";
}

std::string plot_range_text(double low, double high, int decimals, const std::string& unit) {
    return "范围 " + qxd7::fixed(low, decimals) + " ～ " + qxd7::fixed(high, decimals) + " " + unit;
}

std::string plot_ending_text(const PlotEnding& ending) {
    switch (ending.how) {
    case PlotEnding::How::completed:
        return "已完成";
    case PlotEnding::How::interrupted:
        // The reason is read from the stop status when the text is made, not from the ending,
        // whose message is used only for a failure.
        return "已" + stop_description(stop_exit_status());
    // Leaves the switch for the return below, which also gives the function a result after the
    // switch on every path.
    case PlotEnding::How::failed:
        break;
    }
    return "出错：" + ending.message;
}

std::string plot_unit_text(const std::string& id_text, const PlotUnit& unit) {
    std::string text = "设备 ID " + id_text;
    // A missing serial or version is left out altogether, while the ID always appears, as whatever
    // text the caller chose for it.
    if (unit.serial) {
        text += "，SN " + *unit.serial;
    }
    if (unit.version) {
        text += "，版本 " + *unit.version;
    }
    return text;
}

// Title, outcome, unit and timing are plain text and are escaped here. The heading, the extra
// style and the body go in unchanged, so the caller must pass the body as finished markup and
// escape any text within it.
std::string plot_page_html(const PlotPageTop& top, const std::string& extra_style, const std::string& body) {
    return "<!DOCTYPE html>\n"
           "<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           markup_text(top.title) + "</title>\n<style>\n" + kPlotStyle + extra_style + "</style>\n</head>\n<body>\n<h1>" +
           top.heading + "</h1>\n" + "<p class=\"outcome " + std::string(top.failed ? "failed" : "done") +
           "\" id=\"outcome\">" + markup_text(top.outcome) + "</p>\n" + "<p class=\"unit\" id=\"unit\">" +
           markup_text(top.unit) + "</p>\n<p class=\"when\" id=\"when\">" + markup_text(top.timing) + "</p>\n" + body +
           "</body>\n</html>\n";
}

std::string plot_svg(double height, const std::string& content) {
    using namespace plot_geometry;
    // The viewBox sets the drawing's own coordinates, and the style sheet scales it to the page
    // width, so charts can use fixed positions whatever the window size.
    std::string svg = "<svg width=\"100%\" viewBox=\"0 0 " + svg::number(kWidth) + " " + svg::number(height) +
                      "\" preserveAspectRatio=\"xMinYMin meet\">\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + svg::number(kWidth) + "\" height=\"" + svg::number(height) +
           "\" fill=\"#ffffff\"/>\n";
    return svg + content + "</svg>\n";
}

// Returns the path the page ended up at. With numbered that is the name commit_new chose, which
// can differ from path, so callers should keep the result. The whole text is written before either
// commit puts the file in place.
std::string commit_page(qxd7::ReplacedFile& file, const std::string& html, bool numbered, const std::string& path) {
    file.write(html);
    if (numbered) {
        return file.commit_new();
    }
    file.commit();
    return path;
}

}  // namespace recording
