#pragma once

// The cycles of a repeat block: its lines run in order as one cycle, again
// and again, until its count is done, its duration has run out (checked
// before each cycle), a stop comes, or a failing cycle is one more than
// --max-failures lets pass. A failing cycle is one whose line fails by the
// unit (qxd7::UnitFault) or gets no or a bad reply; any other error ends the
// block and the run at once. The lines print nothing of their own but in a
// failing cycle, where the failing line's output follows; in a preview (a
// dry run) one cycle runs, its output shown.
#include <map>
#include <string>

#include "commands/script_run.h"

// Runs the block of line (a repeat line of run_script) with the actions of
// its script; last: the values by name after the lines before it, given the
// block's last cycle's. Throws the error of the failing line that ended the
// block ("第 L 行：" + message), or "第 N 行：" + the message of a recording of
// the block (N the repeat line) that cannot be written.
void run_block(const ScriptLine& line, const ScriptActions& actions, std::map<std::string, Measurement>& last);
