// The station path: a script run with --result and --junit, as the program
// runs it (prepare_run, then run_and_record around run_planned), on a
// simulated drive in this process whose settings come from the input. The
// waits run on a virtual clock that the bus moves on to each reply, so that
// every input takes milliseconds.
//
// Input: an 8-byte header of drive settings, the serial number's bytes, the
// version's bytes, then the script (read as "run -" reads standard input):
//   0  bit 0 stuck, bit 1 silent, bits 2-4 the version fault (none, gap,
//      repeat, long, long_last), bits 5-7 the reply delay in ms
//   1  fault at power-up      2  move fault      3  overshoot in 16 raw
//   4  foreign frames (bits 0-2) and pending junk frames (bits 4-6)
//   5  position at power-up in 16 raw
//   6  serial number length (at most 30)   7  version length (at most 64)
// Scripts that name a path with a separator are skipped: every file a run
// makes stays in this process's own folder, its working folder while the
// run goes; so are scripts with a repeat block of more than 99 cycles or of
// a duration, which would run for long on the virtual clock.
//
// Checks: the JSON record parses and has one step per script line (the end
// of a repeat block none), in line order; the JUnit file is well-formed XML with a testcase per step (and the
// preparation's, when the run failed before its first step); the record's
// outcome and exit status agree with the status the run ended with; a run
// refused before it starts writes nothing and sends nothing. Then glob_match
// against the simple matcher below, on the serial number and the version as
// pattern and text both ways.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "qxd7/bus.h"
#include "qxd7/servo.h"
#include "qxd7/sleep.h"
#include "run/connection.h"
#include "run/execute.h"
#include "run/run_plan.h"
#include "run/transport_choice.h"
#include "sim/simulated_bus.h"
#include "support/interrupted.h"
#include "verdict/expect.h"
#include "verdict/result_files.h"
#include "verdict/run_record.h"
#include "xml_check.h"

namespace fs = std::filesystem;

namespace {

using qxd7_fuzz::shown;
using Clock = std::chrono::steady_clock;

// The virtual time of this target. A sleep moves it on by its duration, a
// reply wait to the reply or the wait's end. After many sleeps of one input
// each sleep takes a minute, as a late wake-up would, so that an hour's wait
// ends after a few dozen more.
class StationClock : public qxd7::WaitClock {
public:
    Clock::time_point now() override { return now_; }
    void sleep(std::chrono::nanoseconds duration) override {
        const bool late = ++sleeps_ > kExactSleeps;
        now_ += late ? std::max<std::chrono::nanoseconds>(duration, std::chrono::minutes(1))
                     : std::max<std::chrono::nanoseconds>(duration, std::chrono::nanoseconds(1));
    }
    void move_to(Clock::time_point when) { now_ = std::max(now_, when); }
    void new_input() { sleeps_ = 0; }

private:
    static constexpr int kExactSleeps = 20000;
    Clock::time_point now_ = Clock::now();
    int sleeps_ = 0;
};

StationClock station_clock;

// The simulated drives as a transport. A run that sends more frames than
// any sensible station script fails as an adapter would, so that a watch of
// a million samples ends in time.
class SimulatedTransport : public qxd7::Bus {
public:
    explicit SimulatedTransport(const qxd7sim::DriveSettings& settings) : drives_(settings, station_clock.now()) {}

    void send(const qxd7::Frame& frame) override {
        qxd7::require_sendable(frame);
        if (++sent_ > kFrameBudget) {
            throw std::runtime_error("模拟总线：发送的报文超过上限");
        }
        drives_.hear(frame, station_clock.now());
    }

    bool receive(qxd7::Frame& frame, int timeout_ms) override {
        const Clock::time_point deadline = station_clock.now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
        Clock::time_point due;
        if (drives_.next_due(due) && due <= deadline) {
            station_clock.move_to(due);
            drives_.take_due(frame, station_clock.now());
            frame.time = std::chrono::system_clock::now();
            return true;
        }
        station_clock.move_to(deadline);
        return false;
    }

