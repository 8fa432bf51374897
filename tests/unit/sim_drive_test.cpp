// The simulated drive answers the protocol as a real drive would; time is
// passed in, so motion is checked without sleeping.

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qxd7/servo.h"
#include "sim/drive.h"
#include "sim/simulated_bus.h"
#include "temp_file.h"
#include "thrown.h"

namespace {

using namespace std::chrono_literals;
using qxd7::Feedback;
using qxd7::Frame;
using qxd7sim::Drive;
using qxd7sim::DriveSettings;
using qxd7sim::SimulatedBus;

// The length field doubles as the write index, so a list of n bytes yields a frame of length n and
// the bytes behind it stay zero. Callers must pass no more than eight bytes, the payload limit of
// a classic CAN frame.
Frame request(std::initializer_list<std::uint8_t> bytes, std::uint32_t id = 1) {
    Frame frame{};
    frame.id = id;
    for (std::uint8_t byte : bytes) {
        frame.data[frame.dlc++] = byte;
    }
    return frame;
}

class DriveTest : public ::testing::Test {
protected:
    // One instant is taken per test and every later time is an offset from it, so results do not
    // depend on how fast the test runs.
    Drive::Clock::time_point t0 = Drive::Clock::now();

    // Empties the drive's queue of everything due by the given time, in the order the drive hands
    // it out. Frames due later stay queued, and what is taken here is gone for the next call.
    std::vector<Frame> due(Drive& drive, Drive::Clock::time_point at) {
        std::vector<Frame> frames;
        Frame frame{};
        while (drive.take_due(frame, at)) {
            frames.push_back(frame);
        }
        return frames;
    }

    // A command whose status reply nobody reads.
    void command(Drive& drive, const Frame& frame, Drive::Clock::time_point at) {
        // The drain removes the reply so that it cannot turn up in a later status_at(), which
        // expects exactly one frame. It reads up to one second ahead, yet tests then ask for the
        // state at t0 + 10ms, so taking frames must not move the drive.
        drive.hear(frame, at);
        due(drive, at + 1s);
    }

    // Asks for the status with 0xA0 and decodes the answer, which describes the drive at the time
    // of the request even though it is collected up to a second later. The queue must be empty
    // beforehand and the reply delay no longer than that second. Without a reply, at(0) throws and
    // ends the test instead of reading past the vector.
    Feedback status_at(Drive& drive, Drive::Clock::time_point at) {
        drive.hear(request({0xA0}), at);
        auto replies = due(drive, at + 1s);
        EXPECT_EQ(replies.size(), 1u);
        // Replies carry 0x100 plus the drive's ID, so ID 1 answers as 0x101.
        EXPECT_EQ(replies.at(0).id, 0x101u);
        return Feedback(qxd7::Servo::decode_status(replies.at(0).data));
    }
};

TEST_F(DriveTest, MovesTowardTheTargetAtTheCommandedSpeed) {
    Drive drive(1, DriveSettings{}, t0);
    // Default settings place the drive at 2048, about the middle of the stroke from 0 to 4095.
    EXPECT_EQ(status_at(drive, t0).position, 2048);
    // 1000 = one stroke per second: 4095 raw per second.
    command(drive, request({0xAA, 0xFF, 0x0F, 0xE8, 0x03, 0x20, 0x03, 0x00}), t0);
    auto moving = status_at(drive, t0 + 100ms);
    // 4095 raw per second for 100 ms is 409.5 raw, hence 410; the margin of 2 absorbs rounding.
    EXPECT_NEAR(moving.position, 2048 + 410, 2);
    EXPECT_EQ(moving.speed, 1000);
    EXPECT_GT(moving.current, 0);
    // The limit comes from the command: its bytes 0x20 0x03 are 0x0320 = 800, low byte first, like
    // the target 0x0FFF and the speed 0x03E8 = 1000.
    EXPECT_LE(moving.current, 800);
    // The 2047 raw to the upper end take about 500 ms, so after 2 s the drive has long stopped and
    // must report speed 0.
    auto arrived = status_at(drive, t0 + 2s);
    EXPECT_EQ(arrived.position, 4095);
    EXPECT_EQ(arrived.speed, 0);
}

TEST_F(DriveTest, PwmRunsUntilTheEndOfTheStroke) {
    DriveSettings settings;
    settings.position = 100;
    Drive drive(1, settings, t0);
    // The two bytes form 0xFE0C, low byte first, which is -500 as a signed 16-bit number. The
    // command names no target, so only the lower end of the stroke can stop this run.
    command(drive, request({0xA6, 0x0C, 0xFE}), t0);  // -500
    auto moving = status_at(drive, t0 + 10ms);
    EXPECT_LT(moving.position, 100);
    EXPECT_EQ(moving.speed, -500);
    // The position must be held at 0 and not run negative, and the reported speed must drop to 0
    // although no stop was sent.
    auto stopped = status_at(drive, t0 + 1s);
    EXPECT_EQ(stopped.position, 0);
    EXPECT_EQ(stopped.speed, 0);
}

TEST_F(DriveTest, ClearFaultClearsTheFaultCode) {
    DriveSettings settings;
    settings.fault = 0x10;
    Drive drive(1, settings, t0);
    EXPECT_EQ(status_at(drive, t0).status, 0x10);
    // The frame goes in through hear() and not command(), because command() would throw away the
    // very reply whose absence is checked next.
    drive.hear(request({0xA5}), t0);
    EXPECT_TRUE(due(drive, t0 + 1s).empty());  // not answered
    EXPECT_EQ(status_at(drive, t0 + 1s).status, 0x00);
}

// Nothing is drained between the three commands, so their replies pile up and must come out in the
// order the commands were heard. The first data byte of each reply repeats the command code, which
// is how the test tells them apart.
TEST_F(DriveTest, CommandsWithStatusRepliesLeaveThemQueued) {
    Drive drive(1, DriveSettings{}, t0);
    drive.hear(request({0xAA, 0, 8, 0xD0, 7, 0x20, 3, 0}), t0);
    drive.hear(request({0xA1, 0, 8, 0xD0, 7, 0, 0, 0}), t0);
    drive.hear(request({0xA6, 0, 0}), t0);
    auto replies = due(drive, t0 + 1s);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].data[0], 0xAA);
    EXPECT_EQ(replies[1].data[0], 0xA1);
    EXPECT_EQ(replies[2].data[0], 0xA6);
}

