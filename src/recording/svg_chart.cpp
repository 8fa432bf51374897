/*
 * Turns times and values into SVG markup. Free functions pick a rounded axis step, pad a value
 * range and format numbers, while a Chart maps seconds and values onto its box through x() and
 * y(). The drawing methods append elements to one string, body_, which svg() wraps in a group.
 * Since SVG paints in document order, a later call covers an earlier one, so backgrounds such as
 * bands must be drawn before the lines that should stay visible on them.
 */
#include "recording/svg_chart.h"

#include <algorithm>
#include <cmath>

#include "qxd7/number_text.h"
#include "text/escaped_text.h"
#include "text/utf8_text.h"

namespace svg {

std::string number(double value) {
    return qxd7::fixed(value, 1);
}

double text_width(const std::string& utf8, double font_px) {
    double ems = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        // The minimum of 1 keeps the loop moving should the sequence length come back as 0.
        // Sequences of three bytes or more count as a full em: two CJK characters and one Latin
        // letter at 12 px give 2.6 × 12 = 31.2.
        const std::size_t length = std::max<std::size_t>(utf8_sequence_length(utf8, i), 1);
        ems += length >= 3 ? 1.0 : 0.6;
        i += length;
    }
    return ems * font_px;
}

// range and ticks must be positive, as a logarithm is taken of their quotient. Range 110 with 5
// ticks: raw 22, magnitude 10, norm 2.2, so the step is 20.
double nice_step(double range, int ticks) {
    double raw = range / ticks;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double norm = raw / magnitude;
    double nice = norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10;
    return nice * magnitude;
}

Scale padded_scale(double low, double high, double flat_pad, int ticks) {
    // Without the widening, a constant series would give a zero range, which breaks both nice_step
    // and the division in Chart::y. With low = high = 5 and flat_pad 1 the range becomes 4..6,
    // then 3.9..6.1 after the margin.
    if (high - low < 1e-9) {
        low -= flat_pad;
        high += flat_pad;
    }
    double margin = (high - low) * 0.05;
    low -= margin;
    high += margin;
    return {low, high, nice_step(high - low, ticks)};
}

std::string tick_label(double value, double step) {
    // Step 0.2 gives ceil(0.699) = 1 decimal, step 20 gives a negative count clamped to 0. The
    // 1e-9 keeps rounding in log10 from adding a decimal for an exact power of ten.
    int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
    return qxd7::fixed(std::fabs(value) < step * 1e-6 ? 0.0 : value, decimals);
}

namespace {

constexpr double kDotSpacing = 2;  // user units between dots, at least

std::string line(double x1, double y1, double x2, double y2, const std::string& css_class) {
    return "<line class=\"" + css_class + "\" x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" +
           number(x2) + "\" y2=\"" + number(y2) + "\"/>\n";
}

std::string rect(double x, double y, double width, double height, const std::string& css_class) {
    // SVG does not allow a negative width or height, so both stop at 0.
    return "<rect class=\"" + css_class + "\" x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" +
           number(std::max(width, 0.0)) + "\" height=\"" + number(std::max(height, 0.0)) + "\"/>\n";
}

}  // namespace

// time_high_ is held at least a microsecond above time_low_, so x() never divides by zero when a
// run has a single instant. The scale gets no such treatment here: its high must differ from its
// low, as padded_scale arranges.
Chart::Chart(std::string id, Box box, double time_low, double time_high, Scale scale)
    : id_(std::move(id)), box_(box), time_low_(time_low), time_high_(std::max(time_high, time_low + 1e-6)),
      scale_(scale) {}

double Chart::x(double seconds) const {
    return box_.left + (seconds - time_low_) / (time_high_ - time_low_) * box_.width;
}

double Chart::y(double value) const {
    // SVG's y grows downwards, so the value's share of the height is taken off the bottom edge.
    // Values outside the scale land outside the box; callers that need clipping do it themselves.
    return box_.bottom() - (value - scale_.low) / (scale_.high - scale_.low) * box_.height;
}

void Chart::header(const std::string& title, const std::vector<std::pair<std::string, std::string>>& notes,
                   const std::string& range_note, double title_width) {
    const double baseline = box_.top - 12;
    label(box_.left, baseline, "start", title, "title");
    // The range note claims its room first, and the notes get what remains between it and the
    // title.
    const double range_left = box_.right() - text_width(range_note);
    label(box_.right(), baseline, "end", range_note, "range");
    double at = box_.left + std::max(text_width(title, 14), title_width) + 20;
    for (const auto& [text, css_class] : notes) {
        double width = text_width(text);
        if (at + width + 20 > range_left) {
            // The first note that does not fit ends the list, even if a later, shorter one would
            // fit, so the notes belong in order of importance.
            break;
        }
        label(at, baseline, "start", text, css_class);
        at += width + 20;
    }
}

void Chart::value_ticks(const std::vector<std::pair<double, std::string>>& ticks) {
    for (const auto& [value, text] : ticks) {
        double at = y(value);
        body_ += line(box_.left, at, box_.right(), at, "grid");
        body_ += line(box_.left - 5, at, box_.left, at, "axis");
        label(box_.left - 8, at + 4, "end", text);
    }
}

