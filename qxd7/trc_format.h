#pragma once

// The frame trace as a PCAN TRC file of version 2.1, as PCAN-View writes it
// and python-can, cantools and SavvyCAN read it. CR LF line ends.
//
//   ;$FILEVERSION=2.1
//   ;$STARTTIME=45657.5416680956      local days since 1899-12-30
//   ;$COLUMNS=N,O,T,B,I,d,R,L,D
//   ;   … comment lines: the start time, the bus, the column legend
//         1         0.000 DT 1      0001 Tx -  1    A0
//         2         1.544 DT 1      0101 Rx -  8    A0 00 00 08 00 00 00 00
//         3         2.000 DT 1  00000101 Rx -  2    A0 77
//         4         2.544 RR 1      0123 Rx -  4
//         5         3.100 ER 1  00000080 Rx -  8    00 00 00 08 00 00 00 00
//
// Columns: message number from 1; offset in milliseconds from the first
// frame; DT data, RR remote request, ER error frame (an adapter status
// message among them); bus 1; the identifier in hex, 4 digits standard,
// 8 extended, an error frame's class in 8; Rx received, Tx sent; "-"; the
// length; the data bytes.
#include <cstdint>

#include "trace_format.h"

namespace qxd7 {

class TrcTrace : public TraceFormat {
public:
    // to_local: the wall clock's reading of the start time in the header.
    explicit TrcTrace(LocalClock to_local = local_time) : to_local_(to_local) {}

    bool appends() const override { return false; }
    std::string header(const TracedFrame& first) override;
    std::string line(const TracedFrame& frame) override;
    std::string footer() const override { return ""; }

private:
    LocalClock to_local_;
    std::chrono::system_clock::time_point start_{};
    std::uint64_t number_ = 0;
};

}  // namespace qxd7
