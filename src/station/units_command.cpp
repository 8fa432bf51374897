/*
 * Runs a station session: checks the options, prepares the script once, opens the bus and hands a
 * driver, a screen and a tally to run_unit_loop. The driver implements the loop's steps on the
 * real bus, with a servo of its own for polling and another for a unit's reads and script. Each
 * test starts from a copy of the prepared record and ends as a session line, if a session file was
 * asked for. Failures of a unit are printed and the loop goes on; failures of the station end the
 * session, after its closing line is written.
 */
#include "station/units_command.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "commands/command_context.h"
#include "commands/read_command.h"
#include "qxd7/device_errors.h"
#include "qxd7/servo.h"
#include "qxd7/poll_schedule.h"
#include "run/execute.h"
#include "run/run_plan.h"
#include "run/transport_choice.h"
#include "station/session_log.h"
#include "station/station_screen.h"
#include "station/unit_loop.h"
#include "station/unit_trace.h"
#include "support/record_path.h"
#include "support/uuid.h"
#include "verdict/expect.h"
#include "verdict/result_files.h"

namespace {

// A failure that no missing drive explains: the adapter or interface, or a file.
bool fails_the_station(const std::string& error_code) {
    return error_code == "transport" || error_code == "file";
}

class StationDriver : public UnitLoopDriver {
public:
    // Connection, plan, prepared record and bus are kept by reference and must outlive the driver;
    // session may be null when no session file was asked for. The poller's timeout is capped at
    // the poll period, so that one silent request does not outlast it: a timeout of 500 ms with a
    // period of 200 ms gives 200.
    StationDriver(const UnitsOptions& options, const Connection& connection, const RunPlan& plan,
                  const RunRecord& prepared, OpenedBus& bus, SessionLog* session)
        : connection_(connection),
          plan_(plan),
          prepared_(prepared),
          bus_(bus),
          session_(session),
          poller_(bus.bus(), connection.id,
                  std::min(connection.timeout_ms, static_cast<int>(qxd7::interval_ms(options.poll_s).count()))),
          schedule_(qxd7::interval_ms(options.poll_s)),
          suite_(suite_name({"run", options.script_path})) {
        poller_.abandoned = termination_requested;
    }

    // The outer optional says whether a unit answered, the inner one which SN it gave; without
    // read_sn the inner one stays empty. A unit that answers the status request but not the one
    // for its SN counts as unanswered, because the handlers reset the outer optional.
    std::optional<std::optional<std::string>> poll(bool read_sn) override {
        std::optional<std::optional<std::string>> answer;
        try {
            poller_.read_status();  // pending frames, stale replies and bus reports read away first
            answer.emplace();
            if (read_sn) {
                *answer = poller_.serial_number(interrupt_requested);
            }
        } catch (const qxd7::NoReply&) {
            answer.reset();
        } catch (const qxd7::Unacknowledged&) {
            answer.reset();  // alone on the bus: no unit
        } catch (const qxd7::Interrupted&) {
            // Treated as no answer; the loop asks stop_requested() before its next poll and ends
            // the session there.
            answer.reset();
        }
        // One request at a time, one a period: a queue nobody empties is never fed.
        schedule_.wait_until_next(interrupt_requested);
        return answer;
    }

    bool stop_requested() override { return interrupt_requested(); }

    UnitIdentity identify() override {
        // Made before the first read, because unit_servo() chooses the traced servo as soon as
        // unit_trace_ is set; later, the reads below would be missing from the trace.
        if (qxd7::has_placeholder(connection_.trace_path.value_or(""))) {
            unit_trace_ = std::make_unique<UnitTrace>(bus_, connection_);
        }
        const CommandContext context{unit_servo(), false, interrupt_requested, {}};
        UnitIdentity unit;
        // What does not answer here is read again by the unit's run, which
        // records and reports it.
        try {
            // The SN is stored before the version is asked for, so a unit that fails on the
            // version keeps its SN. If the SN fails, the version is not tried and both stay empty.
            unit.sn = read_unit(context, "sn");
            unit.version = read_unit(context, "version");
        } catch (const qxd7::Interrupted&) {
        } catch (const qxd7::NoReply&) {
        } catch (const qxd7::BadReply&) {
        }
        return unit;
    }

    Confirmation confirm(const UnitIdentity& unit, std::string& mismatch) override {
        const std::string sn = unit.sn.value_or("");
        std::cout << "SN：" << sn << "，按回车开始测试，或扫描驱动器上的条码（q 结束）：";
        flush_output();
        std::string line;
        // End of input means nobody can confirm any more, so it ends the session like q instead of
        // asking again for each unit.
        if (!std::getline(std::cin, line)) {
            std::cout << "\n";
            return Confirmation::quit;
        }
        // Strips what a scanner or a CRLF line end may leave behind, so that "A12\r" matches the
        // SN "A12". Leading blanks stay and make the comparison fail.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (line == "q") {
            return Confirmation::quit;
        }
        if (line.empty() || line == sn) {
            return Confirmation::start;
        }
        mismatch = "扫描的 SN 与驱动器不一致：扫描 " + line + "，驱动器 " + sn;
        return Confirmation::mismatch;
    }

