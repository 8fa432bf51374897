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

    void step_started(int, const Command&) override {}
    void step_measured(const Measurements& measured) override {
        const auto [first, end] = line_slots_[line_];
        for (const Measurement& value : measured) {
            for (std::size_t slot = first; slot < end; ++slot) {
                if (plan_.slots[slot].name == value.name) {
                    cycle_.values[slot] = value;
                    break;
                }
            }
        }
    }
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

    CycleResult cycle;
    cycle.values.resize(plan.slots.size());
    cycle.held.resize(plan.slots.size());
    cycle.line_seconds.resize(plan.lines.size());
    CycleValues values(plan, cycle);
    BlockResult tally;
    CycleProgress progress(options, actions.terminal && !actions.preview);
    OutputHold hold;
    // The duration of --for runs on the wait clock, as every wait of the program does.
    const Clock::time_point block_start = qxd7::wait_clock_now();
    std::exception_ptr block_error;  // of the failing cycle that ended the block

    // How the block ended, told to the screen and the observers; then the
    // error that ended it goes on.
    const auto end_block = [&](Outcome how, std::optional<std::string> error) {
        hold.resume();
        tally.outcome = how;
        tally.error = std::move(error);
        progress.finish(tally);
        observers.ended(tally);
    };
    try {
        for (long number = 1;; ++number) {
            if ((options.count && number > *options.count) || (actions.preview && number > 1) ||
                (options.for_s && number > 1 && seconds_between(block_start, qxd7::wait_clock_now()) >= *options.for_s)) {
                break;
            }
            cycle.cycle = number;
            cycle.start = std::chrono::system_clock::now();
            cycle.outcome = Outcome::pass;
            cycle.failed_line = 0;
            cycle.error.reset();
            cycle.error_code.reset();
            for (std::size_t i = 0; i < cycle.values.size(); ++i) {
                cycle.values[i].reset();
                cycle.held[i] = 0;
            }
            const Clock::time_point cycle_start = Clock::now();
            bool stopped = false;
            std::string failing_output;
            for (std::size_t index = 0; index < block.lines.size(); ++index) {
                const ScriptLine& line = block.lines[index];
                cycle.line_seconds[index] = 0;
                if (actions.interrupted()) {
                    stopped = true;
                    break;
                }
                if (!actions.preview) {
                    hold.hold();
                }
                values.line(index);
                const Clock::time_point line_start = Clock::now();
                try {
                    std::cout << "[" << line.number << "] " << line.text << "\n";
                    flush_output();
                    if (line.command->name == "help") {
                        actions.print_usage();
                    } else if (line.expectation) {
                        const auto& checked = cycle.values[plan.slots[values.slots_of(index).first].measured_slot];
                        check_expectation(*line.expectation, checked ? &*checked : nullptr, actions.preview, &values);
                    } else {
                        values.step_measured(actions.execute(*line.command, &values));
                    }
                } catch (const std::exception&) {
                    const std::optional<Outcome> failure = cycle_failure();
                    std::exception_ptr error = line_error(line.number);
                    hold.resume();
                    if (!failure) {
                        std::cout << hold.held();  // what the line printed before its error
                        from_a_line = true;
                        std::rethrow_exception(error);
                    }
                    failing_output = hold.held();
                    cycle.outcome = *failure;
                    cycle.failed_line = line.number;
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& wrapped) {
                        cycle.error = wrapped.what();
                        cycle.error_code = error_code_of(wrapped);
                    }
                    if (tally.failed + 1 > options.max_failures) {
                        block_error = error;
                    }
                }
                hold.resume();
                cycle.line_seconds[index] = seconds_between(line_start, Clock::now());
                if (cycle.failed_line != 0) {
                    break;
                }
                if (actions.interrupted()) {
                    stopped = true;  // the line was broken off: the cycle is not complete
                    break;
                }
            }
            if (stopped) {
                tally.stopped_in_cycle = number;
                break;
            }
            cycle.duration_s = seconds_between(cycle_start, Clock::now());
            ++tally.cycles;
            if (cycle.outcome == Outcome::pass) {
                ++tally.passed;
            } else if (tally.failed++ == 0) {
                tally.first_failed_cycle = number;
            }
            observers.cycle_ended(cycle);
            progress.cycle_ended(cycle, tally, failing_output);
            if (block_error) {
                break;
            }
        }
    } catch (const qxd7::Interrupted&) {
        tally.stopped_in_cycle = cycle.cycle;
        try {
            end_block(Outcome::aborted, std::nullopt);
        } catch (...) {
        }
        throw;
    } catch (const std::exception& error) {
        try {
            end_block(Outcome::error, error.what());
        } catch (...) {
        }
        throw;
    }
    end_block(block_error ? cycle.outcome : tally.stopped_in_cycle ? Outcome::aborted : Outcome::pass,
              block_error ? cycle.error : std::nullopt);
    if (block_error) {
        from_a_line = true;
        std::rethrow_exception(block_error);
    }
    // An expect after the block checks its last cycle's values.
    for (std::size_t slot = 0; slot < plan.slots.size(); ++slot) {
        if (plan.slots[slot].check) {
            continue;
        }
        if (cycle.values[slot]) {
            last[plan.slots[slot].name] = *cycle.values[slot];
        } else {
            last.erase(plan.slots[slot].name);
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