TEST_F(DriveTest, RepliesWaitForTheirDelayAndOtherIdsAreIgnored) {
    DriveSettings settings;
    settings.delay_ms = 50;
    Drive drive(1, settings, t0);
    // The request for ID 2 goes first: were it answered, two frames would be due at 50 ms instead
    // of one.
    drive.hear(request({0xA0}, 2), t0);
    drive.hear(request({0xA0}), t0);
    EXPECT_TRUE(due(drive, t0 + 49ms).empty());
    // The delay is inclusive: a reply delayed by 50 ms is still held at 49 ms and due at exactly
    // 50 ms.
    EXPECT_EQ(due(drive, t0 + 50ms).size(), 1u);
}

// The second request byte selects a packet, and each packet holds six characters after two header
// bytes. "SN-7" fills four places of packet 0 and leaves two zeros. Packet 4 lies wholly behind
// the text and is still sent at full length, with zeros only.
TEST_F(DriveTest, SerialNumberPacketsAreZeroPadded) {
    DriveSettings settings;
    settings.serial = "SN-7";
    Drive drive(1, settings, t0);
    drive.hear(request({0xE6, 0}), t0);
    drive.hear(request({0xE6, 4}), t0);
    auto packets = due(drive, t0 + 1s);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].dlc, 8);
    EXPECT_EQ(std::vector<int>(packets[0].data.begin(), packets[0].data.end()),
              (std::vector<int>{0xE6, 0, 'S', 'N', '-', '7', 0, 0}));
    EXPECT_EQ(std::vector<int>(packets[1].data.begin(), packets[1].data.end()),
              (std::vector<int>{0xE6, 4, 0, 0, 0, 0, 0, 0}));
}

// One request brings the whole text in six-character packets: ABCDEF, then GH. The numbers count
// up from 126, and the last packet has 0x80 added to its number, so 127 is sent as 0xFF. Unlike
// serial number packets these are not padded: the last is 2 header bytes + 2 characters = 4 long.
TEST_F(DriveTest, VersionPacketsAreNumberedFromTheFirstSequenceNumber) {
    DriveSettings settings;
    settings.version = "ABCDEFGH";
    settings.version_first = 126;
    Drive drive(1, settings, t0);
    drive.hear(request({0xF0}), t0);
    auto packets = due(drive, t0 + 1s);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].data[1], 126);
    EXPECT_EQ(packets[0].dlc, 8);
    EXPECT_EQ(packets[1].data[1], 0x80 | 127);
    EXPECT_EQ(packets[1].dlc, 4);
    EXPECT_EQ(packets[1].data[2], 'G');
}

TEST_F(DriveTest, PendingFramesWaitBeforeEveryRequest) {
    DriveSettings settings;
    settings.pending = 3;
    Drive drive(1, settings, t0);
    // The first batch is due right at power-up, before any request has been heard.
    EXPECT_EQ(due(drive, t0).size(), 3u);
    drive.hear(request({0xA0}), t0);
    auto after = due(drive, t0 + 1s);
    // One reply plus a new batch of three makes four, so the batch is queued again after each
    // request and not only at the start.
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].data[0], 0xA0);  // the reply first, then what waits for the next request
    // Pending frames carry ID 0x200, which is not the 0x101 of a reply from ID 1.
    EXPECT_EQ(after[1].id, 0x200u);
}

