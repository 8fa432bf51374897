/*
 * Checks the text that the TRC, ASC and candump formats produce, then how TraceFile puts it on
 * disk. A format is given the first frame for its header, then each frame for a line, then is
 * asked for a footer; TRC and ASC count their times from that first frame, while candump writes
 * absolute times. The local time in the headers comes from fixed_clock, which returns the shared
 * shown_time, so a test sets that before asking for a header. The file tests go through the same
 * steps by writing frames and destroying the TraceFile.
 */
#include "qxd7/trace_format.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qxd7/asc_format.h"
#include "qxd7/candump_format.h"
#include "qxd7/trace_file.h"
#include "qxd7/trc_format.h"
#include "scripted_bus.h"
#include "temp_file.h"

namespace {

using qxd7::Direction;
using qxd7::Frame;
using qxd7::LocalTime;
using qxd7::TracedFrame;
using qxd7_test::test_frame;
using qxd7::frame_kind::kError;
using qxd7::frame_kind::kExtended;
using qxd7::frame_kind::kRemote;
using SystemTime = std::chrono::system_clock::time_point;

// The odd 456 µs at the end are needed: they show that ASC counts from the whole millisecond
// before the first frame and TRC from the frame itself.
constexpr std::int64_t kStart = 1735650000123456LL;  // µs since the epoch

// The offset may be negative, for a frame that arrived before the first one written.
TracedFrame traced(Frame frame, std::int64_t microseconds_after_start, Direction direction = Direction::received) {
    return {frame, SystemTime(std::chrono::microseconds(kStart + microseconds_after_start)), direction, "vcan0"};
}

// Sets the length apart from the data, for a remote frame that asks for bytes it does not carry
// and for a length code above 8.
Frame with_dlc(Frame frame, std::uint8_t dlc) {
    frame.dlc = dlc;
    return frame;
}

// What the wall clock shows, whatever the time asked about: the tests fix it
// here, so that they do not depend on the machine's time zone.
LocalTime shown_time;
// Ignores its argument, so a header shows whatever shown_time holds and not the time of the frame
// passed in.
LocalTime fixed_clock(SystemTime) {
    return shown_time;
}

// One frame of each kind and the lines TRC and ASC give it, in this order
// after a first frame at kStart.
struct Row {
    // The two expected lines are written without their line end; the test adds "\r\n" to both.
    const char* what;
    TracedFrame frame;
    const char* trc;
    const char* asc;
};

// The order is part of the expected text: TRC numbers its lines, so a row put in the middle shifts
// the number of each one after it. The first row also gives the start that the other offsets count
// from.
std::vector<Row> rows() {
    const Frame status_message = test_frame(0x080, {0, 0, 0, 0x08, 0, 0, 0, 0}, kError);
    // The reply at 1544 µs is 1.544 ms in TRC, but 456 + 1544 = 2000 µs, so 0.002000 s, in ASC.
    // The frame at -700 would be negative in both, -244 µs in ASC, and is shown as zero. TRC tells
    // an extended identifier by its eight digits against four, ASC by an x after it. For an error
    // frame ASC writes just the word, without identifier or data.
    return {
        {"a request sent", traced(test_frame(0x001, {0xA0}), 0, Direction::sent),
         "      1         0.000 DT 1      0001 Tx -  1    A0", "   0.000456 1  1               Tx   d 1 A0"},
        {"a reply, bytes below 0x10 keep their zero", traced(test_frame(0x101, {0xA0, 0x0A, 0, 8, 0xFF, 0, 0, 1}), 1544),
         "      2         1.544 DT 1      0101 Rx -  8    A0 0A 00 08 FF 00 00 01",
         "   0.002000 1  101             Rx   d 8 A0 0A 00 08 FF 00 00 01"},
        {"highest standard identifier, no data", traced(test_frame(0x7FF, {}), 1545),
         "      3         1.545 DT 1      07FF Rx -  0", "   0.002001 1  7FF             Rx   d 0"},
        {"extended identifier", traced(test_frame(0x101, {0xA0, 0x77}, kExtended), 2000),
         "      4         2.000 DT 1  00000101 Rx -  2    A0 77", "   0.002456 1  101x            Rx   d 2 A0 77"},
        {"highest extended identifier", traced(test_frame(0x1FFFFFFF, {1}, kExtended), 2001),
         "      5         2.001 DT 1  1FFFFFFF Rx -  1    01", "   0.002457 1  1FFFFFFFx       Rx   d 1 01"},
        {"remote frame asking for 4 bytes", traced(with_dlc(test_frame(0x123, {}, kRemote), 4), 2544),
         "      6         2.544 RR 1      0123 Rx -  4", "   0.003000 1  123             Rx   r 4"},
        {"extended remote frame, no length", traced(test_frame(0x12345, {}, kExtended | kRemote), 2600),
         "      7         2.600 RR 1  00012345 Rx -  0", "   0.003056 1  12345x          Rx   r 0"},
        {"adapter status message", traced(status_message, 3100),
         "      8         3.100 ER 1  00000080 Rx -  8    00 00 00 08 00 00 00 00", "   0.003556 1  ErrorFrame"},
        {"error frame: controller problem", traced(test_frame(0x004, {0, 0x04, 0, 0, 0, 0, 0x60, 0}, kError), 3101),
         "      9         3.101 ER 1  00000004 Rx -  8    00 04 00 00 00 00 60 00", "   0.003557 1  ErrorFrame"},
        {"a dlc above 8 shows 8 bytes", traced(with_dlc(test_frame(0x101, {1, 2, 3, 4, 5, 6, 7, 8}), 15), 3102),
         "     10         3.102 DT 1      0101 Rx -  8    01 02 03 04 05 06 07 08",
         "   0.003558 1  101             Rx   d 8 01 02 03 04 05 06 07 08"},
        {"a frame that waited in the queue while the first went out", traced(test_frame(0x102, {0xA0}), -700),
         "     11         0.000 DT 1      0102 Rx -  1    A0", "   0.000000 1  102             Rx   d 1 A0"},
        {"more than an hour later", traced(test_frame(0x001, {0xA5}), 3723456789LL, Direction::sent),
         "     12   3723456.789 DT 1      0001 Tx -  1    A5", "3723.457245 1  1               Tx   d 1 A5"},
    };
}

TEST(TraceFormats, TrcAndAscLinesOfEveryKindOfFrame) {
    // One object of each format serves the whole table, because the line number and the start time
    // carry over from line to line.
    qxd7::TrcTrace trc(fixed_clock);
    qxd7::AscTrace asc(fixed_clock);
    const std::vector<Row> table = rows();
    // The header comes before any line and gets the first frame, whose time becomes the zero point
    // of the trace.
    trc.header(table.front().frame);
    asc.header(table.front().frame);
    for (const Row& row : table) {
        EXPECT_EQ(trc.line(row.frame), std::string(row.trc) + "\r\n") << row.what;
        EXPECT_EQ(asc.line(row.frame), std::string(row.asc) + "\r\n") << row.what;
    }
}

TEST(TraceFormats, TheTrcHeaderGivesTheStartAsLocalDaysSince1899) {
    struct Case {
        LocalTime shown;
        const char* start_time;
        const char* comment;
    };
    // The fourth number is the weekday, counted from Sunday as 0. For the first case the day is
    // 45657 and 13:00:00.123456 is 0.5416680956 of a day. In the last case the day is 36586 and
    // the fraction rounds to 1 at ten digits, so the carry has to reach the day number.
    const Case cases[] = {
        {{2024, 12, 31, 2, 13, 0, 0, 123456}, "45657.5416680956", "31.12.2024 13:00:00.123.456"},
        {{2024, 2, 29, 4, 0, 0, 0, 0}, "45351.0000000000", "29.02.2024 00:00:00.000.000"},
        {{2026, 1, 1, 4, 12, 0, 0, 0}, "46023.5000000000", "01.01.2026 12:00:00.000.000"},
        // the fraction that rounds up to the next day
        {{2000, 3, 1, 3, 23, 59, 59, 999999}, "36587.0000000000", "01.03.2000 23:59:59.999.999"},
    };
    for (const Case& c : cases) {
        // Set before the format is made, so the clock gives this case's time whenever the format
        // reads it.
        shown_time = c.shown;
        qxd7::TrcTrace trc(fixed_clock);
        const std::string header = trc.header(traced(test_frame(0x001, {0xA0}), 0));
        // Compares the header up to the bus table; of the rest, the checks below look at the bus
        // name and the closing line end.
        EXPECT_EQ(header.substr(0, header.find(";   Bus")),
                  std::string(";$FILEVERSION=2.1\r\n;$STARTTIME=") + c.start_time +
                      "\r\n;$COLUMNS=N,O,T,B,I,d,R,L,D\r\n;\r\n;   Start time: " + c.comment +
                      "\r\n;-------------------------------------------------------------------------------\r\n")
            << c.start_time;
        EXPECT_NE(header.find(";   1     vcan0 "), std::string::npos) << "the bus is named";
        EXPECT_EQ(header.find('\n'), header.find("\r\n") + 1);
        EXPECT_EQ(header.substr(header.size() - 2), "\r\n");
    }
}

TEST(TraceFormats, TheAscHeaderDatesTheStartInEnglishOnATwelveHourClock) {
    struct Case {
        LocalTime shown;
        const char* date;
    };
    // The hours cover the edges of the twelve-hour clock: 13 is 01 pm, 0 is 12 am, 12 stays 12 and
    // is pm, 11 is the last hour of am. The microseconds are cut to three digits with leading
    // zeros, so 7000 gives .007.
    const Case cases[] = {
        {{2024, 12, 31, 2, 13, 0, 0, 123000}, "Tue Dec 31 01:00:00.123 pm 2024"},
        {{2025, 1, 5, 0, 0, 5, 9, 7000}, "Sun Jan 05 12:05:09.007 am 2025"},
        {{2025, 6, 14, 6, 12, 30, 0, 0}, "Sat Jun 14 12:30:00.000 pm 2025"},
        {{2025, 9, 3, 3, 11, 59, 59, 999000}, "Wed Sep 03 11:59:59.999 am 2025"},
    };
    for (const Case& c : cases) {
        shown_time = c.shown;
        qxd7::AscTrace asc(fixed_clock);
        const std::string date = c.date;
        // The same date stands in the header twice, at the top and at the start of the trigger
        // block.
        EXPECT_EQ(asc.header(traced(test_frame(0x001, {0xA0}), 0)),
                  "date " + date + "\r\nbase hex  timestamps absolute\r\ninternal events logged\r\nBegin Triggerblock " +
                      date + "\r\n   0.000000 Start of measurement\r\n");
        EXPECT_EQ(asc.footer(), "End TriggerBlock\r\n");
    }
}

TEST(TraceFormats, TheFileNameChoosesTheFormat) {
    // The last ending of the file name decides, in upper or lower case. "run.trc.log" is therefore
    // candump, "trc" has no ending at all, and in "logs.asc/run" the dot belongs to the folder.
    const std::pair<const char*, const char*> cases[] = {
        {"run.trc", "trc"},          {"RUN.TRC", "trc"},       {"记录/报文.Trc", "trc"},   {"run.asc", "asc"},
        {"C:\\logs\\RUN.ASC", "asc"}, {"run.log", "candump"}, {"run.trc.log", "candump"}, {"trc", "candump"},
        {"run.trcx", "candump"},      {"logs.asc/run", "candump"}, {"/dev/null", "candump"},
    };
    for (const auto& [path, expected] : cases) {
        std::unique_ptr<qxd7::TraceFormat> format = qxd7::trace_format_for(path);
        // dynamic_cast gives null for any other type, so the first match names the format and "?"
        // stands for none of the three.
        const char* kind = dynamic_cast<qxd7::TrcTrace*>(format.get())   ? "trc"
                           : dynamic_cast<qxd7::AscTrace*>(format.get()) ? "asc"
                           : dynamic_cast<qxd7::CandumpTrace*>(format.get()) ? "candump"
                                                                             : "?";
        EXPECT_STREQ(kind, expected) << path;
        // Candump has neither header nor footer, so a new session can follow an old one in the
        // same file. TRC and ASC start with a header and replace the file.
        EXPECT_EQ(format->appends(), std::string(expected) == "candump") << path;
    }
}

TEST(TraceFormats, TheCandumpLineHasNoDirection) {
    qxd7::CandumpTrace candump;
    EXPECT_EQ(candump.header(traced(test_frame(0x001, {0xA0}), 0)), "");
    // The frame is marked as sent, yet nothing in the line says so.
    EXPECT_EQ(candump.line(traced(test_frame(0x001, {0xA0}), 0, Direction::sent)),
              "(1735650000.123456) vcan0 001#A0\n");
    EXPECT_EQ(candump.footer(), "");
}

// The trace file: written afresh only once a frame comes, closed on destruction.
class TraceFileTest : public qxd7_test::TempFolderTest {
protected:
    TraceFileTest() : TempFolderTest("qxd7_trace_file_") {}
};

TEST_F(TraceFileTest, ATraceWithoutFramesLeavesTheFileAsItWas) {
    write_file("old.trc", "an older trace\n");
    write_file("old.asc", "an older trace\n");
    write_file("old.log", "(1700000000.000000) can0 123#11\n");
    for (const char* name : {"old.trc", "old.asc", "old.log", "new.trc", "new.asc"}) {
        // Opened and closed again at once, without a frame. Opening must therefore neither empty
        // an existing file nor leave a new one behind.
        qxd7::TraceFile file(in_folder(name));
    }
    EXPECT_EQ(read_file("old.trc"), "an older trace\n");
    EXPECT_EQ(read_file("old.asc"), "an older trace\n");
    EXPECT_EQ(read_file("old.log"), "(1700000000.000000) can0 123#11\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"old.asc", "old.log", "old.trc"})) << "the new files went again";
}

TEST_F(TraceFileTest, TheFirstFrameEmptiesTheFileAndTheEndCloses) {
    write_file("run.asc", "an older trace\n");
    write_file("run.log", "(1700000000.000000) can0 123#11\n");
    for (const char* name : {"run.asc", "run.log", "run.trc"}) {
        // Lives for one turn of the loop: its destructor writes the footer and closes the file, so
        // the checks on whole files come after the loop.
        qxd7::TraceFile file(in_folder(name));
        file.write(traced(test_frame(0x001, {0xA0}), 0, Direction::sent));
        // Holds the header and the first line, read while the file is open. The second write must
        // leave this text as the beginning of the file.
        const std::string first = read_file(name);
        file.write(traced(test_frame(0x101, {0xA0}), 1000));
        EXPECT_EQ(read_file(name).substr(0, first.size()), first) << name << ": each line on disk at once";
    }
    const std::string asc = read_file("run.asc");
    EXPECT_EQ(asc.rfind("date ", 0), 0u) << asc;
    // 456 + 1000 µs gives 0.001456, and the footer follows the last frame directly.
    EXPECT_NE(asc.find("   0.001456 1  101             Rx   d 1 A0\r\nEnd TriggerBlock\r\n"), std::string::npos)
        << asc;
    // The older line stays in front, as candump appends, while the older text of run.asc is gone.
    EXPECT_EQ(read_file("run.log"),
              "(1700000000.000000) can0 123#11\n(1735650000.123456) vcan0 001#A0\n(1735650000.124456) vcan0 101#A0\n");
    const std::string trc = read_file("run.trc");
    EXPECT_EQ(trc.rfind(";$FILEVERSION=2.1\r\n", 0), 0u) << trc;
    // TRC has no footer, so the second frame's line, 1.000 ms after the first, is the end of the
    // file.
    const std::string last = "      2         1.000 DT 1      0101 Rx -  1    A0\r\n";
    EXPECT_EQ(trc.substr(trc.size() - last.size()), last) << trc;
}

}  // namespace
