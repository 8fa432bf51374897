// The station loop's rules, apart from any bus: when a unit arrived or was
// removed, and the shift's counts.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "station/presence.h"
#include "station/shift_tally.h"
#include "station/unit_loop.h"

namespace {

using Event = Presence::Event;

// One poll of a scripted sequence: '.' unanswered, 'a' answered without an
// SN, 'T' the unit that arrived is tested (as sn), 'S' answered with sn.
struct Poll {
    // Not explicit, and sn has a default, so the tables below can write a poll as {'.'} or {'T',
    // "A"}.
    Poll(char what_, std::optional<std::string> sn_ = std::nullopt) : what(what_), sn(std::move(sn_)) {}
    char what;
    std::optional<std::string> sn;
};

// Plays the polls into one Presence and collects what each bus poll reports. A 'T' adds nothing to
// the result, so the list is shorter than the script by the number of 'T' entries: the six polls
// of "a unit that stays is one unit" give five events.
std::vector<Event> events_of(int gone_after, const std::vector<Poll>& polls) {
    Presence presence(gone_after);
    std::vector<Event> events;
    for (const Poll& poll : polls) {
        if (poll.what == 'T') {
            // Tells Presence which SN the present unit was tested under. Later answers are
            // compared with it, so its place in the script matters: after 'T' with A, an answer
            // from B counts as an arrival.
            presence.tested(poll.sn);
            continue;
        }
        // An 'a' poll carries no SN, so answered() gets nullopt for it, as when the bus was asked
        // without reading the SN.
        events.push_back(poll.what == '.' ? presence.unanswered() : presence.answered(poll.sn));
    }
    return events;
}

TEST(Presence, ArrivalRemovalAndSwap) {
    const auto none = Event::none;
    const auto arrived = Event::arrived;
    const auto removed = Event::removed;
    struct Case {
        const char* name;
        int gone_after;
        std::vector<Poll> polls;
        std::vector<Event> events;
    };
    // In the case with three misses, the answer after two misses starts the count again. Without
    // that reset, the next single miss would be the third and report the removal two polls early.
    // The miss after the removal gives none, so a removal is reported once. A swap gives a second
    // arrived with no removed before it.
    const std::vector<Case> cases = {
        {"an empty bus never arrives", 3, {{'.'}, {'.'}, {'.'}}, {none, none, none}},
        {"the first answer is a unit", 3, {{'.'}, {'a'}}, {none, arrived}},
        {"a unit that stays is one unit", 3,
         {{'a'}, {'T', "A"}, {'S', "A"}, {'S', "A"}, {'.'}, {'S', "A"}},
         {arrived, none, none, none, none}},
        {"gone after three misses in a row, not after two", 3,
         {{'a'}, {'T', "A"}, {'.'}, {'.'}, {'S', "A"}, {'.'}, {'.'}, {'.'}, {'.'}},
         {arrived, none, none, none, none, none, removed, none}},
        {"re-plugged after removal arrives again", 1,
         {{'a'}, {'T', "A"}, {'.'}, {'S', "A"}},
         {arrived, removed, arrived}},
        {"a different SN without a gap is a new unit", 3,
         {{'a'}, {'T', "A"}, {'S', "B"}, {'T', "B"}, {'S', "B"}},
         {arrived, arrived, none}},
        {"a unit whose SN was not read is not swapped by its own answers", 3,
         {{'a'}, {'T', std::nullopt}, {'S', "A"}},
         {arrived, arrived}},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since the comparison below is the same line for
        // every case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(events_of(c.gone_after, c.polls), c.events);
    }
}

TEST(ShiftTally, CountsAndFirstPassYieldBySn) {
    ShiftTally tally;
    // With nothing tested there is no yield at all, which is different from a yield of 0.
    EXPECT_EQ(tally.first_pass_yield(), std::nullopt);
    EXPECT_EQ(tally.next_attempt(std::string("A")), 1);
    tally.add(std::string("A"), Outcome::fail);
    // Asking for the attempt number does not use it up: it moved from 1 to 2 because of the add()
    // between the two calls.
    EXPECT_EQ(tally.next_attempt(std::string("A")), 2);
    tally.add(std::string("A"), Outcome::pass);  // a retest is no first pass
    tally.add(std::string("B"), Outcome::pass);
    tally.add(std::string("C"), Outcome::error);
    tally.add(std::nullopt, Outcome::aborted);  // in the totals only
    // A unit without an SN cannot be recognised again, so its attempt stays 1 even after such a
    // unit has been added.
    EXPECT_EQ(tally.next_attempt(std::nullopt), 1);
    // Counts the add() calls, not the different SNs: A twice, B, C and the unit without an SN.
    EXPECT_EQ(tally.tested(), 5);
    EXPECT_EQ(tally.passed(), 2);
    EXPECT_EQ(tally.failed(), 1);
    EXPECT_EQ(tally.errors(), 1);
    EXPECT_EQ(tally.aborted(), 1);
    ASSERT_TRUE(tally.first_pass_yield());
    // Three SNs count, each by its first attempt: A failed, B passed, C ended in an error, so 1 of
    // 3. A's later pass shows in passed() but not here, and the aborted unit without an SN does
    // not enlarge the divisor.
    EXPECT_DOUBLE_EQ(*tally.first_pass_yield(), 100.0 / 3);
}

// A bus and an operator scripted poll by poll: each poll takes the next
// answer ("" none, else the SN it carries; "stop" asks the session to end);
// each unit tested takes the next outcome. The view and the driver log what
// the loop did, in order.
class ScriptedStation : public UnitLoopDriver, public UnitLoopView {
public:
    std::deque<std::string> answers;
    std::deque<UnitResult> results;
    std::deque<Confirmation> confirmations;
    std::string current_sn;
    std::vector<std::string> log;

