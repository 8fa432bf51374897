// Random UUIDs, version 4: the version and variant bits over any bytes, and
// fresh ones that differ.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <regex>
#include <set>
#include <string>

#include "support/uuid.h"

namespace {

const std::regex kVersion4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

TEST(Uuid, SetsVersionAndVariantBitsOverAnyBytes) {
    std::array<std::uint8_t, 16> ones{};
    ones.fill(0xFF);
    EXPECT_EQ(qxd7::uuid_v4_text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(qxd7::uuid_v4_text({}), "00000000-0000-4000-8000-000000000000");
    const std::array<std::uint8_t, 16> counting{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(qxd7::uuid_v4_text(counting), "00112233-4455-4677-8899-aabbccddeeff");
}

TEST(Uuid, FreshOnesHaveTheFormAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string uuid = qxd7::random_uuid_v4();
        ASSERT_TRUE(std::regex_match(uuid, kVersion4)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
