/*
 * Keeps the record of a run while it goes on: steps are planned first, then started, given values
 * and ended, and finish() closes whatever is still open. running_ holds the index of the current
 * step, and the calls that add values do nothing while it is empty. A repeat block is followed
 * apart from that: block_started() sets up figures for its lines, cycle_ended() adds to them and
 * block_ended() turns them into step outcomes. Steps stay in line order, because they are found by
 * binary search.
 */
#include "verdict/run_record.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "cli/repeat_options.h"
#include "support/uuid.h"
#include "verdict/error_code.h"

namespace {

// Uses the steady clock, so setting the system time during a run does not distort a duration.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first step at or after line: steps are in line order.
std::vector<Step>::iterator first_step_from(std::vector<Step>& steps, int line) {
    return std::lower_bound(steps.begin(), steps.end(), line,
                            [](const Step& step, int number) { return step.line < number; });
}

}  // namespace

RecordedValue::RecordedValue(const Measurement& measured, std::optional<Expectation> check, bool held)
    : held_(held) {
    const std::optional<std::size_t> index = measured_name_index(measured.name);
    const double* number = std::get_if<double>(&measured.value);
    // The short form, an index and a number, is used only when it gives back exactly the same
    // text. A text value, a name outside the table or a number printed in another way keeps its
    // full copy.
    const bool remade = index && number && indexed_measurement(*index, *number).text == measured.text;
    if (remade) {
        number_ = *number;
        // An unsigned char is enough for the thirteen rows of the table; it would stop being so
        // beyond 256.
        name_index_ = static_cast<unsigned char>(*index);
    }
    // Only a check or a full copy needs the separate allocation, so a plain number in a long
    // record costs none.
    if (!remade || check) {
        auto rest = std::make_shared<Rest>();
        if (!remade) {
            rest->measured = measured;
        }
        rest->check = std::move(check);
        rest_ = std::move(rest);
    }
}

// The full copy wins when there is one; otherwise name_index_ and number_ were set by the
// constructor and the measurement is made again from them.
Measurement RecordedValue::measured() const {
    return rest_ && rest_->measured ? *rest_->measured : indexed_measurement(name_index_, number_);
}

// Two clocks are read at the start: the system clock for the time that is shown, the steady one
// for the duration.
RunRecord::RunRecord()
    : run_id(qxd7::random_uuid_v4()),
      start(std::chrono::system_clock::now()),
      steady_start(std::chrono::steady_clock::now()) {}

void RunRecord::plan(const std::vector<ScriptLineText>& lines) {
    steps.clear();
    if (!written) {
        return;
    }
    steps.reserve(lines.size());
    for (const ScriptLineText& line : lines) {
        if (ends_block(line.text)) {
            continue;  // the block's end is part of its repeat line's step
        }
        Step step;
        step.line = line.number;
        step.command = line.text;
        steps.push_back(step);
    }
}

void RunRecord::plan_command(const std::string& text) {
    steps.clear();
    if (written) {
        Step step;
        step.command = text;
        steps.push_back(step);
    }
}

// Returns null for a line without a step. The pointer is valid only until steps grows or is
// planned again.
Step* RunRecord::step_at(int line) {
    auto found = first_step_from(steps, line);
    return found != steps.end() && found->line == line ? &*found : nullptr;
}

void RunRecord::refuse_line(int line, const std::string& message) {
    Step* step = step_at(line);
    if (step == nullptr && written) {
        // A refused end: no step was planned for it.
        Step refused;
        refused.line = line;
        refused.command = "end";
        // Inserted at its sorted place, since the search by line depends on the order. The pointer
        // is taken from insert(), which may have moved the steps.
        step = &*steps.insert(first_step_from(steps, line), refused);
    }
    if (step != nullptr) {
        step->outcome = Outcome::error;
        step->error = message;
        step->error_code = "script_refused";
    }
}

void RunRecord::step_started(int line, const Command&) {
    Step* step = step_at(line);
    if (step == nullptr) {
        return;  // a record that is not written keeps no steps
    }
    // An index rather than a pointer, so it survives a reallocation of steps.
    running_ = static_cast<std::size_t>(step - steps.data());
    step->start = std::chrono::system_clock::now();
    step_steady_start_ = std::chrono::steady_clock::now();
}

void RunRecord::step_measured(const Measurements& measured) {
    if (running_) {
        steps[*running_].values.reserve(steps[*running_].values.size() + measured.size());
        for (const Measurement& value : measured) {
            steps[*running_].values.push_back({value, std::nullopt, false});
        }
    }
}

void RunRecord::step_checked(const Measurement& measured, const Expectation& expectation, bool held) {
    if (running_) {
        steps[*running_].values.push_back({measured, expectation, held});
    }
}

// Clears the running step, so a later finish() leaves its outcome alone. A step still running when
// the run ends takes the outcome of the run instead.
void RunRecord::step_ended(bool interrupted) {
    end_running(interrupted ? Outcome::aborted : Outcome::pass, std::nullopt, std::nullopt);
}

