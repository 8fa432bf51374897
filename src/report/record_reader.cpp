/*
 * Turns one result file into a RecordDigest, or into a NotARecord with the reason. read_record()
 * loads the text and lets the JSON parser drive RecordEvents, whose open() and close() keep a
 * stack of places while scalar() hands a value to the place on top. A step is gathered in step_
 * and judged when its object ends, because its fields may come in any order. A wrong field does
 * not stop the parse: the first fault is remembered and refusal() weighs it at the end. Until then
 * the digest may be half filled, so refusal() has to be asked first.
 */
#include "report/record_reader.h"

#include <climits>
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "report/utc_moment.h"
#include "support/text_file.h"

namespace report {

namespace {

using nlohmann::json;

// The one format accepted. The family prefix below tells a record of another version from a file
// that is no such record at all.
const char kFormat[] = "qxd7_demo.result/1";
const char kFormatFamily[] = "qxd7_demo.result/";

std::optional<std::string> file_text(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(qxd7::text_file::open_for_reading(path), std::fclose);
    if (!file) {
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, got);
    }
    // fread returns 0 both at the end and on an error. Without this test a file cut short by a
    // read error would be parsed as if it were complete.
    if (std::ferror(file.get())) {
        return std::nullopt;
    }
    return text;
}

// One value of the record as the parser hands it over.
struct Scalar {
    // integer and number are kept apart because a step's line must be whole: 12 arrives as an
    // integer, while 12.0 arrives as a number and is refused there.
    enum class Kind { null, boolean, integer, number, text };
    Kind kind = Kind::null;
    double number = 0;
    long long integer = 0;
    std::string text;

    bool is_number() const { return kind == Kind::integer || kind == Kind::number; }
};

// A measurement as far as it has been read; whether it belongs to a group is
// known at its end.
struct MeasurementSeen {
    std::optional<std::string> name;
    std::optional<std::string> unit;
    // True once the key low was seen, even as null. It marks the measurement as checked against a
    // range, possibly one open below.
    bool has_low = false;
    std::optional<double> low;
    std::optional<double> high;
    // Tells an absent value, which refuses the record, from one that is there but is no number,
    // which only leaves the measurement out.
    bool has_value = false;
    std::optional<double> value;  // a number; a text leaves it out
    bool failed = false;
};

struct StepSeen {
    std::optional<long long> line;
    std::optional<std::string> command;
    std::optional<std::string> outcome;
    std::optional<std::string> error_code;
    bool has_measurements = false;
    std::vector<MeasurementSeen> measurements;
};

// Reads the record straight from the parser's events into its digest,
// without building the document: of thousands of records of a dozen steps
// each, the report keeps a few numbers, and the document's objects would be
// made and freed for nothing. Only the fields the digest needs are looked at;
// everything else is passed over.
class RecordEvents final : public json::json_sax_t {
public:
    // Why the file is no record; none for a record, whose digest() is then complete.
    std::optional<NotARecord> refusal() const;
    RecordDigest& digest() { return digest_; }

    bool null() override { return scalar(Scalar{}); }
    bool boolean(bool) override { return scalar(Scalar{Scalar::Kind::boolean, 0, 0, {}}); }
    bool number_integer(number_integer_t value) override {
        return scalar(Scalar{Scalar::Kind::integer, static_cast<double>(value), value, {}});
    }
    bool number_unsigned(number_unsigned_t value) override {
        // Values above LLONG_MAX are held at it: 9223372036854775808 becomes 9223372036854775807,
        // which end_step() then refuses as a line because it exceeds INT_MAX. The double beside it
        // keeps the magnitude for limits and values.
        const long long integer = value > static_cast<number_unsigned_t>(LLONG_MAX) ? LLONG_MAX
                                                                                      : static_cast<long long>(value);
        return scalar(Scalar{Scalar::Kind::integer, static_cast<double>(value), integer, {}});
    }
    bool number_float(number_float_t value, const string_t&) override {
        return scalar(Scalar{Scalar::Kind::number, value, 0, {}});
    }
    bool string(string_t& value) override { return scalar(Scalar{Scalar::Kind::text, 0, 0, std::move(value)}); }
    bool binary(binary_t&) override { return scalar(Scalar{}); }
    bool start_object(std::size_t) override { return open(true); }
    // Held until the next key arrives, so that scalar() and open() can tell which field a value
    // belongs to. Array elements come without a key and are told by their place instead.
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    // Returning false ends the parse. The other events return true whatever they find, so only
    // broken syntax stops it early.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        syntax_error_ = true;
        return false;
    }

private:
    // Where a value lies in the record.
    enum class Place { record, dut, script, steps, step, measurements, measurement, passed_over };

