#pragma once

#include "support/interrupted.h"

// Ctrl+C. The handler only records the request; the main thread looks at it
// where it can act on it: between queries, in waits, between script lines,
// and where a call that Ctrl+C broke off has failed.
//
// On POSIX the handler is installed without SA_RESTART, so that a blocked
// read or write returns with EINTR when Ctrl+C arrives. On Windows the console
// calls the handler on a thread of its own: a read of standard input that
// waits ends (console_windows.cpp), but a blocked write goes on until the
// output takes it, and the command ends at its next look at the request.

// Records one Ctrl+C (console::install_interrupt_handler installs it).
extern "C" void on_interrupt(int);

// Whether Ctrl+C was pressed since the start or since clear_interrupt().
bool interrupt_requested();

// Forgets the request; the menu does so once it has stopped a command.
void clear_interrupt();

// Whether the call that has just failed was broken off by Ctrl+C (EINTR while
// a request stands) rather than failing on what it reads or writes.
bool broken_by_interrupt();

// qxd7::Interrupted is thrown where Ctrl+C broke off a call the command cannot
// go on without: a write of standard output or of a record file, the read of
// a script. The entry turns it into status 130 without an error line, the
// menu into its stop message.