    // The outer optional says whether anything answered, the inner one whether the answer carries
    // an SN. An answer with read_sn false is therefore a filled outer optional around an empty
    // inner one, not nullopt.
    std::optional<std::optional<std::string>> poll(bool read_sn) override {
        // A script that has run out acts as "stop", so a loop that polls more often than expected
        // ends and fails its checks instead of polling forever.
        const std::string answer = answers.empty() ? "stop" : answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        if (answer.empty() || answer == "stop") {
            stop_ = answer == "stop";
            return std::nullopt;
        }
        // Kept even when read_sn is false, because identify() reports this SN for the unit that
        // answered last.
        current_sn = answer;
        return read_sn ? std::optional<std::string>(answer) : std::optional<std::string>();
    }
    bool stop_requested() override { return stop_; }
    UnitIdentity identify() override { return {current_sn, std::string("V1")}; }
    Confirmation confirm(const UnitIdentity& unit, std::string& mismatch) override {
        // Takes one entry for each unit confirmed. front() on an empty deque is undefined, so a
        // test that turns confirmation on has to script an entry for each unit that gets this far.
        const Confirmation answer = confirmations.front();
        confirmations.pop_front();
        // Filled in whatever the answer is. The log line in test() shows whether the loop handed
        // it on.
        mismatch = "扫描的 SN 与驱动器不一致：扫描 X，驱动器 " + *unit.sn;
        return answer;
    }
    UnitResult test(const UnitIdentity& unit, int attempt, const std::optional<std::string>& mismatch) override {
        // Logged before the outcome is taken, so a test that then throws still leaves its line.
        log.push_back("test " + *unit.sn + " #" + std::to_string(attempt) + (mismatch ? " mismatch" : ""));
        // Running out of results stands for a failure of the station itself, as opposed to a unit
        // that fails its test.
        if (results.empty()) {
            throw std::runtime_error("station");
        }
        UnitResult result = results.front();
        results.pop_front();
        // The scripted results have no identity of their own, so the unit under test is put in
        // here.
        result.unit = unit;
        return result;
    }