    int sent() const { return sent_; }

private:
    static constexpr int kFrameBudget = 20000;
    qxd7sim::SimulatedBus drives_;
    int sent_ = 0;
};

// Takes everything written and keeps nothing.
class Discard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct Input {
    qxd7sim::DriveSettings settings;
    std::string script;
};

bool read_input(const std::uint8_t* data, std::size_t size, Input& input) {
    constexpr std::size_t kHeader = 8;
    if (size < kHeader) {
        return false;
    }
    const std::size_t sn_length = std::min<std::size_t>(data[6], 30);
    const std::size_t version_length = std::min<std::size_t>(data[7], 64);
    if (size < kHeader + sn_length + version_length) {
        return false;
    }
    static const char* const kVersionFaults[] = {"", "gap", "repeat", "long", "long_last"};
    qxd7sim::DriveSettings& s = input.settings;
    s.stuck = (data[0] & 0x01) != 0;
    s.silent = (data[0] & 0x02) != 0;
    s.version_fault = kVersionFaults[std::min<std::size_t>((data[0] >> 2) & 0x07, 4)];
    s.delay_ms = data[0] >> 5;
    s.fault = data[1];
    s.move_fault = data[2];
    s.overshoot = data[3] * 16;
    s.foreign = data[4] & 0x07;
    s.pending = (data[4] >> 4) & 0x07;
    s.position = std::min(data[5] * 16, 4095);
    const char* text = reinterpret_cast<const char*>(data) + kHeader;
    s.serial.assign(text, sn_length);
    s.version.assign(text + sn_length, version_length);
    input.script.assign(text + sn_length + version_length, size - kHeader - sn_length - version_length);
    return true;
}

// The folder of the record files, inside this process's own folder; the
// script's --csv and --plot files land beside it.
const char kRecords[] = "records";

struct Ended {
    int status = 1;
    bool prepared = false;  // prepare_run returned: the record files were opened
    bool refused = false;   // the words or a script line were refused
    int sent = 0;
};

Ended run_station(const Input& input) {
    Connection connection;
    connection.dll_path = "stand-in";
    connection.result_path = std::string(kRecords) + "/{sn}.json";
    connection.junit_path = std::string(kRecords) + "/{sn}.xml";
    connection.station = "fuzz";
    const std::vector<std::string> words{"run", "-"};
    SimulatedTransport transport(input.settings);
    qxd7::Servo servo(transport, connection.id, connection.timeout_ms);

    Discard discard;
    std::istringstream in(input.script);
    std::streambuf* saved_out = std::cout.rdbuf(&discard);
    std::streambuf* saved_in = std::cin.rdbuf(in.rdbuf());
    std::cout.clear();
    std::cin.clear();
    Ended ended;
    try {
        RunRecord record;
        record.station = *connection.station;
        record.transport = chosen_transport(connection);
        record.unit_id = connection.id;
        const RunPlan plan = prepare_run(words, connection, record);
        ended.prepared = true;
        ended.refused = static_cast<bool>(plan.refusal);
        ResultFiles files(connection.result_path, connection.junit_path);
        ended.status = run_and_record(record, &files, "-", [&] {
            if (plan.refusal) {
                std::rethrow_exception(plan.refusal);
            }
            return run_planned(plan, servo, connection, record);
        });
    } catch (const qxd7::Interrupted&) {
        ended.status = 130;
    } catch (const std::exception&) {
        ended.status = 1;
    }
    std::cout.rdbuf(saved_out);
    std::cin.rdbuf(saved_in);
    std::cout.clear();
    std::cin.clear();
    ended.sent = transport.sent();
    return ended;
}

// The exit status each outcome of a run goes with.
int status_of(const std::string& outcome) {
    if (outcome == "PASS") {
        return 0;
    }
    if (outcome == "ABORTED") {
        return 130;
    }
    return outcome == "FAIL" || outcome == "ERROR" ? 1 : -1;
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The first word of a trimmed script line.
std::string first_word(const std::string& line) {
    return line.substr(0, line.find_first_of(" \t"));
}

// Whether every repeat block of the script is short: a count of at most 99
// cycles, not a duration (which a virtual clock need never reach).
bool short_blocks(const std::string& script) {
    for (const ScriptLineText& line : script_lines(script)) {
        if (first_word(line.text) != "repeat") {
            continue;
        }
        const std::string rest = line.text.substr(std::min(line.text.size(), std::size_t{7}));
        const std::string count = first_word(rest.substr(std::min(rest.find_first_not_of(" \t"), rest.size())));
        if (count.empty() || count.size() > 2 || count.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
    }
    return true;
}

// Whether name can be a file's name on every file system a record goes to;
// written apart from the program's own rule.
bool plain_name(const std::string& name) {
    if (name.empty() || name.find_first_not_of('.') == std::string::npos ||
        name.find_first_of("/\\") != std::string::npos) {
        return false;
    }
    std::string device = name.substr(0, name.find('.'));
    for (char& c : device) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const char* reserved : {"CON", "PRN", "AUX", "NUL"}) {
        if (device == reserved) {
            return false;
        }
    }
    const bool port = device.size() == 4 && (device.compare(0, 3, "COM") == 0 || device.compare(0, 3, "LPT") == 0) &&
                      device[3] >= '1' && device[3] <= '9';
    return !port;
}

void check_records(const Input& input, const Ended& ended) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(kRecords)) {
        found.push_back(entry.path());
    }
    if (!ended.prepared) {
        FUZZ_CHECK(found.empty(), "a run refused before it started left " + found.front().string());
        FUZZ_CHECK(ended.sent == 0, "a run refused before it started sent a frame");
        return;
    }
    if (ended.refused) {
        FUZZ_CHECK(ended.sent == 0, "a refused script sent a frame");
    }
    // Both named by the unit's SN part: NAME.json before NAME.xml.
    std::sort(found.begin(), found.end());
    const auto named = [&found](std::size_t i, const std::string& suffix) {
        const std::string name = found[i].filename().string();
        return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    FUZZ_CHECK(found.size() == 2 && named(0, ".json") && named(1, ".xml"),
               "the record folder holds " + std::to_string(found.size()) + " files, not the JSON and JUnit record");
    // Every resolved name is a plain name: never empty, ".", "..", with a
    // separator, or a name that Windows reserves (CON, PRN, AUX, NUL,
    // COM1-9, LPT1-9, in any case and with any extension).
    for (const fs::path& path : found) {
        const std::string name = path.filename().string();
        const std::string stem = name.substr(0, name.rfind('.'));
        FUZZ_CHECK(plain_name(stem), "the record name " + shown(name) + " is no plain file name");
    }

    const std::vector<ScriptLineText> lines = script_lines(input.script);
    const std::string json_text = read_file(found[0]);
    nlohmann::json record;
    try {
        record = nlohmann::json::parse(json_text);
    } catch (const nlohmann::json::exception& error) {
        FUZZ_CHECK(false, std::string("the JSON record does not parse: ") + error.what() + ": " + shown(json_text));
    }
    FUZZ_CHECK(record.at("format") == "qxd7_demo.result/1", "format " + record.at("format").dump());
    const nlohmann::json& steps = record.at("steps");
    // A step per script line, in line order; the end of a block has none unless it was refused.
    std::size_t next = 0;
    for (const ScriptLineText& line : lines) {
        const bool found_step = next < steps.size() && steps[next].at("line") == line.number;
        FUZZ_CHECK(found_step || first_word(line.text) == "end",
                   "no step for line " + std::to_string(line.number) + " " + shown(line.text));
        next += found_step ? 1 : 0;
    }
    FUZZ_CHECK(next == steps.size(), std::to_string(steps.size()) + " steps for " + std::to_string(lines.size()) +
                                         " script lines");
    const std::string outcome = record.at("outcome");
    FUZZ_CHECK(record.at("exit_status") == ended.status,
               "exit status " + record.at("exit_status").dump() + " recorded, " + std::to_string(ended.status) +
                   " returned");
    FUZZ_CHECK(status_of(outcome) == ended.status, "outcome " + outcome + " with exit status " +
                                                        std::to_string(ended.status));
    FUZZ_CHECK(record.at("error").is_null() == (ended.status == 0),
               "outcome " + outcome + " with error " + record.at("error").dump());

    const std::string junit = read_file(found[1]);
    const std::string not_well_formed = qxd7_fuzz::xml_error(junit);
    FUZZ_CHECK(not_well_formed.empty(), "the JUnit file is not well-formed XML: " + not_well_formed + ": " +
                                            shown(junit));
    const std::size_t testcases = count_of(junit, "<testcase ");
    const std::size_t preparation = count_of(junit, "name=\"[0] ");
    FUZZ_CHECK(testcases == steps.size() + preparation && preparation <= 1,
               std::to_string(testcases) + " testcases for " + std::to_string(steps.size()) + " steps");
}

// The characters of text as the program counts them: a well-formed UTF-8
// sequence (no overlong form, surrogate or code point past U+10FFFF), or
// else a single byte.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned lead = byte(at);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                               : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length > 1 && at + length <= text.size()) {
            std::uint32_t code = lead & (0xFFu >> (length + 1));
            for (std::size_t i = 1; i < length; ++i) {
                if ((byte(at + i) & 0xC0) != 0x80) {
                    length = 0;
                    break;
                }
                code = (code << 6) | (byte(at + i) & 0x3Fu);
            }
            const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (length != 0 && (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
                length = 0;
            }
        } else if (length > 1) {
            length = 0;
        }
        length = std::max<std::size_t>(length, 1);
        out.push_back(text.substr(at, length));
        at += length;
    }
    return out;
}

