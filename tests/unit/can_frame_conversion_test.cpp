// qxd7::Frame ⇄ the kernel's can_frame (qxd7/can_frame_conversion.h). The
// frames are written as candump texts, read back with from_candump: the
// notation is the kernel's own, so each text is the can_frame as candump
// would write it.

#include "qxd7/can_frame_conversion.h"

#include <linux/can/error.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <gtest/gtest.h>

#include "qxd7/candump_format.h"
#include "scripted_bus.h"  // describe

namespace {

using qxd7::Frame;
using qxd7_test::describe;

can_frame kernel_frame(canid_t can_id, std::uint8_t dlc, std::initializer_list<std::uint8_t> bytes) {
    can_frame frame{};
    frame.can_id = can_id;
    frame.can_dlc = dlc;
    std::copy(bytes.begin(), bytes.end(), frame.data);
    return frame;
}

struct Case {
    const char* what;
    can_frame kernel;
    const char* text;
};

TEST(CanFrameConversion, EveryKindOfKernelFrameBecomesTheFrameOfItsTextAndBack) {
    const Case cases[] = {
        {"data frame", kernel_frame(0x101, 8, {0xA0, 0, 0x10, 0, 0x20, 0, 0, 0}), "101#A000100020000000"},
        {"extended id", kernel_frame(0x1ABCDE | CAN_EFF_FLAG, 2, {0xA0, 0x77}), "001ABCDE#A077"},
        {"remote frame", kernel_frame(0x456 | CAN_RTR_FLAG, 2, {}), "456#R2"},
        {"extended remote frame", kernel_frame(0x101 | CAN_EFF_FLAG | CAN_RTR_FLAG, 8, {}), "00000101#R8"},
        {"error frame: controller problem",
         kernel_frame(CAN_ERR_FLAG | CAN_ERR_CRTL, 8, {0, CAN_ERR_CRTL_RX_WARNING, 0, 0, 0, 0, 0, 0}),
         "20000004#0004000000000000"},
    };
    for (const Case& c : cases) {
        Frame frame = qxd7::from_can_frame(c.kernel);
        EXPECT_EQ(describe(frame), describe(qxd7::from_candump(c.text))) << c.what;
        EXPECT_EQ(qxd7::to_candump(frame), c.text) << c.what;
        can_frame back = qxd7::to_can_frame(frame);
        EXPECT_EQ(std::memcmp(&back, &c.kernel, sizeof back), 0) << c.what;
    }
}

TEST(CanFrameConversion, AStandardIdentifierIsMaskedToItsElevenBits) {
    EXPECT_EQ(describe(qxd7::from_can_frame(kernel_frame(0x1FFFF800 | 0x123, 1, {0xA0}))),
              describe(qxd7::from_candump("123#A0")));
}

}  // namespace
