// PcanBus against the stand-in adapter library of the simulated drive. The
// stand-in reads its settings from QXD7_SIM when it is loaded and writes its
// call log when it is unloaded, so a log that exists right after a PcanBus
// is gone proves that the library was freed.

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "environment.h"
#include "qxd7/device_errors.h"
#include "qxd7/pcan_bus.h"
#include "qxd7/pcan_message.h"
#include "support/system_error.h"
#include "temp_file.h"
#include "thrown.h"
#include "virtual_clock.h"

namespace {

using qxd7::Frame;
using qxd7::PcanBus;
using qxd7_test::set_environment;
using qxd7_test::thrown_message;

const std::string kStandIn = QXD7_STAND_IN;
const std::string kStandInWithoutWrite = QXD7_STAND_IN_WITHOUT_WRITE;

// The call log has a name of its own, so that runs of the suite side by side
// never read each other's logs.
class PcanBusTest : public qxd7_test::TempFileTest {
protected:
    PcanBusTest() : TempFileTest("qxd7_pcan_", ".log") {}

    void SetUp() override {
        TempFileTest::SetUp();
        simulate("");
    }

    void TearDown() override {
        TempFileTest::TearDown();
        set_environment("QXD7_SIM", "");
    }

    // Settings for the next load of the stand-in, with the call log on.
    void simulate(const std::string& settings) {
        set_environment("QXD7_SIM", settings + ";log=" + path());
    }

    // The call log, or "" when the library was never loaded or is still loaded.
    std::string log() const { return contents(); }
};

TEST_F(PcanBusTest, SettingsAreRefusedBeforeTheLibraryIsLoaded) {
    struct Case {
        int channel;
        int bitrate;
        const char* message;
    };
    const Case cases[] = {
        {0, 1000000, "PCAN channel 范围必须为 1..65535"},
        {65536, 1000000, "PCAN channel 范围必须为 1..65535"},
        {-1, 5, "PCAN channel 范围必须为 1..65535"},
        {0x51, 5, "PCAN 波特率须为 125000、250000、500000 或 1000000"},
        {0x51, 800000, "PCAN 波特率须为 125000、250000、500000 或 1000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channel) + " " + std::to_string(c.bitrate));
        EXPECT_EQ(thrown_message<std::invalid_argument>([&] { PcanBus bus(c.channel, c.bitrate, kStandIn); }),
                  c.message);
    }
    EXPECT_EQ(log(), "");
}

TEST_F(PcanBusTest, OpensTheChannelAtTheRateCodeAndClosesItOnDestruction) {
    const std::pair<int, const char*> rates[] = {
        {125000, "0x031C"}, {250000, "0x011C"}, {500000, "0x001C"}, {1000000, "0x0014"}};
    for (const auto& [bitrate, code] : rates) {
        SCOPED_TRACE(bitrate);
        { PcanBus bus(0x51, bitrate, kStandIn); }
        EXPECT_EQ(log(), std::string("load\n") + "initialize channel=0x51 btr0btr1=" + code +
                             " hwtype=0 ioport=0 interrupt=0\n"
                             "uninitialize channel=0x51\n"
                             "counts initialize=1 uninitialize=1 read=0 write=0\n"
                             "unload\n");
    }
}

TEST_F(PcanBusTest, MissingEntryPointIsNamedAndTheLibraryUnloaded) {
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { PcanBus bus(0x51, 1000000, kStandInWithoutWrite); }),
              "PCAN 运行库缺少接口：CAN_Write");
    EXPECT_EQ(log(), "load\ncounts initialize=0 uninitialize=0 read=0 write=0\nunload\n");
}

TEST_F(PcanBusTest, InitializeStatusIsReportedAndTheLibraryUnloadedWithoutUninitialize) {
    simulate("init_status=0x1C");
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { PcanBus bus(0x51, 1000000, kStandIn); }),
              "PCAN 错误码：0x1C");
    EXPECT_EQ(log(),
              "load\ninitialize channel=0x51 btr0btr1=0x0014 hwtype=0 ioport=0 interrupt=0\n"
              "counts initialize=1 uninitialize=0 read=0 write=0\nunload\n");
}

TEST_F(PcanBusTest, ReceiveWithoutTimeOnAnEmptyQueueReadsOnce) {
    {
        PcanBus bus(0x51, 1000000, kStandIn);
        Frame frame{};
        frame.id = 0x123;
        EXPECT_FALSE(bus.receive(frame, 0));
        EXPECT_EQ(frame.id, 0x123u);  // untouched
    }
    EXPECT_NE(log().find("read=1 write=0"), std::string::npos) << log();
}