    bool scalar(Scalar value);
    bool open(bool object);
    bool close();
    void wrong(const std::string& field) {
        if (wrong_.empty()) {
            wrong_ = field;
        }
    }
    void record_field(Scalar& value);
    void step_field(Scalar& value);
    void measurement_field(Scalar& value);
    void end_step();

    // One entry per open object or array, pushed by open() and popped by close(). Containers of no
    // interest are pushed too, as passed_over, so that ends stay matched to starts.
    std::vector<Place> places_;
    std::string key_;
    bool root_object_ = false;
    bool syntax_error_ = false;
    std::optional<std::string> format_;
    // A flag left false makes refusal() name its field as missing, unless wrong_ already holds a
    // fault. For dut and steps the flag is set only by a container of the right kind; for the
    // others a bad value sets it too, as wrong_ then reports it.
    bool has_station_ = false;
    bool has_dut_ = false;
    bool has_script_ = false;
    bool has_start_ = false;
    bool has_outcome_ = false;
    bool has_steps_ = false;
    std::string wrong_;  // the first field missing or of the wrong kind
    StepSeen step_;
    RecordDigest digest_;
};

// Prefixes of the field names in the reasons. They are char pointers, so one side must be a
// std::string before a literal can be added.
const char* const kStep = "steps[].";
const char* const kMeasurement = "steps[].measurements[].";

std::optional<Outcome> outcome_of(const std::string& text) {
    if (text == "PASS") {
        return Outcome::pass;
    }
    if (text == "FAIL") {
        return Outcome::fail;
    }
    if (text == "ERROR") {
        return Outcome::error;
    }
    if (text == "ABORTED") {
        return Outcome::aborted;
    }
    return std::nullopt;
}

// Hands the value to the place it lies in. The result is true for a wrong value too, so that the
// parse reaches the end and the format can be judged before any field.
bool RecordEvents::scalar(Scalar value) {
    if (places_.empty()) {
        return true;  // a document of one value: no record
    }
    switch (places_.back()) {
    case Place::record:
        record_field(value);
        break;
    case Place::dut:
        if (key_ == "sn") {
            if (value.kind == Scalar::Kind::text) {
                digest_.sn = std::move(value.text);
            } else if (value.kind != Scalar::Kind::null) {
                wrong("dut.sn");
            }
        }
        break;
    case Place::script:
        if (key_ == "sha256") {
            if (value.kind == Scalar::Kind::text) {
                digest_.script_sha256 = std::move(value.text);
            } else if (value.kind != Scalar::Kind::null) {
                wrong("script.sha256");
            }
        }
        break;
    case Place::steps:
        wrong("steps[]");
        break;
    case Place::step:
        step_field(value);
        break;
    case Place::measurements:
        wrong(std::string(kStep) + "measurements[]");
        break;
    case Place::measurement:
        measurement_field(value);
        break;
    case Place::passed_over:
        break;
    }
    return true;
}

void RecordEvents::record_field(Scalar& value) {
    const bool text = value.kind == Scalar::Kind::text;
    const bool null = value.kind == Scalar::Kind::null;
    if (key_ == "format") {
        format_ = text ? std::move(value.text) : std::string();
    } else if (key_ == "station") {
        has_station_ = true;
        text ? void(digest_.station = std::move(value.text)) : wrong("station");
    } else if (key_ == "part") {
        text ? void(digest_.part = std::move(value.text)) : null ? void() : wrong("part");
    } else if (key_ == "run_id") {
        text ? void(digest_.run_id = std::move(value.text)) : null ? void() : wrong("run_id");
    } else if (key_ == "error_code") {
        text ? void(digest_.error_code = std::move(value.text)) : null ? void() : wrong("error_code");
    } else if (key_ == "start_utc") {
        has_start_ = true;
        const auto start = text ? parse_utc(value.text) : std::nullopt;
        start ? void(digest_.start_ms = *start) : wrong("start_utc");
    } else if (key_ == "outcome") {
        has_outcome_ = true;
        const auto outcome = text ? outcome_of(value.text) : std::nullopt;
        outcome ? void(digest_.outcome = *outcome) : wrong("outcome");
    } else if (key_ == "script") {
        // A null script counts as present and leaves script_sha256 as it was. dut has no such
        // allowance: a null there is a fault.
        has_script_ = true;
        if (!null) {
            wrong("script");
        }
    } else if (key_ == "dut" || key_ == "steps") {
        wrong(key_);
    }
}

