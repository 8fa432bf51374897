/*
 * Checks how the path of a run's record is made from a template such as "r/{sn}/{utc}_{sn}.json".
 * A serial number is first cleaned on its own, then through the template, where "A/B" must become
 * "A_B" and so cannot add a folder. The start time is passed in as a fixed value, so the expected
 * names can be written out in full.
 */
#include "support/record_path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

TEST(SafeFileNamePart, GivesOneNameOnEveryFileSystem) {
    // Windows device names count in either case and before an extension, so "Nul.txt" gets a
    // leading "_", while "COM10" and "XCON" stay. Dots at the end become "_" one by one, but dots
    // alone give "unknown".
    const struct {
        std::string sn;
        std::string part;
    } cases[] = {
        {"QXD7-2026-000123", "QXD7-2026-000123"},
        {"QX D7/1\xC3\xBC", "QX_D7_1_"},  // one "_" for the two bytes of ü
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"", "unknown"},
        {".", "unknown"},
        {"..", "unknown"},
        {"...", "unknown"},
        {"AB.", "AB_"},
        {"v1.2..", "v1.2__"},
        {".hidden", ".hidden"},
        {"CON", "_CON"},
        {"con", "_con"},
        {"Nul.txt", "_Nul.txt"},
        {"aux.tar.gz", "_aux.tar.gz"},
        {"PRN", "_PRN"},
        {"COM1", "_COM1"},
        {"lpt9.log", "_lpt9.log"},
        {"COM0", "COM0"},
        {"COM10", "COM10"},
        {"CONSOLE", "CONSOLE"},
        {"XCON", "XCON"},
        {"CON ", "CON_"},
        {"NUL\xE2\x80\x8B", "NUL_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qxd7::safe_file_name_part(c.sn), c.part) << c.sn;
    }
}

TEST(RecordPath, FillsInThePlaceholdersEverywhere) {
    // 2026-12-31T11:08:35.123Z
    const auto start = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798715315123));
    // The time is written without colons, which Windows does not allow in file names.
    EXPECT_EQ(qxd7::resolved_record_path("r/{sn}/{utc}_{sn}.json", std::string("A/B"), start),
              "r/A_B/20261231T110835.123Z_A_B.json");
    EXPECT_EQ(qxd7::resolved_record_path("{sn}.xml", std::nullopt, start), "unknown.xml");
    EXPECT_EQ(qxd7::resolved_record_path("plain.json", std::string("x"), start), "plain.json");
    EXPECT_TRUE(qxd7::has_placeholder("a{utc}"));
    EXPECT_FALSE(qxd7::has_sn_placeholder("a{utc}"));
    EXPECT_FALSE(qxd7::has_placeholder("{SN}.json"));
}

// The cut is at the last separator before the first placeholder; without one the folder is ".".
TEST(RecordPath, FixedFolderIsTheOneAboveEveryPlaceholder) {
    EXPECT_EQ(qxd7::fixed_folder("results/{sn}/{utc}.json"), "results");
    EXPECT_EQ(qxd7::fixed_folder("a/b/{sn}.json"), "a/b");
    EXPECT_EQ(qxd7::fixed_folder("{sn}/x.json"), ".");
    EXPECT_EQ(qxd7::fixed_folder("{sn}.json"), ".");
    EXPECT_EQ(qxd7::fixed_folder("/{sn}.json"), "/");
    EXPECT_EQ(qxd7::fixed_folder("C:\\r\\{sn}\\x.json"), "C:\\r");
}

// Only the last dot of the file name starts an extension, not one in a folder or at the front.
TEST(RecordPath, NumberedNameKeepsTheExtension) {
    EXPECT_EQ(qxd7::numbered_path("r/a.json", 2), "r/a-2.json");
    EXPECT_EQ(qxd7::numbered_path("r/a.tar.gz", 3), "r/a.tar-3.gz");
    EXPECT_EQ(qxd7::numbered_path("r.d/a", 2), "r.d/a-2");
    EXPECT_EQ(qxd7::numbered_path("r/.hidden", 2), "r/.hidden-2");
}

}  // namespace