TEST_F(PcanBusTest, TimeOutOnAnEmptyQueuePollsUntilItsDeadlineAndNotBefore) {
    {
        PcanBus bus(0x51, 1000000, kStandIn);
        qxd7_test::VirtualClock clock;  // the 30 ms pass exactly, however busy the machine
        Frame frame{};
        frame.id = 0x123;
        const auto start = clock.now();
        EXPECT_FALSE(bus.receive(frame, 30));
        EXPECT_EQ(clock.now() - start, std::chrono::milliseconds(30));
        EXPECT_EQ(frame.id, 0x123u);
    }
    // A read at the start and after each 1 ms sleep, not one at each end.
    EXPECT_NE(log().find("read=31 write=0"), std::string::npos) << log();
}

TEST_F(PcanBusTest, SentFrameReachesTheAdapterAndItsRepliesComeBackOfEveryKind) {
    // Each reply is preceded by four foreign frames; the fourth is an adapter
    // status message, which comes back as a report (frame_kind::kError).
    simulate("foreign=4;delay=0");
    {
        PcanBus bus(0x51, 1000000, kStandIn);
        Frame request{};
        request.id = 1;
        request.dlc = 1;
        request.data[0] = 0xA0;
        bus.send(request);

        Frame frames[5];
        for (Frame& frame : frames) {
            ASSERT_TRUE(bus.receive(frame, 1000));
        }
        EXPECT_EQ(frames[0].id, 0x181u);
        EXPECT_EQ(frames[1].dlc, 7u);
        EXPECT_EQ(frames[2].data[0], 0xA1u);
        EXPECT_EQ(frames[3].flags, qxd7::frame_kind::kError);
        EXPECT_EQ(frames[4].id, 0x101u);
        EXPECT_EQ(frames[4].dlc, 8u);
        EXPECT_EQ(frames[4].data[0], 0xA0u);
        EXPECT_EQ(frames[4].flags, 0u);
        Frame none{};
        EXPECT_FALSE(bus.receive(none, 5));
    }
    EXPECT_NE(log().find("write 001 1 A0\n"), std::string::npos) << log();
}

TEST_F(PcanBusTest, AdapterStatusesOfReadAndWriteAreErrorsInUpperCaseHex) {
    Frame request{};
    request.id = 1;
    request.dlc = 1;
    request.data[0] = 0xA5;
    {
        simulate("write_status=0x4AB");
        PcanBus bus(0x51, 1000000, kStandIn);
        EXPECT_EQ(thrown_message<std::runtime_error>([&] { bus.send(request); }), "PCAN 错误码：0x4AB");
        try {
            bus.send(request);
        } catch (const qxd7::Unacknowledged&) {
            ADD_FAILURE() << "0x4AB is no bus status of a missing node";
        } catch (const qxd7::TransportError&) {
        }
    }
    const char* read_cases[][2] = {{"read_status=0x1C00", "PCAN 错误码：0x1C00"},
                                   {"read_status=0x21", "PCAN 错误码：0x21"}};  // "empty" combined with another bit
    for (const auto& c : read_cases) {
        simulate(c[0]);
        PcanBus bus(0x51, 1000000, kStandIn);
        Frame frame{};
        EXPECT_EQ(thrown_message<std::runtime_error>([&] { bus.receive(frame, 0); }), c[1]);
    }
}

