#pragma once

#include <stdexcept>

namespace qxd7 {

// A file of the run could not be opened, read or written; the message names
// the file.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qxd7
