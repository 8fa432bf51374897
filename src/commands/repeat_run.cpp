#include "commands/repeat_run.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cli/output.h"
#include "cli/output_hold.h"
#include "commands/cycle_progress.h"
#include "qxd7/device_errors.h"
#include "qxd7/sleep.h"
#include "qxd7/unit_fault.h"
#include "support/interrupted.h"
#include "verdict/error_code.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Inside a handler: the outcome of a cycle whose line threw this, or nothing
// for an error that is not the unit's and ends the block at once.
std::optional<Outcome> cycle_failure() {
    try {
        throw;
    } catch (const qxd7::UnitFault&) {
        return Outcome::fail;
    } catch (const qxd7::NoReply&) {
        return Outcome::error;
    } catch (const qxd7::BadReply&) {
        return Outcome::error;
    } catch (...) {
        return std::nullopt;
    }
}

// The values of one cycle, kept as its lines measure them.
class CycleValues : public StepObserver {
public:
    CycleValues(const BlockPlan& plan, CycleResult& cycle) : plan_(plan), cycle_(cycle) {
        for (std::size_t i = 0, slot = 0; i < plan.lines.size(); ++i) {
            const std::size_t first = slot;
            while (slot < plan.slots.size() && plan.slots[slot].line == plan.lines[i]) {
                ++slot;
            }
            line_slots_.emplace_back(first, slot);
        }
    }

    void line(std::size_t index) { line_ = index; }
    std::pair<std::size_t, std::size_t> slots_of(std::size_t index) const { return line_slots_[index]; }

    // What the line returned, moved into its slots.
    void keep(Measurements measured) {
        const auto [first, end] = line_slots_[line_];
        for (Measurement& value : measured) {
            for (std::size_t slot = first; slot < end; ++slot) {
                if (plan_.slots[slot].name == value.name) {
                    cycle_.values[slot] = std::move(value);
                    break;
                }
            }
        }
    }

    void step_started(int, const Command&) override {}
    // The figures of a line that failed part way.
    void step_measured(const Measurements& measured) override { keep(measured); }
    void step_checked(const Measurement&, const Expectation&, bool held) override {
        const std::size_t slot = line_slots_[line_].first;
        cycle_.values[slot] = cycle_.values[plan_.slots[slot].measured_slot];
        cycle_.held[slot] = held ? 1 : 0;
    }
    void step_ended(bool) override {}

private:
    const BlockPlan& plan_;
    CycleResult& cycle_;
    std::vector<std::pair<std::size_t, std::size_t>> line_slots_;  // per line: its slots first..end
    std::size_t line_ = 0;
};

// The block's observers, told together.
class BlockObservers {
public:
    void add(CycleObserver* observer) {
        if (observer != nullptr) {
            observers_.push_back(observer);
        }
    }
    void started(const BlockPlan& plan) {
        for (CycleObserver* observer : observers_) {
            observer->block_started(plan);
        }
    }
    void cycle_ended(const CycleResult& cycle) {
        for (CycleObserver* observer : observers_) {
            observer->cycle_ended(cycle);
        }
    }
    void ended(const BlockResult& result) {
        for (CycleObserver* observer : observers_) {
            observer->block_ended(result);
        }
    }

private:
    std::vector<CycleObserver*> observers_;
};

// One cycle of a block at a time: its lines in order, their output held, the
// cycle's values, outcome and error kept for its observers.
class Cycle {
public:
    Cycle(const RepeatBlock& block, const ScriptActions& actions) : block_(block), actions_(actions), values_(block.plan, result_) {
        result_.values.resize(block.plan.slots.size());
        result_.held.resize(block.plan.slots.size());
        result_.line_seconds.resize(block.plan.lines.size());
    }

    // Runs cycle number; false when a stop broke it off before its last line
    // was done. Throws the error of a line that is not a failing cycle's
    // (cycle_failure), what the line printed shown first.
    bool run(long number) {
        result_.cycle = number;
        result_.start = std::chrono::system_clock::now();
        result_.outcome = Outcome::pass;
        result_.failed_line = 0;
        result_.error.reset();
        result_.error_code.reset();
        for (std::size_t slot = 0; slot < result_.values.size(); ++slot) {
            result_.values[slot].reset();
            result_.held[slot] = 0;
        }
        error_ = nullptr;
        failing_output_.clear();
        // One clock reading per line: each line's end is the next one's start.
        const Clock::time_point start = Clock::now();
        Clock::time_point line_start = start;
        for (std::size_t index = 0; index < block_.lines.size(); ++index) {
            result_.line_seconds[index] = 0;
            if (actions_.interrupted()) {
                return false;
            }
            const bool passed = run_line(index);
            const Clock::time_point line_end = Clock::now();
            result_.line_seconds[index] = seconds_between(line_start, line_end);
            line_start = line_end;
            if (!passed) {
                break;
            }
            if (actions_.interrupted()) {
                return false;  // the line was broken off: the cycle is not complete
            }
        }
        result_.duration_s = seconds_between(start, line_start);
        return true;
    }