TEST_F(DriveTest, StatusCodeStaysZeroThroughAMove) {
    Drive drive(1, DriveSettings{}, t0);
    command(drive, request({0xAA, 0x55, 0x05, 0xD0, 0x07, 0x20, 0x03, 0x00}), t0);  // to 1365 at 2000
    // At speed 2000, or 8190 raw per second, the 683 raw from 2048 to 1365 take about 83 ms. The
    // first two samples therefore fall within the move and the last one after it.
    for (auto at : {t0 + 10ms, t0 + 50ms, t0 + 1s}) {
        EXPECT_EQ(status_at(drive, at).status, 0x00);
    }
    EXPECT_EQ(status_at(drive, t0 + 1s).position, 1365);
}

TEST_F(DriveTest, AStuckDriveTakesTheMoveButStaysWhereItIs) {
    DriveSettings settings;
    settings.stuck = true;
    Drive drive(1, settings, t0);
    // The same move would be over in about 83 ms on a free drive, so the reading at 5 s cannot be
    // mistaken for a move still under way.
    command(drive, request({0xAA, 0x55, 0x05, 0xD0, 0x07, 0x20, 0x03, 0x00}), t0);
    auto later = status_at(drive, t0 + 5s);
    EXPECT_EQ(later.position, 2048);
    EXPECT_EQ(later.speed, 0);
    EXPECT_EQ(later.status, 0x00);
    // The current is what tells a stuck drive from an idle one: position, speed and status code
    // all look as if nothing had been commanded.
    EXPECT_NE(later.current, 0) << "it pushes";
}

TEST_F(DriveTest, AMoveFaultStopsTheDriveHalfwayWithItsCode) {
    DriveSettings settings;
    // The fault strikes at the midpoint of the move. From 0 to 4095 that is 2047.5, reached after
    // 500 ms, so the reading at 100 ms is still free of it and the one at 2 s shows it.
    settings.move_fault = 0x20;
    settings.position = 0;
    Drive drive(1, settings, t0);
    command(drive, request({0xAA, 0xFF, 0x0F, 0xE8, 0x03, 0x20, 0x03, 0x00}), t0);  // to 4095 in 1 s
    auto early = status_at(drive, t0 + 100ms);
    EXPECT_EQ(early.status, 0x00);
    EXPECT_GT(early.position, 0);
    auto stopped = status_at(drive, t0 + 2s);
    EXPECT_EQ(stopped.status, 0x20);
    EXPECT_EQ(stopped.position, 2048);  // 2047.5 rounded
    EXPECT_EQ(stopped.speed, 0);
    // Clearing the fault gets no reply, so a bare hear() leaves the queue empty for the
    // status_at() that follows.
    drive.hear(request({0xA5}), t0 + 2s);
    EXPECT_EQ(status_at(drive, t0 + 2s).status, 0x00);
}

TEST_F(DriveTest, AnOvershootRunsPastTheTargetAndTurnsBack) {
    DriveSettings settings;
    // The overshoot is a distance in raw units past the target, in the direction of travel. Going
    // down to 1365, the drive turns at 1365 - 410 = 955.
    settings.overshoot = 410;
    Drive drive(1, settings, t0);
    command(drive, request({0xAA, 0x55, 0x05, 0xE8, 0x03, 0x20, 0x03, 0x00}), t0);  // to 1365 at 1000 (4095 raw/s)
    auto outward = status_at(drive, t0 + 100ms);
    EXPECT_NEAR(outward.position, 2048 - 410, 2);
    EXPECT_EQ(outward.speed, -1000);
    auto past = status_at(drive, t0 + 250ms);  // 955 is reached after 267 ms
    // Still on the way out: 250 ms at 4095 raw/s is 1024 raw, and 2048 - 1024 = 1024, already
    // below the target of 1365.
    EXPECT_NEAR(past.position, 1024, 2);
    auto back = status_at(drive, t0 + 300ms);
    // The turn comes after 1093 / 4095 s = 267 ms, which leaves 33 ms of the way back, or 135 raw.
    // The speed changes sign with the direction.
    EXPECT_NEAR(back.position, 955 + 135, 2);
    EXPECT_EQ(back.speed, 1000);
    // The 410 raw back to the target take another 100 ms, so the drive settles at about 367 ms.
    auto arrived = status_at(drive, t0 + 1s);
    EXPECT_EQ(arrived.position, 1365);
    EXPECT_EQ(arrived.speed, 0);
    EXPECT_EQ(arrived.status, 0x00);
}

// Position moves counted from power-up: wear and the planned fault.
class MoveCountTest : public DriveTest {
protected:
    // A move to raw 0 or 4095 at 1000 (4095 raw/s), its reply not read.
    static Frame full_move(int to) {
        // The target travels low byte first: 4095 is 0x0FFF and is sent as 0xFF, 0x0F.
        auto high = static_cast<std::uint8_t>(to >> 8);
        auto low = static_cast<std::uint8_t>(to & 0xFF);
        return request({0xAA, low, high, 0xE8, 0x03, 0x20, 0x03, 0x00});
    }

