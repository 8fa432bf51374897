#pragma once

#include <string>

#include "file_error.h"

namespace qxd7 {

// A file that could not be opened, written or put in place: the message as
// its owner words it, and the system's code of the call that failed
// (system_error.h), for the messages that name the cause.
class FileFailure : public FileError {
public:
    FileFailure(const std::string& message, unsigned long code) : FileError(message), code_(code) {}
    unsigned long code() const { return code_; }

private:
    unsigned long code_;
};

}  // namespace qxd7