void Chart::value_ticks() {
    std::vector<std::pair<double, std::string>> ticks;
    // Ticks are whole multiples of the step, which avoids the drift of adding it up repeatedly.
    // The tolerances keep a tick that falls exactly on either end. For -5..105 and step 20, k runs
    // from 0 to 5, giving 0 to 100.
    for (double k = std::ceil(scale_.low / scale_.step - 1e-9); k * scale_.step <= scale_.high + scale_.step * 1e-9;
         ++k) {
        ticks.emplace_back(k * scale_.step, tick_label(k * scale_.step, scale_.step));
    }
    value_ticks(ticks);
}

void Chart::time_ticks(double step) {
    for (double k = std::ceil(time_low_ / step - 1e-9); k * step <= time_high_ + step * 1e-9; ++k) {
        double at = x(k * step);
        body_ += line(at, box_.top, at, box_.bottom(), "grid");
        body_ += line(at, box_.bottom(), at, box_.bottom() + 5, "axis");
        label(at, box_.bottom() + 18, "middle", tick_label(k * step, step), "label time-tick");
    }
}

void Chart::axes() {
    body_ += line(box_.left, box_.top, box_.left, box_.bottom(), "axis");
    body_ += line(box_.left, box_.bottom(), box_.right(), box_.bottom(), "axis");
}

void Chart::series(const std::string& id, const std::string& colour, const Points& points, bool stepped) {
    std::string coordinates;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!coordinates.empty()) {
            coordinates += ' ';
        }
        // A corner where the value changes, unless the two points share a column of pixels.
        if (stepped && i > 0 && points[i].second != points[i - 1].second &&
            x(points[i].first) - x(points[i - 1].first) >= 0.5) {
            // The corner takes the new time with the old value: 1 at 0 s followed by 2 at 1 s is
            // drawn along value 1 up to 1 s, then straight up to 2.
            coordinates += number(x(points[i].first)) + "," + number(y(points[i - 1].second)) + " ";
        }
        coordinates += number(x(points[i].first)) + "," + number(y(points[i].second));
    }
    body_ += "<polyline class=\"series\" id=\"" + id + "\" stroke=\"" + colour + "\" points=\"" + coordinates +
             "\"/>\n";
}

void Chart::band(double low, double high, const std::string& css_class) {
    // The higher value has the smaller y, so high gives the top edge. Both edges are cut to the
    // plot area, and a height of at least 1 keeps a very narrow band visible.
    double top = std::max(y(high), box_.top);
    double bottom = std::min(y(low), box_.bottom());
    body_ += rect(box_.left, top, box_.width, std::max(bottom - top, 1.0), css_class);
}

void Chart::level(double value, const std::string& css_class) {
    body_ += line(box_.left, y(value), box_.right(), y(value), css_class);
}

void Chart::stretch(double from, double to, const std::string& css_class) {
    double left = std::max(x(from), box_.left);
    double right = std::min(x(to), box_.right());
    body_ += rect(left, box_.top, std::max(right - left, 1.0), box_.height, css_class);
}

void Chart::marker(double seconds, const std::string& css_class) {
    body_ += line(x(seconds), box_.top, x(seconds), box_.bottom(), css_class);
}

void Chart::segment(double from_seconds, double from_value, double to_seconds, double to_value,
                    const std::string& css_class) {
    body_ += line(x(from_seconds), y(from_value), x(to_seconds), y(to_value), css_class);
}

void Chart::dots(const Points& points, const std::string& css_class) {
    if (points.empty()) {
        return;
    }
    std::string path;
    // Far left of any chart, so that the first point is drawn. Spacing is measured from the last
    // dot drawn, not the last point: x at 0, 1.5 and 3 leaves dots at 0 and 3. Points must come in
    // time order, since one lying further left would be skipped.
    double last_x = -1e9;
    for (const auto& [seconds, value] : points) {
        if (x(seconds) - last_x < kDotSpacing) {
            continue;  // as good as drawn: the dot before covers it
        }
        last_x = x(seconds);
        // A zero-length stroke shows as a dot only if the class sets a round line cap. Values off
        // the scale are held at the edge rather than lost.
        path += "M" + number(last_x) + "," + number(std::clamp(y(value), box_.top, box_.bottom())) + "h0";
    }
    body_ += "<path class=\"" + css_class + "\" d=\"" + path + "\"/>\n";
}

void Chart::edge_strips(const std::vector<std::pair<double, double>>& ranges, bool above,
                        const std::string& css_class) {
    for (const auto& [from, to] : ranges) {
        double left = x(from);
        // The 1.5 units added on each side leave a range of zero length with a strip 3 units wide.
        body_ += rect(left - 1.5, above ? box_.top : box_.bottom() - 4, x(to) - left + 3, 4, css_class);
    }
}

void Chart::label(double at_x, double at_y, const std::string& anchor, const std::string& text,
                  const std::string& css_class) {
    // Only the text goes through markup_text; the class and the anchor are written as given.
    body_ += "<text class=\"" + css_class + "\" x=\"" + number(at_x) + "\" y=\"" + number(at_y) +
             "\" text-anchor=\"" + anchor + "\">" + markup_text(text) + "</text>\n";
}

std::string Chart::svg() const {
    return "<g class=\"chart\" id=\"chart-" + id_ + "\">\n" + body_ + "</g>\n";
}

}  // namespace svg
