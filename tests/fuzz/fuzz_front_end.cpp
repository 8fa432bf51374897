// The whole front end in a dry run: the program's own entry point (compiled
// under another name for this target) with fuzzed argument words and menu
// input. Nothing can reach a bus: --dry-run always comes first, so every read
// is a frame preview and watch sends one request. The program's waits run on
// a virtual clock (VirtualClock below), so that sleep takes its own path
// through the code, and an hour of it no time.
//
// Input: the first line holds the argument words, split at every blank
// (two blanks make an empty word; an empty line makes no words); the rest is
// standard input, which the menu and its prompts read.
//
// Each input runs twice. First with working output: the exit status is 0 or
// 1, a script command that fails writes exactly one "错误：" line on
// standard error and one that succeeds writes nothing there, the menu ends
// with its closing line and status 0. Then again with standard output failing
// after a number of bytes taken from the input: the output up to that point
// is the same, a script command that had succeeded now ends with status 1
// and "错误：无法写入标准输出" (with "第 N 行：" before the message when a
// line of a script lost it), and the menu still ends with 0.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "qxd7/sleep.h"

// src/main.cpp's main, renamed by a compile definition of this target.
int qxd7_demo_main(int argc, char** argv);

namespace {

using qxd7_fuzz::shown;

// The wait clock of this target: a time that only sleeps move on, and each by
// a minute at least, as a wake-up that late would. The waits go by the clock,
// not by what they asked for, so they take it in their stride: sleep 3600
// takes 60 sleeps, and every input runs in milliseconds.
class VirtualClock : public qxd7::WaitClock {
public:
    std::chrono::steady_clock::time_point now() override { return now_; }
    void sleep(std::chrono::nanoseconds duration) override {
        now_ += std::max<std::chrono::nanoseconds>(duration, std::chrono::minutes(1));
    }

private:
    std::chrono::steady_clock::time_point now_{};
};

VirtualClock virtual_clock;

// Collects what is written, and refuses everything after limit bytes, as a
// full disk or a closed pipe does.
class Sink : public std::streambuf {
public:
    explicit Sink(std::size_t limit = std::numeric_limits<std::size_t>::max()) : limit_(limit) {}

    std::string text;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        if (text.size() >= limit_) {
            return traits_type::eof();
        }
        text.push_back(traits_type::to_char_type(c));
        return c;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::size_t room = limit_ - std::min(limit_, text.size());
        std::size_t taken = std::min(room, static_cast<std::size_t>(n));
        text.append(s, taken);
        return static_cast<std::streamsize>(taken);
    }

private:
    std::size_t limit_;
};

struct Run {
    int status;
    std::string out;
    std::string err;
};

Run run_program(const std::vector<std::string>& words, const std::string& input, std::size_t out_limit) {
    std::vector<std::string> args{"qxd7_demo", "--dry-run"};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());  // a NUL in a word ends it, as in a real argv
    }
    argv.push_back(nullptr);

    Sink out(out_limit);
    Sink err;
    std::istringstream in(input);
    std::streambuf* saved_out = std::cout.rdbuf(&out);
    std::streambuf* saved_err = std::cerr.rdbuf(&err);
    std::streambuf* saved_in = std::cin.rdbuf(in.rdbuf());
    std::cout.clear();
    std::cerr.clear();
    std::cin.clear();
    int status = qxd7_demo_main(static_cast<int>(args.size()), argv.data());
    std::cout.rdbuf(saved_out);
    std::cerr.rdbuf(saved_err);
    std::cin.rdbuf(saved_in);
    std::cout.clear();
    std::cerr.clear();
    std::cin.clear();
    return {status, out.text, err.text};
}

