#pragma once

#include <stdexcept>

namespace qxd7 {

// A failure of the drive under test rather than of the tool, the bus or the
// script: it did not get where it was sent, reported a status code, or a
// value it gave lies outside its limits. A run that ends with one failed the
// unit; any other error leaves the unit untested.
class UnitFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qxd7