    // Runs moves until the drive has heard `count` of them, each to where it stands.
    void moves_in_place(Drive& drive, long long count, Drive::Clock::time_point at) {
        // The loop follows the drive's own counter, so `count` is a total since power-up and not a
        // number of further moves: with one move made and a count of 999, it sends 998. A count
        // already reached sends nothing. The target is 0, so the drive must stand at 0 for these
        // moves to go nowhere.
        while (drive.moves() < count) {
            command(drive, request({0xAA, 0x00, 0x00, 0xE8, 0x03, 0x20, 0x03, 0x00}), at);
        }
    }

    // The position 100 ms into a full-stroke move from 0, which runs at
    // 4095 raw/s times the move's share of the commanded speed.
    int position_after_100ms(Drive& drive, Drive::Clock::time_point at) {
        // Uses up exactly one position move and must start with the drive at 0. It leaves the
        // drive at 0 again, so measurements can be chained, provided the caller goes on at a time
        // after at + 2s.
        command(drive, full_move(4095), at);
        int position = status_at(drive, at + 100ms).position;
        // The way back is driven by PWM because a position move would be counted and shift the
        // wear steps the tests aim at. 0xFC18 is -1000, low byte first.
        command(drive, request({0xA6, 0x18, 0xFC}), at + 100ms);  // PWM -1000 back to 0
        // A PWM value of zero ends the run once the drive has had time to reach the lower end.
        command(drive, request({0xA6, 0x00, 0x00}), at + 2s);
        return position;
    }
};

TEST_F(MoveCountTest, EveryPositionMoveCommandCounts) {
    DriveSettings settings;
    Drive drive(1, settings, t0);
    command(drive, request({0xAA, 0x00, 0x08, 0xE8, 0x03, 0x20, 0x03, 0x00}), t0);  // to 2048: where it stands
    command(drive, request({0xA1, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x00}), t0);  // ps, while moving
    command(drive, request({0xA6, 0x00, 0x01}), t0);                                 // PWM: no position move
    command(drive, request({0xAA, 0x00, 0x00}), t0);                                 // too short: not taken
    command(drive, request({0xAA, 0x00, 0x00, 0xE8, 0x03, 0x20, 0x03, 0x00}, 2), t0);  // another drive's
    command(drive, request({0xA0}), t0);
    // Only the first two of the six frames count: the 0xAA whose target is the present position
    // and the 0xA1 sent after it.
    EXPECT_EQ(drive.moves(), 2);

    settings.fault = 0x10;
    settings.silent = true;
    Drive faulted(1, settings, t0);
    // A silent drive sends nothing back, so the counter is the only way to see that the command
    // was taken.
    command(faulted, full_move(0), t0);
    EXPECT_EQ(faulted.moves(), 1) << "a faulted, silent drive counts as well";
}

TEST_F(MoveCountTest, TheKthMoveStopsHalfwayWithStatus0x10AndTheNextRunsNormally) {
    DriveSettings settings;
    settings.position = 0;
    // Moves are numbered from 1. Each full stroke takes one second and the commands are two
    // seconds apart, so every move has ended before the next one starts.
    settings.fault_at_move = 3;
    Drive drive(1, settings, t0);
    command(drive, full_move(4095), t0);
    command(drive, full_move(0), t0 + 2s);
    EXPECT_EQ(status_at(drive, t0 + 4s).status, 0x00);
    command(drive, full_move(4095), t0 + 4s);  // the third
    // The third move starts at 4 s and breaks off at 4.5 s, halfway up.
    auto stopped = status_at(drive, t0 + 6s);
    EXPECT_EQ(stopped.status, 0x10);
    EXPECT_EQ(stopped.position, 2048);  // 2047.5 rounded
    EXPECT_EQ(stopped.speed, 0);

    command(drive, full_move(0), t0 + 6s);  // runs while the code stands, which stays until cleared
    auto fourth = status_at(drive, t0 + 8s);
    EXPECT_EQ(fourth.position, 0);
    EXPECT_EQ(fourth.status, 0x10);
    drive.hear(request({0xA5}), t0 + 8s);
    // The planned fault strikes once: the fourth and fifth moves reach their targets, and after
    // the clear no new code appears.
    command(drive, full_move(4095), t0 + 8s);
    auto fifth = status_at(drive, t0 + 10s);
    EXPECT_EQ(fifth.position, 4095);
    EXPECT_EQ(fifth.status, 0x00);
}

TEST_F(MoveCountTest, APlannedFaultOnAMoveToWhereItStandsFaultsAtOnce) {
    DriveSettings settings;
    settings.fault_at_move = 1;
    settings.move_fault = 0x20;
    Drive drive(1, settings, t0);
    // Such a move has no length, so its midpoint is the present position and the fault shows at
    // the very time of the command, without any time passing.
    command(drive, request({0xAA, 0x00, 0x08, 0xE8, 0x03, 0x20, 0x03, 0x00}), t0);  // to 2048, where it is
    auto status = status_at(drive, t0);
    EXPECT_EQ(status.status, 0x10) << "the planned code, not move_fault's";
    EXPECT_EQ(status.position, 2048);
}