    void waiting(const ShiftTally&) override {
        // Repeated calls in a row leave one entry, so the expected logs do not depend on how many
        // empty polls a wait takes.
        if (log.empty() || log.back() != "waiting") {
            log.push_back("waiting");
        }
    }
    void detected() override { log.push_back("detected"); }
    void verdict(const UnitResult& result, const ShiftTally& tally) override {
        // The outcome appears as its number: in the logs below 0 is a pass, 1 a fail and 2 an
        // error. The count already includes this unit, as in "1 of 1" for the first, so the tally
        // has to be updated before the view is told.
        log.push_back("verdict " + std::to_string(static_cast<int>(result.outcome)) + " of " +
                      std::to_string(tally.tested()));
    }
    void removed() override { log.push_back("removed"); }
    void summary(const ShiftTally& tally) override { log.push_back("summary " + std::to_string(tally.tested())); }

private:
    bool stop_ = false;
};

UnitResult outcome(Outcome how, int exit_status = 0) {
    UnitResult result;
    result.outcome = how;
    result.exit_status = exit_status;
    return result;
}

TEST(UnitLoop, UnitAfterUnitUntilAStopWhileWaiting) {
    ScriptedStation station;
    // A waits two empty polls, is tested, stays, leaves after three misses;
    // A again; then B takes its place without a gap; then the stop.
    station.answers = {"", "", "A", "A", "A", "", "", "", "", "A", "A", "B", "B", "", "", "", "stop"};
    // One outcome for each unit tested, in order: A fails, A passes on its retest, B passes.
    station.results = {outcome(Outcome::fail), outcome(Outcome::pass), outcome(Outcome::pass)};
    ShiftTally tally;
    EXPECT_EQ(run_unit_loop(station, station, {3, std::nullopt, false}, tally), 0);
    // The swap shows as "detected" for B straight after A's second verdict, with no "removed" or
    // "waiting" between.
    const std::vector<std::string> expected = {
        "waiting", "detected", "test A #1", "verdict 1 of 1", "removed",
        "waiting", "detected", "test A #2", "verdict 0 of 2",
        "detected", "test B #1", "verdict 0 of 3", "removed", "waiting", "summary 3"};
    EXPECT_EQ(station.log, expected);
    // A's first attempt failed and B's passed, so 1 of 2 SNs; the retest of A does not raise it.
    EXPECT_DOUBLE_EQ(*tally.first_pass_yield(), 50.0);
}

TEST(UnitLoop, EndingsOfASession) {
    {
        SCOPED_TRACE("--count ends after the verdict, without waiting for the removal");
        ScriptedStation station;
        station.answers = {"A", "A", "A"};
        station.results = {outcome(Outcome::pass)};
        ShiftTally tally;
        EXPECT_EQ(run_unit_loop(station, station, {3, 1, false}, tally), 0);
        EXPECT_EQ(station.log.back(), "summary 1");
        // One answer was taken for the arrival and two are left, so the bus was not polled again
        // after the verdict.
        EXPECT_EQ(station.answers.size(), 2u);
    }
    {
        SCOPED_TRACE("a stop during a unit: its status, after the summary");
        ScriptedStation station;
        station.answers = {"A"};
        station.results = {outcome(Outcome::aborted, 143)};
        ShiftTally tally;
        // The loop returns the exit status of the aborted result instead of the 0 of a normal end.
        EXPECT_EQ(run_unit_loop(station, station, {3, std::nullopt, false}, tally), 143);
        EXPECT_EQ(station.log.back(), "summary 1");
        EXPECT_EQ(tally.aborted(), 1);
    }
    {
        SCOPED_TRACE("a failure of the station: counted as an error, rethrown after the summary");
        ScriptedStation station;
        // No results are scripted, so test() throws as soon as A is tested.
        station.answers = {"A"};
        ShiftTally tally;
        EXPECT_THROW(run_unit_loop(station, station, {3, std::nullopt, false}, tally), std::runtime_error);
        EXPECT_EQ(station.log.back(), "summary 1");
        EXPECT_EQ(tally.errors(), 1);
    }
    {
        SCOPED_TRACE("confirmation: a mismatch is tested as such, q ends the session");
        ScriptedStation station;
        station.answers = {"A", "", "B"};
        station.confirmations = {Confirmation::mismatch, Confirmation::quit};
        station.results = {outcome(Outcome::error)};
        ShiftTally tally;
        // With one miss enough for a removal, the single empty answer lets A go before B arrives.
        // Quitting at B's confirmation means B is detected but not tested, so the summary stays at
        // 1 and the status is 0.
        EXPECT_EQ(run_unit_loop(station, station, {1, std::nullopt, true}, tally), 0);
        const std::vector<std::string> expected = {"waiting", "detected", "test A #1 mismatch", "verdict 2 of 1",
                                                   "removed", "waiting", "detected", "summary 1"};
        EXPECT_EQ(station.log, expected);
    }
}

}  // namespace
