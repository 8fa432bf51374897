// The station loop's rules, apart from any bus: when a unit arrived or was
// removed, and the shift's counts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "station/presence.h"
#include "station/shift_tally.h"

namespace {

using Event = Presence::Event;

// One poll of a scripted sequence: '.' unanswered, 'a' answered without an
// SN, 'T' the unit that arrived is tested (as sn), 'S' answered with sn.
struct Poll {
    Poll(char what_, std::optional<std::string> sn_ = std::nullopt) : what(what_), sn(std::move(sn_)) {}
    char what;
    std::optional<std::string> sn;
};

std::vector<Event> events_of(int gone_after, const std::vector<Poll>& polls) {
    Presence presence(gone_after);
    std::vector<Event> events;
    for (const Poll& poll : polls) {
        if (poll.what == 'T') {
            presence.tested(poll.sn);
            continue;
        }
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
        SCOPED_TRACE(c.name);
        EXPECT_EQ(events_of(c.gone_after, c.polls), c.events);
    }
}

TEST(ShiftTally, CountsAndFirstPassYieldBySn) {
    ShiftTally tally;
    EXPECT_EQ(tally.first_pass_yield(), std::nullopt);
    EXPECT_EQ(tally.next_attempt(std::string("A")), 1);
    tally.add(std::string("A"), UnitOutcome::fail);
    EXPECT_EQ(tally.next_attempt(std::string("A")), 2);
    tally.add(std::string("A"), UnitOutcome::pass);  // a retest is no first pass
    tally.add(std::string("B"), UnitOutcome::pass);
    tally.add(std::string("C"), UnitOutcome::error);
    tally.add(std::nullopt, UnitOutcome::aborted);  // in the totals only
    EXPECT_EQ(tally.next_attempt(std::nullopt), 1);
    EXPECT_EQ(tally.tested(), 5);
    EXPECT_EQ(tally.passed(), 2);
    EXPECT_EQ(tally.failed(), 1);
    EXPECT_EQ(tally.errors(), 1);
    EXPECT_EQ(tally.aborted(), 1);
    ASSERT_TRUE(tally.first_pass_yield());
    EXPECT_DOUBLE_EQ(*tally.first_pass_yield(), 100.0 / 3);
}

}  // namespace
