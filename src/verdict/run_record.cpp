#include "verdict/run_record.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "support/uuid.h"
#include "verdict/error_code.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

const char* outcome_name(Outcome outcome) {
    switch (outcome) {
    case Outcome::pass:
        return "PASS";
    case Outcome::fail:
        return "FAIL";
    case Outcome::error:
        return "ERROR";
    case Outcome::aborted:
        return "ABORTED";
    default:
        return "SKIPPED";
    }
}

RecordedValue::RecordedValue(const Measurement& measured, std::optional<Expectation> check, bool held)
    : held_(held) {
    const std::optional<std::size_t> index = measured_name_index(measured.name);
    const double* number = std::get_if<double>(&measured.value);
    const bool remade = index && number && indexed_measurement(*index, *number).text == measured.text;
    if (remade) {
        number_ = *number;
        name_index_ = static_cast<unsigned char>(*index);
    }
    if (!remade || check) {
        auto rest = std::make_shared<Rest>();
        if (!remade) {
            rest->measured = measured;
        }
        rest->check = std::move(check);
        rest_ = std::move(rest);
    }
}

Measurement RecordedValue::measured() const {
    return rest_ && rest_->measured ? *rest_->measured : indexed_measurement(name_index_, number_);
}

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
        Step step;
        step.line = line.number;
        step.command = line.text;
        steps.push_back(step);
    }
}

void RunRecord::plan_command(const std::string& text) {
    plan({{1, text}});
}

void RunRecord::refuse_line(int line, const std::string& message) {
    for (Step& step : steps) {
        if (step.line == line) {
            step.outcome = Outcome::error;
            step.error = message;
            step.error_code = "script_refused";
        }
    }
}

void RunRecord::step_started(std::size_t index, const Command&) {
    if (index >= steps.size()) {
        return;  // a record that is not written keeps no steps
    }
    running_ = index;
    Step& step = steps[index];
    step.start = std::chrono::system_clock::now();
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

void RunRecord::step_ended(bool interrupted) {
    end_running(interrupted ? Outcome::aborted : Outcome::pass, std::nullopt, std::nullopt);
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
        code = aborted_error_code(status);
    }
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
    return {kind, error ? path : absolute.lexically_normal().u8string(), given};
}

void RunRecord::add_file(const std::string& kind, const std::string& path, const std::string& given) {
    RecordedFile added = recorded_file(kind, path, given);
    for (const RecordedFile& file : files) {
        if (file.kind == added.kind && file.path == added.path) {
            return;
        }
    }
    files.push_back(std::move(added));
}
