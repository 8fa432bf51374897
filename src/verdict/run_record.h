#pragma once

// The record of one program run, for a manufacturing system to file: which
// unit on which transport, each step with its outcome and what it measured,
// the files written, and how the run ended. It is filled as the run goes (it
// observes the steps of a script, as Recorders observe samples) and read
// once at the end by its writers (result_json.h, junit_xml.h).
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "verdict/cycle_figures.h"
#include "verdict/cycle_result.h"
#include "verdict/expect.h"
#include "verdict/measurement.h"
#include "verdict/outcome.h"
#include "verdict/step_observer.h"

// What the connection options chose.
struct RecordedTransport {
    std::string kind;                      // "socketcan", "pcan" or "dryrun"
    std::optional<std::string> interface_name;  // socketcan
    std::optional<int> channel;            // pcan
    std::optional<int> bitrate;            // pcan
    std::optional<std::string> library;    // pcan: --dll as given; nothing for the default
};

// One measured value of a step, with the limit of the expect line that checked
// it. A long run keeps many of them: a number of the table (measurement.h)
// is kept as the number and the name's index, its texts made again when the
// record is written; anything else (a text, a check) is kept whole beside it.
class RecordedValue {
public:
    // held: with a check, whether it held.
    RecordedValue(const Measurement& measured, std::optional<Expectation> check, bool held);

    Measurement measured() const;
    const Expectation* check() const { return rest_ && rest_->check ? &*rest_->check : nullptr; }
    bool held() const { return held_; }

private:
    struct Rest {
        std::optional<Measurement> measured;  // when the number and index cannot make it again
        std::optional<Expectation> check;
    };
    double number_ = 0;
    unsigned char name_index_ = 0;
    bool held_ = false;
    std::shared_ptr<const Rest> rest_;
};

struct Step {
    int line = 1;         // in the script file; 1 for a single command
    std::string command;  // as written
    Outcome outcome = Outcome::skipped;
    std::optional<UtcTime> start;
    double duration_s = 0;
    std::vector<RecordedValue> values;
    std::optional<std::string> error;
    std::optional<std::string> error_code;  // verdict/error_code.h; nothing for a step that passed or did not run
    // The repeat line of a block: its options and cycles; a line of a block:
    // its figures over the cycles (values stays empty).
    std::shared_ptr<RepeatFigures> repeat;
    std::shared_ptr<LineFigures> cycles;
};

struct RecordedFile {
    std::string kind;   // "trace", "csv", "plot" or "junit"
    std::string path;   // absolute, as written
    std::string given;  // as the option gave it, placeholders and all
};

// The file written at path (made absolute) for the option's path given.
RecordedFile recorded_file(const std::string& kind, const std::string& path, const std::string& given);

class RunRecord : public StepObserver, public CycleObserver {
public:
    RunRecord();

    std::string run_id;  // a random UUID (version 4): one per run, so that a receiver can drop a copy
    std::string station;
    std::string host_name;
    // --operator, --part, --lot: who ran it, on which part number and lot.
    std::optional<std::string> operator_name;
    std::optional<std::string> part;
    std::optional<std::string> lot;
    RecordedTransport transport;
    int unit_id = 1;
    std::optional<std::string> unit_sn;
    std::optional<std::string> unit_version;
    // The script's path as given ("-": standard input) and the SHA-256 of
    // its bytes (nothing when it could not be read); nothing for a single
    // command.
    std::optional<std::string> script_path;
    std::optional<std::string> script_sha256;
    // Whether the record is written (--result, --junit, a station's
    // session): one that is not keeps no steps and no hash of the script,
    // so that a long script's run needs no memory for them.
    bool written = true;

    UtcTime start;
    std::optional<UtcTime> end;
    double duration_s = 0;
    std::chrono::steady_clock::time_point steady_start;
    Outcome outcome = Outcome::error;
    int exit_status = 1;
    std::optional<std::string> error;  // the error line without "错误："
    std::optional<std::string> error_code;  // verdict/error_code.h; nothing on PASS
    std::vector<Step> steps;
    std::vector<RecordedFile> files;

    // The steps ahead: one per command line of the script (the end of a
    // block is none), or the one command.
    void plan(const std::vector<ScriptLineText>& lines);
    void plan_command(const std::string& text);

    // A refused script: its line becomes an ERROR step with the message
    // (error code script_refused), a step of its own for a refused end.
    void refuse_line(int line, const std::string& message);

    void step_started(int line, const Command& command) override;
    void step_measured(const Measurements& measured) override;
    void step_checked(const Measurement& measured, const Expectation& expectation, bool held) override;
    void step_ended(bool interrupted) override;

    void block_started(const BlockPlan& plan) override;
    void cycle_ended(const CycleResult& cycle) override;
    void block_ended(const BlockResult& result) override;

    // How the run ended; the step under way, if any, ends the same way.
    // code: the error's (verdict/error_code.h); an ABORTED run's comes from
    // its status, and so does that of each step it broke off.
    void finish(Outcome how, int status, std::optional<std::string> message,
                std::optional<std::string> code = std::nullopt);

    // A file once it is written; one that several lines record into is listed once.
    void add_file(const std::string& kind, const std::string& path, const std::string& given);

private:
    Step* step_at(int line);

    std::optional<std::size_t> running_;
    // Of the block under way: per slot the figures it adds to, per line of
    // the block its figures.
    std::vector<ValueFigures*> block_values_;
    std::vector<LineFigures*> block_lines_;
    const BlockPlan* block_ = nullptr;
    std::chrono::steady_clock::time_point step_steady_start_;
    void end_running(Outcome how, const std::optional<std::string>& message, const std::optional<std::string>& code);
};
