#pragma once

#include <string>

#include "support/interrupted.h"

// A stop of the run: Ctrl+C, or a signal that ends the process (SIGTERM from
// a station's time-out or a CI abort, SIGHUP from a closed terminal). The
// handler only records the request; the main thread looks at it where it can
// act on it: between queries, in waits, between script lines, and where a call
// that the signal broke off has failed. Every stop ends a run the same way;
// they differ in the exit status, and a termination also ends the menu and
// gives up a wait for a reply (run/transport_choice.cpp).
//
// On POSIX the handler is installed without SA_RESTART, so that a blocked
// read or write returns with EINTR when a signal arrives. On Windows the
// console calls the handler on a thread of its own: a read of standard input
// that waits ends (console_windows.cpp), but a blocked write goes on until the
// output takes it, and the command ends at its next look at the request.

// The stops by their POSIX signal numbers; the exit status is 128 plus the
// number. Windows' console events are mapped onto them (console_windows.cpp).
namespace stop_signal {
constexpr int hang_up = 1;     // SIGHUP: 129
constexpr int interrupt = 2;   // SIGINT, Ctrl+C: 130
constexpr int terminate = 15;  // SIGTERM: 143
}  // namespace stop_signal

// Records one stop (console::install_interrupt_handler installs it); signal is
// one of stop_signal. A termination takes the place of a Ctrl+C that came
// before it, unless stop_exit_status() has already been taken.
extern "C" void on_interrupt(int signal);

// Whether a stop was requested since the start or since clear_interrupt().
bool interrupt_requested();

// Whether the stop is a termination (SIGTERM, SIGHUP), which no menu survives.
bool termination_requested();

// The exit status of the stop: 130, 143 or 129 (130 when none stands). The
// first call fixes it, so that the record and the process say the same.
int stop_exit_status();

// How the records name the stop of exit_status: "被 Ctrl+C 中断" (130),
// "被 SIGTERM 终止" (143), "被 SIGHUP 终止" (129).
std::string stop_description(int exit_status);

// Forgets a Ctrl+C; the menu does so once it has stopped a command. A
// termination stays.
void clear_interrupt();

// Whether the call that has just failed was broken off by a stop (EINTR while
// a request stands) rather than failing on what it reads or writes.
bool broken_by_interrupt();

// qxd7::Interrupted is thrown where a stop broke off a call the command cannot
// go on without: a write of standard output or of a record file, the read of
// a script, the opening read of a recorded run. The entry turns it into the
// stop's exit status without an error line, the menu into its stop message.
