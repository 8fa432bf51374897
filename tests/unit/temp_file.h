#pragma once

// A test with a file of its own in the temporary directory, removed afterwards:
// prefix, the test's name and a random number make its name.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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

// A test with a folder of its own in the temporary directory, removed with
// everything in it afterwards.
class TempFolderTest : public TempFileTest {
protected:
    explicit TempFolderTest(std::string prefix) : TempFileTest(std::move(prefix)) {}

    void SetUp() override {
        TempFileTest::SetUp();
        std::filesystem::create_directory(path_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    // The path of name in the folder, UTF-8.
    std::string in_folder(const std::string& name) const {
        return (path_ / std::filesystem::u8path(name)).u8string();
    }

    void write_file(const std::string& name, const std::string& text) const {
        std::ofstream(std::filesystem::u8path(in_folder(name)), std::ios::binary) << text;
    }

    std::string read_file(const std::string& name) const {
        std::ifstream in(std::filesystem::u8path(in_folder(name)), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // The names in the folder, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().u8string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace qxd7_test
