#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qxd7sim {

// How the simulated drive behaves, and which faults it injects. Written as
// "key=value;key=value" (see parse), the same text for the stand-in adapter
// library (environment variable QXD7_SIM) and for qxd7_sim.
struct DriveSettings {
    // The drives on the bus, one per device ID ("id=3,7,20"), each with its
    // own state and every other setting in common; none for "id=none".
    std::vector<int> ids{1};
    int delay_ms = 2;           // time from request to reply
    bool silent = false;        // the drives hear but never answer
    bool stuck = false;         // the drives take position moves but never get anywhere
    int position = 2048;        // raw position at power-up
    int fault = 0;              // fault status code at power-up, cleared by clear fault
    int move_fault = 0;         // status code a drive stops with halfway through each move; 0 = none
    int overshoot = 0;          // raw units a drive runs past the target of each move before it turns back
    // Wear and a planned fault, counted in position moves: every position-move
    // command (0xAA, 0xA1, eight bytes) a drive hears for its ID is a move, the
    // m-th since its power-up (1-based), whatever it asks for and whatever state
    // the drive is in: a move to where it stands, a move while a fault code is
    // set, a move of a stuck or silent drive count the same. So a script's m-th
    // move line to a drive is its m-th move.
    //
    // wear: the m-th move runs at the commanded speed × (1 − wear_percent/100)
    // ^ floor((m − 1) / 1000): moves 1..1000 at the commanded speed, 1001..2000
    // slower by wear_percent %, 2001..3000 by that again, and so on
    // (compounding: never zero below 100 %; at 100 % moves 1001 on never
    // arrive). The drive reports the speed it runs at.
    double wear_percent = 0;    // 0..100, fractional allowed
    // The fault_at_move-th move stops halfway with kPlannedFaultStatus, as
    // each move does with move_fault (a move to where it stands faults where
    // it stands); the code stays until clear fault, and the moves after it
    // run normally. Its code is kPlannedFaultStatus even with move_fault set.
    long long fault_at_move = 0;  // 0 = none
    static constexpr int kPlannedFaultStatus = 0x10;
    static constexpr long long kMovesPerWearStep = 1000;
    std::string serial = "QXD7-2026-000123";
    std::string version = "QX-D7 FW 2.3.1 HW B 2026-06-18";
    int version_first = 5;      // sequence number of the first version packet
    std::string version_fault;  // "", "gap", "repeat", "long" (128 packets, no last flag), "long_last"
    int foreign = 0;            // foreign frames interleaved before every reply
    int pending = 0;            // junk frames a drive leaves waiting at power-up and after each request to it
    std::uint32_t initialize_status = 0;  // status returned by the adapter calls
    std::uint32_t read_status = 0;
    std::uint32_t write_status = 0;
    std::string log;            // call log file of the stand-in adapter library
    // With plug=PATH a unit is on the bus only while the file PATH exists,
    // with the unit's own settings written in it (see parse_unit).
    std::string plug;
    int alone = 3;  // frames that go unacknowledged before the stand-in reports a bus-heavy status

    // Throws std::invalid_argument naming the bad item.
    static DriveSettings parse(const std::string& text);

    // The settings of a plugged unit: text (a plug file's contents, items
    // separated by ';' or line ends) over the adapter's settings. The items of
    // the adapter itself (log, plug, alone and the *_status items) are refused.
    static DriveSettings parse_unit(const std::string& text, const DriveSettings& adapter);
};

}  // namespace qxd7sim