TEST_F(MoveCountTest, WearSlowsEachThousandMovesByItsPercentage) {
    DriveSettings settings;
    settings.position = 0;
    settings.wear_percent = 20;
    Drive drive(1, settings, t0);
    // Move m at 4095 raw/s × 0.8^floor((m − 1) / 1000): 409.5 raw in 100 ms.
    const std::pair<long long, double> cases[] = {
        {1, 409.5}, {1000, 409.5}, {1001, 409.5 * 0.8}, {2000, 409.5 * 0.8}, {2001, 409.5 * 0.64}};
    auto at = t0;
    for (const auto& [move, expected] : cases) {
        SCOPED_TRACE(move);
        // Brings the counter to one below the move under test, so that the measured move itself
        // has that number. Moves 1000 and 1001 sit on either side of the first wear step, 2000 and
        // 2001 around the second.
        moves_in_place(drive, move - 1, at);
        at += 1s;
        EXPECT_NEAR(position_after_100ms(drive, at), expected, 1.0);
        EXPECT_EQ(drive.moves(), move);
        // The measurement sends its last command two seconds after its start and drains one second
        // beyond, so the next case begins after all of that.
        at += 3s;
    }
    command(drive, full_move(4095), at);
    // This is move 2002, past two wear steps: 1000 × 0.8 × 0.8 = 640. After 10 ms it is still
    // under way and has a speed to report.
    EXPECT_NEAR(status_at(drive, at + 10ms).speed, 640, 1) << "it reports the speed it runs at";
}

TEST_F(MoveCountTest, FractionalAndFullWear) {
    DriveSettings settings;
    settings.position = 0;
    settings.wear_percent = 2.5;
    Drive worn(1, settings, t0);
    moves_in_place(worn, 2000, t0);
    // Move 2001 has two wear steps behind it and the steps multiply: 409.5 × 0.975 × 0.975 is
    // about 389 raw.
    EXPECT_NEAR(position_after_100ms(worn, t0 + 1s), 409.5 * 0.975 * 0.975, 1.0);

    settings.wear_percent = 100;
    Drive stopped(1, settings, t0);
    // The first thousand moves still run at full speed; only from move 1001 is the factor 0.
    moves_in_place(stopped, 1000, t0);
    EXPECT_EQ(position_after_100ms(stopped, t0 + 1s), 0) << "move 1001 at no speed never gets anywhere";
}

TEST(SimulatedBusTest, EachDriveCountsItsOwnMoves) {
    auto t0 = Drive::Clock::now();
    // One settings string describes both drives, but the planned fault is counted by each drive
    // for itself.
    SimulatedBus bus(DriveSettings::parse("id=3,7;delay=0;fault_at_move=2"), t0);
    auto move = [](std::uint32_t id) { return request({0xAA, 0x00, 0x00, 0xE8, 0x03, 0x20, 0x03, 0x00}, id); };
    bus.hear(move(3), t0);
    bus.hear(move(3), t0);
    bus.hear(move(7), t0);
    Frame frame{};
    // Takes the replies to the moves off the bus, so that the loop further down decodes only the
    // answers to the status requests.
    while (bus.take_due(frame, t0)) {
    }
    // drives() keeps the order of the id list, so index 0 is ID 3 and index 1 is ID 7.
    EXPECT_EQ(bus.drives()[0].moves(), 2);
    EXPECT_EQ(bus.drives()[1].moves(), 1);
    bus.hear(request({0xA0}, 3), t0 + 2s);
    bus.hear(request({0xA0}, 7), t0 + 2s);
    std::vector<int> codes;
    while (bus.take_due(frame, t0 + 2s)) {
        codes.push_back(qxd7::Servo::decode_status(frame.data).status);
    }
    EXPECT_EQ(codes, (std::vector<int>{0x10, 0x00})) << "only ID 3 has had its second move";
}

TEST(SimulatedBusTest, EveryDriveAnswersToItsOwnIdWithItsOwnState) {
    auto t0 = Drive::Clock::now();
    SimulatedBus bus(DriveSettings::parse("id=3,7,20;delay=0"), t0);
    ASSERT_EQ(bus.drives().size(), 3u);
    bus.hear(request({0xAA, 0x00, 0x00, 0xD0, 0x07, 0x20, 0x03, 0x00}, 7), t0);  // only ID 7 moves
    Frame frame{};
    while (bus.take_due(frame, t0)) {
    }
    // ID 5 has no drive, so four requests bring three replies.
    for (std::uint32_t id : {3u, 7u, 20u, 5u}) {
        bus.hear(request({0xA0}, id), t0 + 2s);
    }
    std::vector<std::pair<std::uint32_t, int>> replies;
    while (bus.take_due(frame, t0 + 2s)) {
        replies.emplace_back(frame.id, qxd7::Servo::decode_status(frame.data).position);
    }
    // The reply IDs are 0x100 plus 3, 7 and 20, which is 0x14. Only ID 7 has left the starting
    // position of 2048.
    EXPECT_EQ(replies, (std::vector<std::pair<std::uint32_t, int>>{{0x103, 2048}, {0x107, 0}, {0x114, 2048}}));
}