void RecordEvents::step_field(Scalar& value) {
    const bool text = value.kind == Scalar::Kind::text;
    if (key_ == "line") {
        value.kind == Scalar::Kind::integer ? void(step_.line = value.integer) : wrong(std::string(kStep) + "line");
    } else if (key_ == "command") {
        text ? void(step_.command = std::move(value.text)) : wrong(std::string(kStep) + "command");
    } else if (key_ == "outcome") {
        text ? void(step_.outcome = std::move(value.text)) : wrong(std::string(kStep) + "outcome");
    } else if (key_ == "error_code") {
        text                                ? void(step_.error_code = std::move(value.text))
        : value.kind == Scalar::Kind::null ? void()
                                            : wrong(std::string(kStep) + "error_code");
    } else if (key_ == "measurements") {
        wrong(std::string(kStep) + "measurements");
    }
}

// open() appends an entry before it enters Place::measurement, so back() has one to refer to. Keep
// that order.
void RecordEvents::measurement_field(Scalar& value) {
    MeasurementSeen& measured = step_.measurements.back();
    const bool text = value.kind == Scalar::Kind::text;
    const bool null = value.kind == Scalar::Kind::null;
    if (key_ == "name") {
        text ? void(measured.name = std::move(value.text)) : wrong(std::string(kMeasurement) + "name");
    } else if (key_ == "unit") {
        text ? void(measured.unit = std::move(value.text)) : wrong(std::string(kMeasurement) + "unit");
    } else if (key_ == "value") {
        measured.has_value = true;
        if (value.is_number()) {
            measured.value = value.number;
        }
    } else if (key_ == "low" || key_ == "high") {
        // Only low sets the flag, so a measurement with a high but no low key stays out of the
        // groups. With low null and high 5.2 it takes part, as a range open below.
        measured.has_low = measured.has_low || key_ == "low";
        if (value.is_number()) {
            (key_ == "low" ? measured.low : measured.high) = value.number;
        } else if (!null) {
            wrong(kMeasurement + key_);
        }
    } else if (key_ == "outcome") {
        text ? void(measured.failed = value.text == "FAIL") : wrong(std::string(kMeasurement) + "outcome");
    }
}

// Finds the place of the starting container from the one around it and key_. What is not
// recognised becomes passed_over, and since that place matches no branch below, whatever is nested
// in it is passed over as well.
bool RecordEvents::open(bool object) {
    if (places_.empty()) {
        root_object_ = object;
        places_.push_back(object ? Place::record : Place::passed_over);
        return true;
    }
    const Place at = places_.back();
    Place next = Place::passed_over;
    if (at == Place::record) {
        if (key_ == "dut" && object) {
            has_dut_ = true;
            next = Place::dut;
        } else if (key_ == "script" && object) {
            has_script_ = true;
            next = Place::script;
        } else if (key_ == "steps" && !object) {
            has_steps_ = true;
            next = Place::steps;
        } else if (key_ == "dut" || key_ == "script" || key_ == "steps" || key_ == "station" || key_ == "format" ||
                   key_ == "start_utc" || key_ == "outcome" || key_ == "part" || key_ == "error_code" ||
                   key_ == "run_id") {
            // A boolean, because none of these fields accepts one; a null would be let through for
            // script, part, run_id and error_code.
            Scalar not_a_value{Scalar::Kind::boolean, 0, 0, {}};
            record_field(not_a_value);  // the field's kind is wrong, whatever the container holds
            if (key_ == "format") {
                format_ = std::string();
            }
        }
    } else if (at == Place::steps) {
        if (object) {
            // Clears what the step before left, such as an error_code this step may not have.
            step_ = StepSeen{};
            next = Place::step;
        } else {
            wrong("steps[]");
        }
    } else if (at == Place::step && key_ == "measurements") {
        if (object) {
            wrong(std::string(kStep) + "measurements");
        } else {
            step_.has_measurements = true;
            next = Place::measurements;
        }
    } else if (at == Place::step && (key_ == "line" || key_ == "command" || key_ == "outcome" || key_ == "error_code")) {
        wrong(kStep + key_);
    } else if (at == Place::measurements) {
        if (object) {
            step_.measurements.emplace_back();
            next = Place::measurement;
        } else {
            wrong(std::string(kStep) + "measurements[]");
        }
    } else if (at == Place::measurement) {
        if (key_ == "value") {
            step_.measurements.back().has_value = true;
        } else if (key_ == "name" || key_ == "unit" || key_ == "low" || key_ == "high" || key_ == "outcome") {
            wrong(kMeasurement + key_);
        }
    } else if (at == Place::dut && key_ == "sn") {
        wrong("dut.sn");
    } else if (at == Place::script && key_ == "sha256") {
        wrong("script.sha256");
    }
    places_.push_back(next);
    return true;
}

