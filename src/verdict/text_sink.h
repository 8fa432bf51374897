#pragma once

// Where a writer puts its text, piece by piece: a file as the pieces come, so
// that a long record is never whole in memory, or a string.
#include <functional>
#include <string>

using TextSink = std::function<void(const std::string&)>;