TEST(SimulatedBusTest, FramesLeaveInTheOrderTheyFallDue) {
    auto t0 = Drive::Clock::now();
    SimulatedBus bus(DriveSettings::parse("id=1,2;delay=10"), t0);
    // The drive listed second is asked first. The replies fall due at 10 ms and 15 ms, so at 20 ms
    // both are ready and their due times, not the order of the id list, must decide.
    bus.hear(request({0xA0}, 2), t0);
    bus.hear(request({0xA0}, 1), t0 + 5ms);
    Frame frame{};
    Drive::Clock::time_point next;
    // next_due() gives the time of the earliest waiting frame and returns false once nothing
    // waits, as the last check of this test shows.
    ASSERT_TRUE(bus.next_due(next));
    EXPECT_EQ(next, t0 + 10ms);
    EXPECT_FALSE(bus.take_due(frame, t0 + 9ms));
    ASSERT_TRUE(bus.take_due(frame, t0 + 20ms));
    EXPECT_EQ(frame.id, 0x102u);
    ASSERT_TRUE(bus.take_due(frame, t0 + 20ms));
    EXPECT_EQ(frame.id, 0x101u);
    EXPECT_FALSE(bus.next_due(next));
}

TEST(SimulatedBusTest, NoDriveForIdNone) {
    // With no drives there is nobody to send the pending frames, so the setting has no effect.
    SimulatedBus bus(DriveSettings::parse("id=none;pending=3"));
    EXPECT_TRUE(bus.drives().empty());
    bus.hear(request({0xA0}));
    Frame frame{};
    EXPECT_FALSE(bus.take_due(frame));
}

TEST(DriveSettingsTest, ParsesItemsAndRefusesUnknownOnes) {
    auto settings = DriveSettings::parse("id=none;delay=7;silent;version_fault=gap;init_status=0x1C;log=/tmp/x");
    EXPECT_TRUE(settings.ids.empty());
    EXPECT_EQ(settings.delay_ms, 7);
    EXPECT_TRUE(settings.silent);
    EXPECT_EQ(settings.version_fault, "gap");
    EXPECT_EQ(settings.initialize_status, 0x1Cu);
    EXPECT_EQ(settings.log, "/tmp/x");
    EXPECT_THROW(DriveSettings::parse("speed=3"), std::invalid_argument);
    // IDs end at 127, so 128 is the first value above the range.
    EXPECT_THROW(DriveSettings::parse("id=128"), std::invalid_argument);
    EXPECT_EQ(DriveSettings{}.ids, std::vector<int>{1});
    // The order of the list is kept, not sorted, and each ID may be decimal or hexadecimal.
    EXPECT_EQ(DriveSettings::parse("id=20,3,0x7").ids, (std::vector<int>{20, 3, 7}));
    // An ID list may hold no duplicate, no empty entry, no 0 and no mix of none with numbers. The
    // last two values are each one above their limit: 255 for a status byte and 4095 for the
    // stroke.
    for (const char* refused :
         {"id=3,3", "id=3,", "id=,3", "id=3;id=0", "id=none,3", "stuck=0", "move_fault=256", "overshoot=4096"}) {
        EXPECT_THROW(DriveSettings::parse(refused), std::invalid_argument) << refused;
    }
    EXPECT_TRUE(DriveSettings::parse("stuck").stuck);
    EXPECT_EQ(DriveSettings::parse("move_fault=0x20").move_fault, 0x20);
    EXPECT_EQ(DriveSettings::parse("overshoot=410").overshoot, 410);
    EXPECT_THROW(DriveSettings::parse("version_fault=late"), std::invalid_argument);
    EXPECT_EQ(DriveSettings{}.wear_percent, 0);
    EXPECT_EQ(DriveSettings{}.fault_at_move, 0);
    EXPECT_EQ(DriveSettings::parse("wear=2.5").wear_percent, 2.5);
    EXPECT_EQ(DriveSettings::parse("wear=100").wear_percent, 100);
    // A sign and a missing leading digit are accepted for wear, which is a plain decimal number
    // from 0 to 100, both ends included.
    EXPECT_EQ(DriveSettings::parse("wear=+.5").wear_percent, 0.5);
    EXPECT_EQ(DriveSettings::parse("fault_at_move=1001").fault_at_move, 1001);
    // Exponents, hexadecimal, nan and a trailing blank are refused although common conversion
    // functions would take some of them. A move number must be whole and not negative.
    for (const char* refused : {"wear=", "wear=100.01", "wear=-1", "wear=1e1", "wear=0x10", "wear=2.5.1", "wear=.",
                                "wear=nan", "wear=5 ", "fault_at_move=-1", "fault_at_move=1.5", "fault_at_move="}) {
        EXPECT_THROW(DriveSettings::parse(refused), std::invalid_argument) << refused;
    }
    EXPECT_EQ(DriveSettings{}.alone, 3);
    EXPECT_EQ(DriveSettings::parse("alone=0").alone, 0);
    // Blanks inside a path belong to it and do not end the setting.
    EXPECT_EQ(DriveSettings::parse("plug=/tmp/unit 1").plug, "/tmp/unit 1");
    for (const char* refused : {"plug=", "plug", "alone=-1", "alone="}) {
        EXPECT_THROW(DriveSettings::parse(refused), std::invalid_argument) << refused;
    }
}

