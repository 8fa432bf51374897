#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <iostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>

#include "cli/console.h"
#include "cli/interrupt.h"
#include "support/system_error.h"
#include "support/utf16_windows.h"

// The MinGW runtime would otherwise expand wildcards in the arguments before
// wmain sees them; a word such as *.dll reaches the program as typed, as it
// does from a POSIX shell that quotes it.
extern "C" {
int _dowildcard = 0;
}

namespace console {

namespace {

// Sleep(1) and every other wait of the process last about one millisecond
// instead of a whole default timer tick (15.6 ms), for the life of the
// process: raised before main, restored at exit.
struct TimerResolution {
    TimerResolution() { timeBeginPeriod(1); }
    ~TimerResolution() { timeEndPeriod(1); }
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;
};
const TimerResolution timer_resolution;

void (*interrupt_handler)(int) = nullptr;

// Set after the handler has run for a stop; a read of standard input waits
// on it, since the console may end a read before it runs the handler.
HANDLE interrupt_event = nullptr;

// The stop a console event stands for, as the POSIX signal of the same
// meaning: Ctrl+C is SIGINT (130); Ctrl+Break, which is also what a station
// or a CI runner sends a process group to end it, and logoff and shutdown are
// SIGTERM (143); a closed console window is a hang-up, SIGHUP (129). 0 for
// none.
int stop_of(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: return stop_signal::interrupt;
        case CTRL_BREAK_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: return stop_signal::terminate;
        case CTRL_CLOSE_EVENT: return stop_signal::hang_up;
        default: return 0;
    }
}

// The console calls this on a thread of its own. Unlike the runtime's signal(),
// which falls back to the default action after one delivery, it stays in
// force, so every event reaches the handler.
BOOL WINAPI on_console_event(DWORD event) {
    const int stop = stop_of(event);
    if (stop == 0 || interrupt_handler == nullptr) {
        return FALSE;  // the default action
    }
    interrupt_handler(stop);
    SetEvent(interrupt_event);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        return TRUE;
    }
    // After a close, logoff or shutdown event the system ends the process as
    // soon as the handler returns, and at the latest a few seconds after the
    // event. The handler waits instead, so that the main thread can end the
    // run, write its records and leave with its own exit status, which ends
    // this thread too.
    Sleep(INFINITE);
    return TRUE;
}

// Standard input for std::cin, read so that Ctrl+C ends a read that waits for
// a line, as a signal does on POSIX: a console read is ended by the console
// itself; a pipe is polled and the wait gives up on Ctrl+C. Either way the
// read ends only after the handler has run, so the caller sees the flag set.
// A file never blocks and is read plainly, and so is a pipe that cannot be
// polled (there Ctrl+C takes effect once the next line arrives). Bytes pass
// unchanged: a CR before LF stays, and the callers trim it.
class InterruptibleInput : public std::streambuf {
public:
    InterruptibleInput() : input_(GetStdHandle(STD_INPUT_HANDLE)) {
        DWORD mode = 0;
        if (input_ == nullptr || input_ == INVALID_HANDLE_VALUE) {
            kind_ = Kind::none;
        } else if (GetConsoleMode(input_, &mode)) {
            kind_ = Kind::console;
        } else if (GetFileType(input_) == FILE_TYPE_PIPE) {
            kind_ = Kind::pipe;
        } else {
            kind_ = Kind::file;
        }
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        ResetEvent(interrupt_event);
        std::size_t size = 0;
        switch (kind_) {
            case Kind::console: size = read_console(); break;
            case Kind::pipe: size = read_pipe(); break;
            case Kind::file: size = read_file(); break;
            case Kind::none: break;
        }
        if (size == 0) {
            return traits_type::eof();
        }
        setg(buffer_, buffer_, buffer_ + size);
        return traits_type::to_int_type(*gptr());
    }

private:
    enum class Kind { none, console, pipe, file };
    static constexpr DWORD kWide = 1024;

