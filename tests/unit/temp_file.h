#pragma once

// A test with a file of its own in the temporary directory, removed afterwards:
// prefix, the test's name and a random number make its name.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

namespace qxd7_test {

class TempFileTest : public ::testing::Test {
protected:
    explicit TempFileTest(std::string prefix, std::string suffix = "")
        : prefix_(std::move(prefix)), suffix_(std::move(suffix)) {}

    void SetUp() override {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                (prefix_ + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                 std::to_string(random()) + suffix_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    std::string path() const { return path_.u8string(); }

    // The file's bytes as they are on disk now.
    std::string contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::filesystem::path path_;

private:
    std::string prefix_;
    std::string suffix_;
};

}  // namespace qxd7_test
