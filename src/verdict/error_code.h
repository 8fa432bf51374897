#pragma once

// The reason a run or a step did not pass, as a stable word beside the
// Chinese error text, so that a line's systems can count failures by reason
// in any language. The words:
//   check_failed    an expect line's value lay outside its limits
//   not_arrived     a move's wait ended before the drive settled at the target
//   status_code     the drive reported a status code during a move's wait
//   sn_mismatch     the SN scanned from the unit's label is not its drive's
//   no_reply        the drive did not answer in time (or a scan found none)
//   bad_reply       a reply that does not read as the protocol says
//   script_refused  the command, an option value or a script line was refused
//                   before it was sent
//   transport       the adapter, its library or the CAN interface failed
//   file            a file of the run could not be opened, read or written
//   interrupted     Ctrl+C ended the run (exit status 130)
//   terminated      a signal or the closed console ended it (129, 143)
//   other           an error of none of these kinds
#include <exception>
#include <string>

// The word of an error, by the kind of the error it was caused by: an error
// that nests another (std::nested_exception) is judged by the innermost one
// whose kind is known.
std::string error_code_of(const std::exception& error);

// The word of a run that was ended early, by its exit status: interrupted
// for 130, else terminated.
std::string aborted_error_code(int exit_status);