bool RecordEvents::close() {
    if (!places_.empty() && places_.back() == Place::step) {
        end_step();
    }
    places_.pop_back();
    return true;
}

// Checks the finished step and moves its parts into the digest. A fault returns early and can
// leave part of the step there, which does not matter because refusal() then turns the whole
// record down.
void RecordEvents::end_step() {
    if (!step_.line || *step_.line < INT_MIN || *step_.line > INT_MAX) {
        return wrong(std::string(kStep) + "line");
    }
    if (!step_.outcome) {
        return wrong(std::string(kStep) + "outcome");
    }
    const int line = static_cast<int>(*step_.line);
    // Only these three outcomes list the step as failed, and only then is a command required: a
    // PASS step without one is accepted.
    if (*step_.outcome == "FAIL" || *step_.outcome == "ERROR" || *step_.outcome == "ABORTED") {
        if (!step_.command) {
            return wrong(std::string(kStep) + "command");
        }
        digest_.failed_steps.push_back({line, std::move(*step_.command), std::move(step_.error_code)});
    }
    // An empty array is enough; a step without the key is refused.
    if (!step_.has_measurements) {
        return wrong(std::string(kStep) + "measurements");
    }
    for (MeasurementSeen& measured : step_.measurements) {
        // Only a number checked against a range belongs to a measurement group.
        if (!measured.has_low) {
            continue;
        }
        if (!measured.has_value) {
            return wrong(std::string(kMeasurement) + "value");
        }
        if (!measured.value) {
            continue;
        }
        // Asked before the limits are looked at, so a number needs its name and unit even where
        // both limits are null.
        if (!measured.name || !measured.unit) {
            return wrong(std::string(kMeasurement) + (measured.name ? "unit" : "name"));
        }
        // One limit is enough: low 4.8, high null and value 5.0 is kept with high unset. With both
        // null there is no range and the number is dropped.
        if (measured.low || measured.high) {
            digest_.values.push_back({line, std::move(*measured.name), std::move(*measured.unit), measured.low,
                                      measured.high, *measured.value, measured.failed});
        }
    }
}

// Goes from syntax to format to fields, so that a file of another kind is called that and is not
// reported by some field it happens to lack.
std::optional<NotARecord> RecordEvents::refusal() const {
    if (syntax_error_) {
        return NotARecord{"不是 JSON"};
    }
    if (!root_object_ || !format_ || format_->rfind(kFormatFamily, 0) != 0) {
        return NotARecord{"不是 qxd7_demo 的结果记录"};
    }
    // For example, qxd7_demo.result/2 has the family prefix but is not kFormat, so the reason
    // names it as an unknown format.
    if (*format_ != kFormat) {
        return NotARecord{"记录格式未知：" + *format_};
    }
    const std::pair<bool, const char*> required[] = {{has_station_, "station"}, {has_dut_, "dut"},
                                                     {has_script_, "script"},   {has_start_, "start_utc"},
                                                     {has_outcome_, "outcome"}, {has_steps_, "steps"}};
    // A fault met during the parse goes before an absent field; failing that, the first absent one
    // in the order above is named.
    std::string missing = wrong_;
    for (const auto& [present, field] : required) {
        if (missing.empty() && !present) {
            missing = field;
        }
    }
    if (!missing.empty()) {
        return NotARecord{"记录缺少或写错了 " + missing};
    }
    return std::nullopt;
}

}  // namespace

std::variant<RecordDigest, NotARecord> read_record(const std::string& path) {
    const std::optional<std::string> text = file_text(path);
    if (!text) {
        return NotARecord{"无法读取"};
    }
    RecordEvents events;
    // The returned flag can be ignored: it is false only after parse_error(), which has set
    // syntax_error_.
    json::sax_parse(*text, &events);
    if (auto refusal = events.refusal()) {
        return *refusal;
    }
    return std::move(events.digest());
}

}  // namespace report
