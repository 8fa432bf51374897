#pragma once

#include <string>
#ifdef _WIN32
#include <vector>
#endif

// The few points where the console front end meets the operating system.
// One implementation per platform; the logic in main.cpp stays the same.
namespace console {

// Console input and output as UTF-8 (Windows code page 65001; nothing to do
// on POSIX, where the terminal already speaks the locale's bytes).
void use_utf8();

// Installs handler once for Ctrl+C and for what ends a process from outside:
// SIGTERM and SIGHUP on POSIX; on Windows Ctrl+Break, closing the console
// window, logoff and shutdown. handler gets the stop_signal number
// (cli/interrupt.h). It stays in force for every one, and a line read blocked
// at a prompt returns when one arrives.
void install_interrupt_handler(void (*handler)(int));

// The name of this computer on the network, as UTF-8; "" when the system
// gives none.
std::string host_name();

// Whether standard output is a terminal that takes the control sequences of
// a line rewritten in place and of colour (on Windows a console, switched to
// virtual-terminal processing here); false for a pipe, a file, or a console
// that has no such processing.
bool output_takes_sequences();

#ifdef _WIN32
// The words after the program's name, converted once from the UTF-16 that
// Windows hands to wmain into the UTF-8 that the program works in.
std::vector<std::string> utf8_arguments(int argc, wchar_t** argv);
#endif

}  // namespace console