void RunRecord::block_started(const BlockPlan& plan) {
    // Stays null when the repeat line has no step, which makes cycle_ended() and block_ended() do
    // nothing.
    block_ = nullptr;
    Step* repeat = step_at(plan.line);
    if (repeat == nullptr) {
        return;
    }
    // Only the address is kept: the plan must live, unchanged, until block_ended().
    block_ = &plan;
    repeat->repeat = std::make_shared<RepeatFigures>();
    repeat->repeat->options = plan.options;
    block_lines_.clear();
    for (int line : plan.lines) {
        Step* step = step_at(line);
        step->cycles = std::make_shared<LineFigures>();
        block_lines_.push_back(step->cycles.get());
    }
    // Two passes: the values of a line are placed before any pointer to them is taken.
    for (const CycleValueSlot& slot : plan.slots) {
        ValueFigures figures;
        figures.name = slot.name;
        figures.unit = measured_unit(slot.name).value_or("");
        figures.text = is_text_name(slot.name);
        figures.check = slot.check;
        step_at(slot.line)->cycles->values.push_back(std::move(figures));
    }
    block_values_.clear();
    std::vector<std::size_t> taken(plan.lines.size(), 0);
    for (const CycleValueSlot& slot : plan.slots) {
        const std::size_t at = static_cast<std::size_t>(
            std::find(plan.lines.begin(), plan.lines.end(), slot.line) - plan.lines.begin());
        block_values_.push_back(&block_lines_[at]->values[taken[at]++]);
    }
}

void RunRecord::cycle_ended(const CycleResult& cycle) {
    if (block_ == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < block_values_.size(); ++i) {
        // No value for this slot in this cycle, so neither the figures nor the failure counts may
        // change.
        if (!cycle.values[i]) {
            continue;
        }
        ValueFigures& figures = *block_values_[i];
        figures.add(*cycle.values[i]);
        if (figures.check && !cycle.held[i]) {
            ++figures.failed_cycles;
            if (!figures.first_failed_cycle) {
                figures.first_failed_cycle = cycle.cycle;
            }
        }
    }
    for (std::size_t i = 0; i < block_lines_.size(); ++i) {
        LineFigures& line = *block_lines_[i];
        ++line.cycles;
        line.seconds += cycle.line_seconds[i];
        if (block_->lines[i] == cycle.failed_line) {
            // The count is compared before it is raised, so only the first failure leaves its
            // cycle and message; later ones just add up.
            if (line.failed_cycles++ == 0) {
                line.first_failed_cycle = cycle.cycle;
                line.first_failure = cycle.outcome;
                line.first_error = cycle.error;
                line.first_error_code = cycle.error_code;
            }
            break;  // the lines after it did not run
        }
    }
}

void RunRecord::block_ended(const BlockResult& result) {
    if (block_ == nullptr) {
        return;
    }
    Step* repeat = step_at(block_->line);
    repeat->repeat->result = result;
    // Failed cycles turn into failed steps only if the block as a whole failed. If it ended
    // otherwise, a line with some failed cycles still ends as PASS, and its counts show them.
    const bool block_failed = result.outcome == Outcome::fail || result.outcome == Outcome::error;
    for (std::size_t i = 0; i < block_lines_.size(); ++i) {
        Step& step = *step_at(block_->lines[i]);
        const LineFigures& line = *block_lines_[i];
        // No cycle reached this line, so it has neither a start nor a duration.
        if (line.cycles == 0) {
            step.outcome = Outcome::skipped;
            continue;
        }
        // The line ran many times: it takes the start of the repeat, and as duration the sum of
        // its own time over the cycles.
        step.start = repeat->start;
        step.duration_s = line.seconds;
        if (block_failed && line.failed_cycles > 0) {
            step.outcome = line.first_failure;
            step.error = "第 " + std::to_string(*line.first_failed_cycle) + " 次：" + line.first_error.value_or("");
            step.error_code = line.first_error_code;
        } else {
            step.outcome = Outcome::pass;
        }
    }
    block_ = nullptr;
}

void RunRecord::end_running(Outcome how, const std::optional<std::string>& message,
                            const std::optional<std::string>& code) {
    if (!running_) {
        return;
    }
    Step& step = steps[*running_];
    step.outcome = how;
    step.duration_s = seconds_since(step_steady_start_);
    step.error = message;
    step.error_code = code;
    running_.reset();
}

void RunRecord::finish(Outcome how, int status, std::optional<std::string> message,
                       std::optional<std::string> code) {
    if (how == Outcome::aborted) {
        // An aborted run takes its code from the exit status; one passed in by the caller is
        // replaced.
        code = aborted_error_code(status);
    }
    // Must come before the moves below, since the step gets copies of the same message and code.
    end_running(how, message, code);
    for (Step& step : steps) {
        if (step.outcome == Outcome::aborted) {
            step.error_code = code;  // a step that saw the interruption before the run ended
        }
    }
    outcome = how;
    exit_status = status;
    error = std::move(message);
    error_code = how == Outcome::pass ? std::nullopt : std::move(code);
    end = std::chrono::system_clock::now();
    duration_s = seconds_since(steady_start);
}

RecordedFile recorded_file(const std::string& kind, const std::string& path, const std::string& given) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::u8path(path), error);
    // Made absolute and freed of "." and ".." by text alone, so "/a/b/../r.json" becomes
    // "/a/r.json" and links are not followed. If the absolute path cannot be found, the path stays
    // as it came.
    return {kind, error ? path : absolute.lexically_normal().u8string(), given};
}

void RunRecord::add_file(const std::string& kind, const std::string& path, const std::string& given) {
    RecordedFile added = recorded_file(kind, path, given);
    for (const RecordedFile& file : files) {
        // The same kind and path count as one file even if given differently; the first entry
        // stays.
        if (file.kind == added.kind && file.path == added.path) {
            return;
        }
    }
    files.push_back(std::move(added));
}
