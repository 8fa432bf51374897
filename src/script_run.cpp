/*
 * Loads a script in two stages and runs it in a third: the whole text is read, then cut into lines
 * that are parsed into commands, and the finished list is later walked through the caller's
 * callbacks. Loading executes nothing, so a wrong line near the end is found before the first
 * command goes out. Loading and running put the same line prefix before an error message, with the
 * number counted at load time and stored in the script line.
 */
#include "script_run.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "interrupt.h"
#include "output.h"
#include "qxd7/text_file.h"
#include "words.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string read_all(const std::string& path) {
    std::string text;
    char buffer[4096];
    bool failed = false;
    if (path == "-") {
        // Through std::cin, which on Windows reads the console as UTF-8.
        while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
            // The last block is usually short: read() then reports failure, but gcount() still
            // tells how many bytes came. An input of 5000 bytes arrives as 4096 and then 904, and
            // without the second half of the condition those 904 would be lost.
            text.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
        }
        failed = std::cin.bad() || std::ferror(stdin);
    } else {
        std::unique_ptr<std::FILE, FileCloser> file(qxd7::text_file::open_for_reading(path));
        for (std::size_t got; file && (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
            text.append(buffer, got);
        }
        failed = !file || std::ferror(file.get());  // a directory, for one
    }
    // Ctrl+C while the script is still read (typed in, from a slow pipe) ends
    // the command: on POSIX it breaks the read off (EINTR), on Windows it ends
    // a console read as if the input had ended there.
    if (interrupt_requested()) {
        throw qxd7::Interrupted{};
    }
    // Tested only after the interrupt, because a read broken off by Ctrl+C can set failed too and
    // would then be reported as an unreadable file.
    if (failed) {
        throw std::runtime_error("无法打开脚本文件：" + path);
    }
    return text;
}

std::string line_prefix(int number) {
    return "第 " + std::to_string(number) + " 行：";
}

}  // namespace

Script load_script(const std::string& path) {
    std::string text = read_all(path);
    // compare() stops at the end of a shorter text, so a script of fewer than three bytes simply
    // compares unequal.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    Script script;
    int number = 0;
    // The <= gives the text after the last newline its turn. "a\nb" has size 3: lines start at 0
    // and 2, then start becomes 4 and the loop ends. For "a\n" the second turn starts at 2, finds
    // an empty line and skips it.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Counted before blank lines and comments are skipped, so the number matches what an
        // editor shows.
        ++number;
        std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        try {
            std::vector<std::string> words = split_words(line);
            if (words[0] == "shell" || words[0] == "run") {
                throw std::invalid_argument("脚本中不能使用命令：" + words[0]);
            }
            script.push_back({number, line, parse_command(words)});
        } catch (const std::exception& error) {
            throw std::invalid_argument(line_prefix(number) + error.what());
        }
    }
    return script;
}

void run_script(const Script& script, const ScriptActions& actions) {
    for (const ScriptLine& line : script) {
        if (actions.interrupted()) {
            return;
        }
        try {
            // The echo is inside the try block as well, so an exception thrown while printing also
            // gets the line number.
            std::cout << "[" << line.number << "] " << line.text << "\n";
            flush_output();
            const std::string& name = line.command.name;
            if (name == "quit" || name == "exit") {
                return;
            }
            if (name == "help") {
                actions.print_usage();
            } else {
                actions.execute(line.command);
            }
        } catch (const std::exception& error) {
            throw std::runtime_error(line_prefix(line.number) + error.what());
        }
    }
}
