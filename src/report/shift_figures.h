#pragma once

// The figures of a set of records, gathered one record at a time: what the
// console lines, the CSV and the page are written from.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "report/record_digest.h"
#include "report/yields.h"

namespace report {

// Which records count: start_utc in since..until (since included, until
// not), of the station and the part when given.
struct Selection {
    std::optional<std::int64_t> since;
    std::optional<std::int64_t> until;
    std::optional<std::string> station;
    std::optional<std::string> part;
};

// A reason a record did not pass: its failed step and the step's error code
// (empty when the record holds none). Line 0: the run failed outside any step.
struct Reason {
    int line = 0;
    std::string command;
    std::string error_code;
    bool operator<(const Reason& other) const;
};

// The values of one group are never mixed with another's: one script version,
// one line, one name and unit, one pair of limits.
struct GroupKey {
    std::string script_sha256;
    int line = 0;
    std::string name;
    std::string unit;
    std::optional<double> low;
    std::optional<double> high;
    bool operator<(const GroupKey& other) const;
};

struct Group {
    std::vector<std::pair<std::int64_t, double>> values;  // (start_ms, value), in reading order
    std::size_t failures = 0;
    int decimals = 0;  // the most decimals a value needs, up to 6
};

// The group's values alone, in reading order.
std::vector<double> values_of(const Group& group);

class ShiftFigures {
public:
    explicit ShiftFigures(Selection selection);

    void add(const RecordDigest& record);

    std::size_t records() const { return records_; }
    const OutcomeCounts& outcomes() const { return outcomes_; }
    const std::set<std::string>& stations() const { return stations_; }
    std::int64_t first_ms() const { return first_ms_; }
    std::int64_t last_ms() const { return last_ms_; }
    std::size_t without_sn() const { return without_sn_; }
    const std::map<Reason, std::size_t>& reasons() const { return reasons_; }
    const std::map<GroupKey, Group>& groups() const { return groups_; }

    // Each unit's outcomes in the selection in time order (ties in reading
    // order), by SN.
    std::vector<UnitHistory> units() const;

private:
    struct UnitRecords {
        bool tested_before = false;
        std::vector<std::pair<std::int64_t, Outcome>> selected;
    };

    Selection selection_;
    std::size_t records_ = 0;
    OutcomeCounts outcomes_{};
    std::set<std::string> stations_;
    std::int64_t first_ms_ = 0;
    std::int64_t last_ms_ = 0;
    std::size_t without_sn_ = 0;
    std::map<std::string, UnitRecords> units_;
    std::map<Reason, std::size_t> reasons_;
    std::map<GroupKey, Group> groups_;
};

}  // namespace report