// A unit is plugged by writing its file under another name and renaming it
// to the plug path, so that the bus never reads a file half written.
class PlugTest : public qxd7_test::TempFolderTest {
protected:
    PlugTest() : TempFolderTest("qxd7_plug_") {}

    Drive::Clock::time_point t0 = Drive::Clock::now();

    std::string plug() const { return in_folder("unit"); }
    // With delay=0 a reply is due at the time of its request, and the plug path makes the bus
    // follow the file instead of having a fixed drive.
    DriveSettings adapter() const { return DriveSettings::parse("delay=0;plug=" + plug()); }

    void plug_in(const std::string& settings) const {
        write_file("unit.new", settings);
        // On POSIX systems the rename replaces an existing unit file in one step, so plugging over
        // a present unit leaves no moment without a file.
        std::filesystem::rename(std::filesystem::u8path(in_folder("unit.new")), std::filesystem::u8path(plug()));
    }
    void unplug() const { std::filesystem::remove(std::filesystem::u8path(plug())); }

    // The replies on the bus to one request to ID 1, or none.
    static std::vector<Frame> exchange(SimulatedBus& bus, const Frame& frame, Drive::Clock::time_point at) {
        std::vector<Frame> replies;
        // plugged_in() is the call that looks at the plug file and swaps the unit, so it must come
        // before hear(). The queue is read in either case, so a reply left over from a removed
        // unit would show up.
        if (bus.plugged_in(at)) {
            bus.hear(frame, at);
        }
        Frame reply{};
        while (bus.take_due(reply, at + 1s)) {
            replies.push_back(reply);
        }
        return replies;
    }

    static int position(SimulatedBus& bus, Drive::Clock::time_point at) {
        auto replies = exchange(bus, request({0xA0}), at);
        EXPECT_EQ(replies.size(), 1u);
        // -1 is no valid position, so a missing reply also fails the caller's comparison instead
        // of crashing on an empty vector.
        return replies.empty() ? -1 : qxd7::Servo::decode_status(replies[0].data).position;
    }

    // Joins the text of five packets, at most 5 × 6 = 30 characters. Bytes 0 and 1 are the command
    // and the packet number; the first zero ends a packet's text, so packets of padding add
    // nothing.
    static std::string serial(SimulatedBus& bus, Drive::Clock::time_point at) {
        std::string text;
        for (std::uint8_t packet = 0; packet < 5; ++packet) {
            for (const Frame& reply : exchange(bus, request({0xE6, packet}), at)) {
                for (int i = 2; i < 8 && reply.data[i] != 0; ++i) {
                    text += static_cast<char>(reply.data[i]);
                }
            }
        }
        return text;
    }
};

TEST_F(PlugTest, AUnitIsOnTheBusOnlyWhileItsFileIsThereWithTheSettingsOfTheFile) {
    SimulatedBus bus(adapter(), t0);
    // A missing file is a normal state: the bus is built without error and simply has no drive.
    EXPECT_FALSE(bus.plugged_in(t0));
    EXPECT_TRUE(bus.drives().empty());

    // Line ends separate items as ';' does; the adapter's delay=0 holds for the unit.
    plug_in("sn=QXD7-0003;overshoot=60\nposition=100\n");
    EXPECT_TRUE(bus.plugged_in(t0 + 1s));
    EXPECT_EQ(serial(bus, t0 + 1s), "QXD7-0003");
    EXPECT_EQ(position(bus, t0 + 1s), 100);

    unplug();
    EXPECT_TRUE(exchange(bus, request({0xA0}), t0 + 2s).empty());
    EXPECT_TRUE(bus.drives().empty());
}