const std::string kErrorPrefix = "错误：";
const std::string kMenuHeading = "QX-D7 微型伺服驱动器 | 设备 ID：";

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every line on standard error is an error line.
void check_error_lines(const std::string& err, const std::string& context) {
    for (std::size_t start = 0; start < err.size();) {
        std::size_t end = err.find('\n', start);
        FUZZ_CHECK(end != std::string::npos, context + ": standard error ends without a line feed: " + shown(err));
        FUZZ_CHECK(err.compare(start, kErrorPrefix.size(), kErrorPrefix) == 0,
                   context + ": a line on standard error without 错误：: " + shown(err.substr(start, end - start)));
        start = end + 1;
    }
}

// "错误：无法写入标准输出\n", or "错误：第 N 行：无法写入标准输出\n" from a script.
bool is_lost_output_error(const std::string& err) {
    const std::string message = "无法写入标准输出\n";
    if (!starts_with(err, kErrorPrefix) || !ends_with(err, message) ||
        err.size() < kErrorPrefix.size() + message.size()) {
        return false;
    }
    std::string line = err.substr(kErrorPrefix.size(), err.size() - kErrorPrefix.size() - message.size());
    if (line.empty()) {
        return true;
    }
    const std::string before = "第 ", after = " 行：";
    if (!starts_with(line, before) || !ends_with(line, after) || line.size() <= before.size() + after.size()) {
        return false;
    }
    std::string number = line.substr(before.size(), line.size() - before.size() - after.size());
    return number.find_first_not_of("0123456789") == std::string::npos && number[0] != '0';
}

std::uint64_t fnv1a(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qxd7::stand_in_wait_clock(&virtual_clock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* begin = reinterpret_cast<const char*>(data);
    const char* line_end = static_cast<const char*>(std::memchr(begin, '\n', size));
    std::string line(begin, line_end ? line_end : begin + size);
    std::string input = line_end ? std::string(line_end + 1, begin + size) : std::string();

    std::vector<std::string> words;
    if (!line.empty()) {
        for (std::size_t start = 0;;) {
            std::size_t blank = line.find(' ', start);
            words.push_back(line.substr(start, blank - start));
            if (blank == std::string::npos) {
                break;
            }
            start = blank + 1;
        }
    }
    if (words.size() > 64) {
        return 0;  // nothing new lies beyond a few dozen words
    }

    Run first = run_program(words, input, std::numeric_limits<std::size_t>::max());
    std::string context = "words '" + shown(line) + "'";
    bool menu = starts_with(first.out, kMenuHeading);
    FUZZ_CHECK(first.status == 0 || first.status == 1, context + ": exit status " + std::to_string(first.status));
    check_error_lines(first.err, context);
    if (menu) {
        FUZZ_CHECK(first.status == 0, context + ": the menu ended with status " + std::to_string(first.status));
        FUZZ_CHECK(ends_with(first.out, "已退出控制程序。\n"),
                   context + ": the menu did not end with its closing line");
    } else if (first.status == 0) {
        FUZZ_CHECK(first.err.empty(), context + ": a successful command wrote on standard error: " + shown(first.err));
    } else {
        FUZZ_CHECK(std::count(first.err.begin(), first.err.end(), '\n') == 1,
                   context + ": a failed command wrote more than one error line: " + shown(first.err));
    }

    if (first.out.empty()) {
        return 0;
    }
    std::size_t limit = fnv1a(data, size) % first.out.size();
    Run second = run_program(words, input, limit);
    context += " with output lost after " + std::to_string(limit) + " bytes";
    FUZZ_CHECK(second.out == first.out.substr(0, limit), context + ": the output before the loss differs");
    check_error_lines(second.err, context);
    if (menu) {
        FUZZ_CHECK(second.status == 0, context + ": the menu ended with status " + std::to_string(second.status));
    } else if (first.status == 0) {
        FUZZ_CHECK(second.status == 1 && is_lost_output_error(second.err),
                   context + ": status " + std::to_string(second.status) + ", standard error " + shown(second.err));
    } else {
        FUZZ_CHECK(second.status == 1, context + ": a failed command now ends with " + std::to_string(second.status));
    }
    return 0;
}
