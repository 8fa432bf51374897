#pragma once

namespace qxd7 {

// Thrown where a signal broke off a blocked call (EINTR), so that the program
// can end what it was doing: the program installs its Ctrl+C handler without
// SA_RESTART for this. Not an error, and so deliberately outside the
// std::exception family: handlers of ordinary errors let it pass.
struct Interrupted {};

}  // namespace qxd7
