#pragma once

// The failures of the tool's side of a run that a record tells apart: the
// drive did not answer, it answered what cannot be read, or the adapter or
// interface failed. Each message is complete; the type says which it was.
#include <stdexcept>

namespace qxd7 {

// No reply within the time-out, or no drive found by a scan.
class NoReply : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A reply that does not read as the protocol says (version packets missing,
// out of order or too long).
class BadReply : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The adapter, its library or the CAN interface failed.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Frames that no node acknowledges: the adapter's controller warns or is
// error-passive, or its transmit queue is full. With a drive on the bus this
// is a failure of the transport like any other; while a station waits for a
// unit, it means that none is plugged in.
class Unacknowledged : public TransportError {
public:
    using TransportError::TransportError;
};

}  // namespace qxd7