    UnitResult test(const UnitIdentity& unit, int attempt, const std::optional<std::string>& mismatch) override {
        // A fresh copy for each unit, so nothing recorded for the previous one carries over; only
        // the id, the times and the identity are set here.
        RunRecord record = prepared_;
        record.run_id = qxd7::random_uuid_v4();
        record.start = std::chrono::system_clock::now();
        record.steady_start = std::chrono::steady_clock::now();
        record.unit_sn = unit.sn;
        record.unit_version = unit.version;
        ResultFiles files(connection_.result_path, connection_.junit_path);
        int status = 1;
        std::exception_ptr failure;
        try {
            status = run_and_record(record, &files, suite_, [&] {
                // Local to the lambda, so the trace is finished as the lambda is left, by return
                // or by exception, before control is back in run_and_record.
                const UnitTraceEnd trace_end(unit_trace_, record);
                // Thrown inside the recorded run, so that a mismatch ends up in the unit's record
                // like other failures, while the script is not started.
                if (mismatch) {
                    throw LabelMismatch(*mismatch);
                }
                return run_planned(plan_, unit_servo(), connection_, record);
            });
        } catch (const qxd7::Interrupted&) {
            // run_unit_loop compares this status with the signal statuses to decide whether the
            // whole session stops.
            status = record.exit_status;
        } catch (const std::exception& error) {
            // A station failure is held back until the unit's session line is written. Another
            // error is printed here and status stays 1, so the loop shows the verdict and goes on
            // to the next unit.
            if (record.error_code && fails_the_station(*record.error_code)) {
                failure = std::current_exception();  // the entry prints it, after the summary
            } else {
                std::cerr << "错误：" << error.what() << "\n";
            }
        }
        UnitResult result;
        result.unit = {record.unit_sn, record.unit_version};
        result.outcome = record.outcome;
        result.duration_s = record.duration_s;
        result.failure = record.error;
        result.exit_status = status;
        if (session_) {
            std::vector<std::string> written;
            if (files.result_written()) {
                written.push_back(*files.result_written());
            }
            for (const RecordedFile& file : record.files) {
                written.push_back(file.path);
            }
            session_->unit(record, attempt, written);
        }
        // Thrown only now, so that the session file has the unit's line before the closing one.
        // The result built above is dropped, and run_unit_loop counts the unit as an error itself.
        if (failure) {
            std::rethrow_exception(failure);
        }
        return result;
    }

private:
    // UnitTraceEnd empties unit_trace_ after a run, and from then on this returns the session's
    // servo again.
    qxd7::Servo& unit_servo() { return unit_trace_ ? unit_trace_->servo : bus_.servo(); }

    const Connection& connection_;
    const RunPlan& plan_;
    const RunRecord& prepared_;
    OpenedBus& bus_;
    SessionLog* session_;
    qxd7::Servo poller_;
    qxd7::PollSchedule schedule_;  // the starts of the polls, one a period
    std::string suite_;
    std::unique_ptr<UnitTrace> unit_trace_;  // with a trace path that names each unit's trace
};

// A fixed path would give each unit the same file name. An option that was not given passes.
void require_placeholder(const std::optional<std::string>& path, const char* option) {
    if (path && !qxd7::has_placeholder(*path)) {
        throw std::invalid_argument(std::string("逐台测试时 ") + option + " 的路径必须含有 {sn} 或 {utc}");
    }
}

}  // namespace

// Options and script are checked before the session file and the bus are opened, so a refused
// start leaves no session line behind. The driver is declared after what it refers to and is
// therefore destroyed before it.
int run_units(const UnitsOptions& options, const Connection& connection) {
    if (connection.dry_run) {
        throw std::invalid_argument("逐台测试不能试运行：试运行中没有驱动器应答");
    }
    require_placeholder(connection.result_path, "--result");
    require_placeholder(connection.junit_path, "--junit");
    RunRecord prepared = record_of_run(connection);
    const RunPlan plan = prepare_run({"run", options.script_path}, connection, prepared);
    if (plan.refusal) {
        std::rethrow_exception(plan.refusal);
    }
    std::unique_ptr<SessionLog> session;
    if (options.session_path) {
        session = std::make_unique<SessionLog>(
            *options.session_path,
            SessionStart{std::chrono::system_clock::now(), prepared.station, connection.operator_name, connection.part,
                         connection.lot, options.script_path, prepared.script_sha256});
    }
    // A trace path without placeholders is one trace of the whole session,
    // around the bus; one with them a trace per unit (UnitTrace).
    Connection bus_connection = connection;
    // Only the copy loses its path. The driver gets the original connection, because identify()
    // looks for the placeholder there and opens the unit's trace from it.
    if (qxd7::has_placeholder(connection.trace_path.value_or(""))) {
        bus_connection.trace_path.reset();
    }
    // The bus gets this copy instead of prepared, which is the template for the units' records and
    // should not take on entries of the session.
    RunRecord session_record = prepared;  // lists the session's trace
    OpenedBus bus(bus_connection, session_record);
    StationScreen screen(console::output_takes_sequences(), std::getenv("NO_COLOR") == nullptr);
    StationDriver driver(options, connection, plan, prepared, bus, session.get());
    ShiftTally tally;
    const auto end_session = [&] {
        if (session) {
            session->end(std::chrono::system_clock::now(), tally);
        }
    };
    int status = 0;
    try {
        status = run_unit_loop(driver, screen, {options.gone_after, options.count, options.confirm}, tally);
    } catch (...) {
        // run_unit_loop has already counted the failed unit when test() threw, so the closing line
        // includes it; the exception then goes on to the caller.
        end_session();  // the shift's counts so far, also after a failure of the station
        throw;
    }
    end_session();
    return status;
}