// * any run of characters, ? one: a table of which pattern tails match which
// text tails.
bool simple_glob(const std::string& pattern_text, const std::string& text_bytes) {
    const std::vector<std::string> pattern = characters(pattern_text);
    const std::vector<std::string> text = characters(text_bytes);
    const std::size_t columns = text.size() + 1;
    std::vector<char> matches((pattern.size() + 1) * columns, 0);
    auto at = [&](std::size_t p, std::size_t t) -> char& { return matches[p * columns + t]; };
    at(pattern.size(), text.size()) = 1;
    for (std::size_t p = pattern.size(); p-- > 0;) {
        for (std::size_t t = columns; t-- > 0;) {
            if (pattern[p] == "*") {
                at(p, t) = at(p + 1, t) || (t < text.size() && at(p, t + 1));
            } else {
                at(p, t) = t < text.size() && (pattern[p] == "?" || pattern[p] == text[t]) && at(p + 1, t + 1);
            }
        }
    }
    return at(0, 0) != 0;
}

void check_glob(const std::string& pattern, const std::string& text) {
    FUZZ_CHECK(glob_match(pattern, text) == simple_glob(pattern, text),
               "glob_match('" + shown(pattern) + "', '" + shown(text) + "') is " +
                   (glob_match(pattern, text) ? "true" : "false"));
}

fs::path folder;

void remove_folder() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qxd7::stand_in_wait_clock(&station_clock);
    std::string name = (fs::temp_directory_path() / "qxd7_fuzz_station.XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    folder = name;
    std::atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input;
    if (!read_input(data, size, input)) {
        return 0;
    }
    check_glob(input.settings.version, input.settings.serial);
    check_glob(input.settings.serial, input.settings.version);
    if (input.script.find_first_of("/\\") != std::string::npos || !short_blocks(input.script)) {
        return 0;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
    // Only while the run goes, so that libFuzzer's own files stay where it was started.
    const fs::path started_in = fs::current_path();
    fs::current_path(folder);
    fs::create_directory(kRecords);
    station_clock.new_input();
    check_records(input, run_station(input));
    fs::current_path(started_in);
    return 0;
}
