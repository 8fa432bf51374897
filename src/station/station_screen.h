#pragma once

// What the operator sees of the loop over units. On a terminal the wait is
// one line rewritten in place and the verdict word is coloured (unless
// NO_COLOR is set); in a pipe every state is a plain line, the wait once per
// wait. The verdict block stays until the next unit arrives.
#include <string>

#include "station/shift_tally.h"
#include "station/unit_loop.h"

class StationScreen : public UnitLoopView {
public:
    // terminal: standard output takes control sequences; colour: and NO_COLOR is not set.
    StationScreen(bool terminal, bool colour);

    void waiting(const ShiftTally& tally) override;
    void detected() override;
    void verdict(const UnitResult& result, const ShiftTally& tally) override;
    void removed() override;
    void summary(const ShiftTally& tally) override;

    // Ends a waiting line left open on a terminal, before other output.
    void close_waiting_line();

private:
    bool terminal_;
    bool colour_;
    bool waiting_shown_ = false;  // this wait's line is on the screen
};

// "本次已测 N 台：通过 P 台，未通过 F 台，出错 E 台；一次通过率 X%"
std::string tally_line(const ShiftTally& tally);

// "本次共测 N 台：通过 P 台，未通过 F 台，出错 E 台，中断 A 台；一次通过率 X%（按 SN 计）"
std::string summary_line(const ShiftTally& tally);
