// The error code of each kind of error, also when a script line's error
// nests the one its command threw.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "qxd7/device_errors.h"
#include "qxd7/motion.h"
#include "support/file_error.h"
#include "verdict/error_code.h"
#include "verdict/expect.h"

namespace {

// What a script line throws when its command threw `inner`.
template <class Outer, class Inner>
std::string code_nested(const Inner& inner) {
    try {
        try {
            throw inner;
        } catch (const std::exception&) {
            std::throw_with_nested(Outer("第 3 行：…"));
        }
    } catch (const std::exception& error) {
        return error_code_of(error);
    }
    return "";
}

TEST(ErrorCode, NamesEachKind) {
    EXPECT_EQ(error_code_of(qxd7::StatusCodeReported(qxd7::Feedback{}, 0)), "status_code");
    EXPECT_EQ(error_code_of(qxd7::NotArrived("未在等待时间内到达目标位置")), "not_arrived");
    EXPECT_EQ(error_code_of(CheckFailed("检查未通过：…")), "check_failed");
    EXPECT_EQ(error_code_of(qxd7::NoReply("等待回复超时")), "no_reply");
    EXPECT_EQ(error_code_of(qxd7::BadReply("版本数据包缺失或顺序错误")), "bad_reply");
    EXPECT_EQ(error_code_of(qxd7::TransportError("PCAN 错误码：0x1")), "transport");
    EXPECT_EQ(error_code_of(qxd7::FileError("无法写入 CSV 文件：x")), "file");
    EXPECT_EQ(error_code_of(std::invalid_argument("位移必须在 0～30 mm 范围内")), "script_refused");
    EXPECT_EQ(error_code_of(std::runtime_error("?")), "other");
    EXPECT_EQ(error_code_of(qxd7::UnitFault("?")), "other");
}

TEST(ErrorCode, LooksThroughTheLinesWrapping) {
    EXPECT_EQ((code_nested<qxd7::UnitFault>(CheckFailed("检查未通过"))), "check_failed");
    EXPECT_EQ((code_nested<qxd7::UnitFault>(qxd7::StatusCodeReported(qxd7::Feedback{}, 0))), "status_code");
    EXPECT_EQ((code_nested<std::runtime_error>(qxd7::NoReply("等待回复超时"))), "no_reply");
    EXPECT_EQ((code_nested<std::runtime_error>(std::runtime_error("?"))), "other");
    // The wrapper's own kind counts when the nested error's does not.
    EXPECT_EQ((code_nested<qxd7::FileError>(std::runtime_error("?"))), "file");
}

TEST(ErrorCode, OfAnEarlyEnd) {
    EXPECT_EQ(aborted_error_code(130), "interrupted");
    EXPECT_EQ(aborted_error_code(143), "terminated");
    EXPECT_EQ(aborted_error_code(129), "terminated");
}

}  // namespace
