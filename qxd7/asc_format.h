#pragma once

// The frame trace as a Vector ASC file, as CANoe and CANalyzer write it and
// python-can, cantools, SavvyCAN and can-utils' asc2log read it. CR LF line
// ends.
//
//   date Tue Dec 31 01:00:00.123 pm 2024
//   base hex  timestamps absolute
//   internal events logged
//   Begin Triggerblock Tue Dec 31 01:00:00.123 pm 2024
//      0.000000 Start of measurement
//      0.000456 1  1               Tx   d 1 A0
//      0.002000 1  101             Rx   d 8 A0 00 00 08 00 00 00 00
//      0.002100 1  101x            Rx   d 2 A0 77
//      0.002544 1  123             Rx   r 4
//      0.003100 1  ErrorFrame
//   End TriggerBlock
//
// The start (the dates, in local time) is the first frame's time to the
// millisecond, the dates' precision; each line gives the seconds since then,
// so that date and seconds make the frame's time to the microsecond. Then
// channel 1, the identifier in hex ("x" after an extended one), Rx received
// or Tx sent, "d" and the length and bytes of a data frame, "r" and the
// length of a remote frame; an error frame (an adapter status message among
// them) is "ErrorFrame". "End TriggerBlock" is the footer.
#include "trace_format.h"

namespace qxd7 {

class AscTrace : public TraceFormat {
public:
    // to_local: the wall clock's reading of the start time in the header.
    explicit AscTrace(LocalClock to_local = local_time) : to_local_(to_local) {}

    bool appends() const override { return false; }
    std::string header(const TracedFrame& first) override;
    std::string line(const TracedFrame& frame) override;
    std::string footer() const override;

private:
    LocalClock to_local_;
    std::chrono::system_clock::time_point start_{};
};

}  // namespace qxd7
