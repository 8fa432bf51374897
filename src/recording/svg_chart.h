#pragma once

// The drawing vocabulary of the plot page: a chart (a plot area with its
// value and time axes), and what is drawn on it: a series, a band, a shaded
// stretch of time, a vertical marker, dots and labels. Each call appends SVG
// markup; the page's style sheet (sample_plot.cpp) names the classes.
#include <string>
#include <utility>
#include <vector>

namespace svg {

// Coordinates are written with one decimal: a tenth of a pixel is below what
// a screen or a printer shows.
std::string number(double value);


// The width a label takes at font_px, estimated (a CJK character one em, any
// other character 0.6 em): enough to keep labels apart without measuring.
double text_width(const std::string& utf8, double font_px = 12);

// A value axis: low..high with ticks every step.
struct Scale {
    double low = 0;
    double high = 1;
    double step = 1;
};

// A round step (1, 2 or 5 times a power of ten) giving about `ticks` ticks.
double nice_step(double range, int ticks);

// low..high with a margin of 5 % each side and a round step; a flat range
// (high = low) is widened to flat_pad each side first.
Scale padded_scale(double low, double high, double flat_pad, int ticks = 5);

// A tick's text: as many decimals as the step needs, and 0 for a value that
// only rounding keeps from zero.
std::string tick_label(double value, double step);

// The plot area of a chart, in user units.
struct Box {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

using Points = std::vector<std::pair<double, double>>;  // (seconds, value)

class Chart {
public:
    // id names the chart's group ("chart-" + id); times from time_low to
    // time_high seconds run across box, values of scale up it.
    Chart(std::string id, Box box, double time_low, double time_high, Scale scale);

    double x(double seconds) const;
    double y(double value) const;
    const Box& box() const { return box_; }
    const Scale& scale() const { return scale_; }

    // The line above the plot area: title at the left, notes after it, the
    // range note at the right; a note that would run into the next is left out.
    // title_width: the room the title takes, when text_width's estimate is too narrow.
    void header(const std::string& title, const std::vector<std::pair<std::string, std::string>>& notes,
                const std::string& range_note, double title_width = 0);
    // Grid lines and labelled ticks of the value axis: (value, text) each,
    // or every step of the scale with tick_label.
    void value_ticks(const std::vector<std::pair<double, std::string>>& ticks);
    void value_ticks();
    // Grid lines and labelled ticks of the time axis, every step seconds.
    void time_ticks(double step);
    void axes();

    // A line through points (seconds, value); as steps when stepped (each
    // value held until the next point's time, a corner only where it changes
    // and the points are apart).
    void series(const std::string& id, const std::string& colour, const Points& points, bool stepped = false);
    // Everything between the values low and high, across the chart.
    void band(double low, double high, const std::string& css_class);
    // A horizontal line at value.
    void level(double value, const std::string& css_class);
    // Everything between the times from and to, up the chart.
    void stretch(double from, double to, const std::string& css_class);
    // A vertical line at the time.
    void marker(double seconds, const std::string& css_class);
    // A straight line from (from_seconds, from_value) to (to_seconds, to_value).
    void segment(double from_seconds, double from_value, double to_seconds, double to_value,
                 const std::string& css_class);
    // A round dot at each point, all in one path; points closer in time than
    // a dot's width to the last dot drawn are left out.
    void dots(const Points& points, const std::string& css_class);
    // A strip along the top (above) or bottom edge over each time range.
    void edge_strips(const std::vector<std::pair<double, double>>& ranges, bool above, const std::string& css_class);
    void label(double x, double y, const std::string& anchor, const std::string& text,
               const std::string& css_class = "label");

    // The chart's group, its content as drawn so far.
    std::string svg() const;

private:
    std::string id_;
    Box box_;
    double time_low_;
    double time_high_;
    Scale scale_;
    std::string body_;
};

}  // namespace svg