    const CycleResult& result() const { return result_; }
    // Of a failing cycle: the error of its failing line, and what that line printed.
    std::exception_ptr error() const { return error_; }
    const std::string& failing_output() const { return failing_output_; }
    // Whether run() threw a line's error, which names its line already.
    bool threw_line_error() const { return threw_; }

private:
    // Runs a line with its output held; false when it failed the cycle.
    bool run_line(std::size_t index) {
        const ScriptLine& line = block_.lines[index];
        if (!actions_.preview) {
            hold_.hold();
        }
        values_.line(index);
        try {
            std::cout << "[" << line.number << "] " << line.text << "\n";
            flush_output();
            if (line.command->name == "help") {
                actions_.print_usage();
            } else if (line.expectation) {
                const auto& checked = result_.values[block_.plan.slots[values_.slots_of(index).first].measured_slot];
                check_expectation(*line.expectation, checked ? &*checked : nullptr, actions_.preview, &values_);
            } else {
                values_.keep(actions_.execute(*line.command, &values_));
            }
        } catch (const std::exception&) {
            const std::optional<Outcome> failure = cycle_failure();
            error_ = line_error(line.number);
            hold_.resume();
            if (!failure) {
                std::cout << hold_.held();  // what the line printed before its error
                threw_ = true;
                std::rethrow_exception(error_);
            }
            failing_output_ = hold_.held();
            result_.outcome = *failure;
            result_.failed_line = line.number;
            try {
                std::rethrow_exception(error_);
            } catch (const std::exception& wrapped) {
                result_.error = wrapped.what();
                result_.error_code = error_code_of(wrapped);
            }
            return false;
        }
        hold_.resume();
        return true;
    }

    const RepeatBlock& block_;
    const ScriptActions& actions_;
    CycleResult result_;
    CycleValues values_;
    OutputHold hold_;
    std::exception_ptr error_;
    std::string failing_output_;
    bool threw_ = false;
};

// run_block's work; from_a_line is set before an error of a line of the
// block goes on, which names its line already.
void run_cycles(const ScriptLine& repeat, const ScriptActions& actions, std::map<std::string, Measurement>& last,
                bool& from_a_line) {
    const RepeatBlock& block = *repeat.block;
    const BlockPlan& plan = block.plan;
    const RepeatOptions& options = plan.options;
    std::cout << "[" << repeat.number << "] " << repeat.text << "\n";
    flush_output();

    std::unique_ptr<CycleObserver> recorders;
    if (actions.block_recorders) {
        recorders = actions.block_recorders(plan);  // before the first cycle sends anything
    }
    BlockObservers observers;
    observers.add(actions.cycle_observer);
    observers.add(recorders.get());
    observers.started(plan);

    Cycle cycle(block, actions);
    BlockResult tally;
    CycleProgress progress(options, actions.terminal && !actions.preview);
    // The duration of --for runs on the wait clock, as every wait of the program does.
    const Clock::time_point block_start = qxd7::wait_clock_now();
    const auto more = [&](long number) {
        return !(options.count && number > *options.count) && !(actions.preview && number > 1) &&
               !(options.for_s && number > 1 && seconds_between(block_start, qxd7::wait_clock_now()) >= *options.for_s);
    };
    // How the block ended, told to the screen and the observers. quietly:
    // an error ends the block, which is the one to report, and the screen
    // may be gone; the observers still write what they have.
    const auto end_block = [&](Outcome how, std::optional<std::string> error, bool quietly) {
        tally.outcome = how;
        tally.error = std::move(error);
        if (!quietly) {
            progress.finish(tally);
            observers.ended(tally);
            return;
        }
        try {
            progress.finish(tally);
        } catch (...) {
        }
        try {
            observers.ended(tally);
        } catch (...) {
        }
    };
    std::exception_ptr block_error;  // of the failing cycle one too many
    try {
        for (long number = 1; more(number); ++number) {
            if (!cycle.run(number)) {
                tally.stopped_in_cycle = number;
                break;
            }
            const CycleResult& result = cycle.result();
            ++tally.cycles;
            if (result.outcome == Outcome::pass) {
                ++tally.passed;
            } else if (tally.failed++ == 0) {
                tally.first_failed_cycle = number;
            }
            observers.cycle_ended(result);
            progress.cycle_ended(result, tally, cycle.failing_output());
            if (result.outcome != Outcome::pass && tally.failed > options.max_failures) {
                block_error = cycle.error();
                break;
            }
        }
    } catch (const qxd7::Interrupted&) {
        tally.stopped_in_cycle = cycle.result().cycle;
        end_block(Outcome::aborted, std::nullopt, true);
        throw;
    } catch (const std::exception& error) {
        from_a_line = cycle.threw_line_error();
        end_block(Outcome::error, error.what(), true);
        throw;
    }
    end_block(block_error ? cycle.result().outcome : tally.stopped_in_cycle ? Outcome::aborted : Outcome::pass,
              block_error ? cycle.result().error : std::nullopt, false);
    if (block_error) {
        from_a_line = true;
        std::rethrow_exception(block_error);
    }
    // An expect after the block checks its last cycle's values.
    for (std::size_t slot = 0; slot < plan.slots.size(); ++slot) {
        const CycleValueSlot& value = plan.slots[slot];
        if (value.check) {
            continue;
        }
        if (cycle.result().values[slot]) {
            last[value.name] = *cycle.result().values[slot];
        } else {
            last.erase(value.name);
        }
    }
}

}  // namespace

void run_block(const ScriptLine& repeat, const ScriptActions& actions, std::map<std::string, Measurement>& last) {
    bool from_a_line = false;
    try {
        run_cycles(repeat, actions, last, from_a_line);
    } catch (const std::exception&) {
        if (from_a_line) {
            throw;
        }
        // The block's own: its recordings, its lines on the console.
        std::rethrow_exception(line_error(repeat.number));
    }
}