// With plug=PATH and no file PATH the stand-in is an adapter alone on its bus:
// what the program meets there is what it meets on a bench without a unit.
TEST_F(PcanBusTest, AloneOnItsBusTheAdapterKeepsFramesThenReportsABusHeavyBusAndAFullQueue) {
    const std::filesystem::path plug = std::filesystem::u8path(path() + ".plug");
    simulate("delay=0;alone=3;plug=" + plug.u8string());
    Frame status_request{};
    status_request.id = 1;
    status_request.dlc = 1;
    status_request.data[0] = 0xA0;
    auto replies = [](PcanBus& bus) {
        std::vector<Frame> frames;
        Frame frame{};
        while (bus.receive(frame, 5)) {
            frames.push_back(frame);
        }
        return frames;
    };
    {
        PcanBus bus(0x51, 1000000, kStandIn);
        for (int i = 0; i < 3; ++i) {
            bus.send(status_request);  // kept by the controller, unacknowledged
        }
        EXPECT_TRUE(replies(bus).empty());
        // Both mean that no node acknowledges: a station waiting for a unit takes them for none.
        EXPECT_EQ(thrown_message<qxd7::Unacknowledged>([&] { bus.send(status_request); }), "PCAN 错误码：0x8");
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(thrown_message<qxd7::Unacknowledged>([&] { bus.send(status_request); }), "PCAN 错误码：0x80");
        }
        // The bus-heavy status message comes back as a report, once.
        auto reports = replies(bus);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].flags, qxd7::frame_kind::kError);
        EXPECT_EQ(reports[0].id, qxd7::kAdapterReportClass);
        EXPECT_EQ(reports[0].data, (std::array<std::uint8_t, 8>{0, 0, 0, 8, 0, 0, 0, 0}));

        // A unit plugged in gets the three kept requests first: four replies at once.
        std::ofstream(std::filesystem::u8path(path() + ".new")) << "position=100\n";
        std::filesystem::rename(std::filesystem::u8path(path() + ".new"), plug);
        bus.send(status_request);
        auto answers = replies(bus);
        ASSERT_EQ(answers.size(), 4u);
        for (const Frame& answer : answers) {
            EXPECT_EQ(answer.id, 0x101u);
            EXPECT_EQ(answer.data[2], 100u);  // the position of the plug file
        }

        // Unplugged, the count starts again from nothing.
        std::filesystem::remove(plug);
        for (int i = 0; i < 3; ++i) {
            bus.send(status_request);
        }
        EXPECT_EQ(thrown_message<std::runtime_error>([&] { bus.send(status_request); }), "PCAN 错误码：0x8");
        EXPECT_EQ(replies(bus).size(), 1u);
    }
    EXPECT_NE(log().find("write=11\n"), std::string::npos) << log();
}

TEST_F(PcanBusTest, MalformedFrameNeverReachesTheAdapter) {
    {
        PcanBus bus(0x51, 1000000, kStandIn);
        Frame frame{};
        frame.id = 1;  // dlc 0
        EXPECT_EQ(thrown_message<std::invalid_argument>([&] { bus.send(frame); }),
                  "须使用 ID 1～127 的经典 CAN 标准数据帧");
    }
    EXPECT_NE(log().find("write=0"), std::string::npos) << log();
}

TEST_F(PcanBusTest, LibraryPathThatIsNotUtf8OrDoesNotExist) {
    EXPECT_EQ(thrown_message<std::invalid_argument>([&] { PcanBus bus(0x51, 1000000, "bad\xff.so"); }),
              "DLL 路径不是有效的 UTF-8 文本");
    EXPECT_EQ(thrown_message<std::invalid_argument>([&] { PcanBus bus(0x51, 1000000, "\xe4\xb8"); }),
              "DLL 路径不是有效的 UTF-8 文本");
    const std::string path = ::testing::TempDir() + "no_such_library_qxd7";
    std::string missing = thrown_message<std::runtime_error>([&] { PcanBus bus(0x51, 1000000, path); });
    const std::string where = "；查找位置：--dll 指定的 " + path + "；请用 --dll 指定 PCAN-Basic 库";
#if defined(_WIN32)
    // The system's text is in the system's language; that there is one is checked first.
    EXPECT_EQ(missing.find("无法加载与程序位数一致的 PCANBasic.dll；Windows 错误码：126（"), 0u) << missing;
    EXPECT_EQ(missing,
              "无法加载与程序位数一致的 PCANBasic.dll；" + qxd7::system_error_text(126, "Windows 错误码：") + where);
#else
    EXPECT_EQ(missing, "无法加载与程序位数一致的 libpcanbasic.so；系统错误码：2（No such file or directory）" + where);
    // A file that is there but no library: the loader's own reason, and nothing about where to look.
    std::string refused =
        thrown_message<std::runtime_error>([&] { PcanBus bus(0x51, 1000000, ::testing::TempDir()); });
    EXPECT_EQ(refused.rfind("无法加载与程序位数一致的 libpcanbasic.so；" + ::testing::TempDir(), 0), 0u) << refused;
    EXPECT_EQ(refused.find("查找位置"), std::string::npos) << refused;
#endif
    EXPECT_EQ(log(), "");
}

}  // namespace