    // UTF-16 from the console, whatever its input code page, as UTF-8. A high
    // surrogate at the end of one read waits for its partner in the next.
    std::size_t read_console() {
        wchar_t* start = wide_ + (pending_ ? 1 : 0);
        DWORD count = 0;
        SetLastError(ERROR_SUCCESS);
        BOOL ok = ReadConsoleW(input_, start, kWide - (pending_ ? 1 : 0), &count, nullptr);
        if (!ok || count == 0) {
            if (GetLastError() == ERROR_OPERATION_ABORTED) {  // Ctrl+C
                WaitForSingleObject(interrupt_event, 100);
            }
            return 0;
        }
        DWORD units = count + (pending_ ? 1 : 0);
        if (!pending_ && wide_[0] == 0x1A) {  // Ctrl+Z at the start of a line ends console input
            return 0;
        }
        pending_ = units > 1 && wide_[units - 1] >= 0xD800 && wide_[units - 1] <= 0xDBFF;
        std::string text = qxd7::utf8_from_utf16(wide_, static_cast<int>(units - (pending_ ? 1 : 0)));
        if (pending_) {
            wide_[0] = wide_[units - 1];
        }
        if (text.size() > sizeof buffer_) {
            return 0;
        }
        std::copy(text.begin(), text.end(), buffer_);
        return text.size();
    }

    std::size_t read_pipe() {
        while (peekable_ && interrupt_event != nullptr) {
            DWORD available = 0;
            if (!PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr)) {
                if (GetLastError() == ERROR_BROKEN_PIPE) {
                    return 0;  // the writer has gone
                }
                peekable_ = false;  // a pipe that cannot be peeked (Wine's host pipes) is read as a file
                break;
            }
            if (available > 0) {
                DWORD wanted = available < sizeof buffer_ ? available : static_cast<DWORD>(sizeof buffer_);
                DWORD count = 0;
                return ReadFile(input_, buffer_, wanted, &count, nullptr) ? count : 0;
            }
            if (WaitForSingleObject(interrupt_event, 10) == WAIT_OBJECT_0) {
                return 0;
            }
        }
        return read_file();
    }

    std::size_t read_file() {
        DWORD count = 0;
        return ReadFile(input_, buffer_, static_cast<DWORD>(sizeof buffer_), &count, nullptr) ? count : 0;
    }

    HANDLE input_;
    Kind kind_;
    bool peekable_ = true;
    bool pending_ = false;
    wchar_t wide_[kWide];
    char buffer_[kWide * 3];
};

}  // namespace

void use_utf8() {
    SetConsoleOutputCP(65001);
    SetConsoleCP(65001);
    // Bytes out as the program writes them: one LF per line, never CR LF, and
    // no translation that could split a UTF-8 sequence.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The runtime writes to an unbuffered console one byte at a time, and a
    // console shows each byte of a UTF-8 character on its own as garbage. With
    // a buffer every flush hands the console whole texts; std::cout is flushed
    // at each prompt and before anything goes to std::cerr (which is tied to it
    // and flushes after every output).
    static char out_buffer[1 << 16];
    static char err_buffer[1 << 12];
    if (_isatty(_fileno(stdout))) {
        std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    }
    if (_isatty(_fileno(stderr))) {
        std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
    }
}

void install_interrupt_handler(void (*handler)(int)) {
    interrupt_handler = handler;
    interrupt_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (interrupt_event == nullptr || !SetConsoleCtrlHandler(on_console_event, TRUE)) {
        throw std::runtime_error("无法安装 Ctrl+C 处理程序；" + qxd7::system_error_text(GetLastError()));
    }
    static InterruptibleInput input;
    std::cin.rdbuf(&input);
}

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        words.push_back(qxd7::utf8_from_utf16(argv[i], static_cast<int>(std::wcslen(argv[i]))));
    }
    return words;
}

std::string host_name() {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) {
        return "";
    }
    return qxd7::utf8_from_utf16(name, static_cast<int>(size));
}

bool output_takes_sequences() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) {
        return false;  // not a console
    }
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace console