TEST_F(PlugTest, EachNewFileIsAFreshlyPoweredUnitAndTheSameFileKeepsItsUnit) {
    SimulatedBus bus(adapter(), t0);
    plug_in("position=100");
    ASSERT_TRUE(bus.plugged_in(t0));
    const Frame move = request({0xA1, 0xD0, 0x07, 0xD0, 0x07, 0, 0, 0});  // to 2000
    exchange(bus, move, t0);
    // From 100 to 2000 at 8190 raw/s takes about 232 ms. Seeing 2000 and not 100 proves that
    // looking at an unchanged file again does not power the unit up anew.
    EXPECT_EQ(position(bus, t0 + 5s), 2000);  // the same file: the same unit

    plug_in("position=100");  // another file with the same text, renamed over the first
    EXPECT_EQ(position(bus, t0 + 6s), 100);

    exchange(bus, move, t0 + 6s);
    auto path = std::filesystem::u8path(plug());
    // Only the modification time changes here, neither the name nor the text, and that alone must
    // count as a new unit.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + 1s);  // written anew
    EXPECT_EQ(position(bus, t0 + 11s), 100);

    exchange(bus, move, t0 + 11s);
    unplug();
    // The bus has to look while the file is gone; this call is what lets it notice the absence.
    EXPECT_FALSE(bus.plugged_in(t0 + 12s));
    write_file("unit", "position=100");  // the same name and text after an absence
    EXPECT_EQ(position(bus, t0 + 16s), 100);
}

TEST_F(PlugTest, APluggedUnitCountsItsMovesFromItsPowerUp) {
    SimulatedBus bus(adapter(), t0);
    const Frame move = request({0xA1, 0xD0, 0x07, 0xD0, 0x07, 0, 0, 0});
    // Yields -1 when nothing answers, which matches neither of the codes expected below.
    auto status = [&](Drive::Clock::time_point at) {
        auto replies = exchange(bus, request({0xA0}), at);
        return replies.empty() ? -1 : qxd7::Servo::decode_status(replies[0].data).status;
    };
    plug_in("fault_at_move=2");
    exchange(bus, move, t0);
    plug_in("fault_at_move=2");  // a fresh unit: its first move
    // Were the count carried over from the replaced unit, this would be move 2 and would fault;
    // the 0x00 that follows shows it is move 1.
    exchange(bus, move, t0 + 1s);
    EXPECT_EQ(status(t0 + 5s), 0x00);
    exchange(bus, move, t0 + 5s);
    // The second move goes to where the unit already stands, so its fault shows without any time
    // passing.
    EXPECT_EQ(status(t0 + 5s), 0x10);
}

TEST_F(PlugTest, AUnitUnpluggedMidConversationTakesItsUnsentRepliesWithIt) {
    DriveSettings settings = adapter();
    // Set after parsing, so that the reply is still waiting at 20 ms, when the unit is pulled.
    settings.delay_ms = 50;
    SimulatedBus bus(settings, t0);
    plug_in("pending=2");
    ASSERT_TRUE(bus.plugged_in(t0));
    bus.hear(request({0xA0}), t0);
    Frame frame{};
    ASSERT_TRUE(bus.take_due(frame, t0 + 10ms));  // a pending frame of its power-up
    unplug();
    EXPECT_FALSE(bus.plugged_in(t0 + 20ms));
    // One pending frame and the reply due at 50 ms were still queued. Neither may appear after the
    // unit has gone, even when the bus is read a second later.
    EXPECT_FALSE(bus.take_due(frame, t0 + 1s));
    Drive::Clock::time_point when;
    EXPECT_FALSE(bus.next_due(when));
}

TEST_F(PlugTest, APlugFileWithABadOrAnAdapterSettingIsNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"speed=3", "unknown simulator setting speed=3"},
        {"sn=A\nposition=5000", "bad simulator setting position=5000"},
        {"log=/tmp/x", "simulator setting log=/tmp/x belongs to the adapter, not to a plug file"},
        {"alone=1", "simulator setting alone=1 belongs to the adapter, not to a plug file"},
        {"plug=x", "simulator setting plug=x belongs to the adapter, not to a plug file"},
        {"write_status=8", "simulator setting write_status=8 belongs to the adapter, not to a plug file"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        plug_in(text);
        // The file is read while the bus is being built, so the constructor itself throws. The
        // message puts the plug path before the one offending item, even when a valid item
        // precedes it, as in the second case.
        EXPECT_EQ(qxd7_test::thrown_message<std::invalid_argument>([&] { SimulatedBus bus(adapter(), t0); }),
                  "plug file " + plug() + ": " + message);
    }
}

TEST(DriveSettingsTest, ReadsNumbersAsTheProgramDoes) {
    EXPECT_EQ(DriveSettings::parse("position=010").position, 10);  // never octal
    EXPECT_EQ(DriveSettings::parse("position=0x10").position, 16);
    EXPECT_EQ(DriveSettings::parse("delay=+5").delay_ms, 5);
    EXPECT_TRUE(DriveSettings::parse("silent=1").silent);
    // A flag may be given bare or as =1, but not as =0. The last two values are too large for 32
    // and 64 bits and must be refused, not wrapped round to a smaller number.
    for (const char* refused : {"position=0x", "position=1e3", "position=5 ", "delay=", "silent=0", "silent=yes",
                                "init_status=0x100000000", "fault=99999999999999999999"}) {
        EXPECT_THROW(DriveSettings::parse(refused), std::invalid_argument) << refused;
    }
}

}  // namespace
