#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <stdexcept>

#include "cli/console.h"
#include "cli/interrupt.h"
#include "support/system_error.h"

// The handler is handed the signal as it is: the stop numbers are POSIX's.
static_assert(SIGHUP == stop_signal::hang_up && SIGINT == stop_signal::interrupt && SIGTERM == stop_signal::terminate,
              "the stop numbers are the signals' own");

namespace console {

void use_utf8() {}

void install_interrupt_handler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Neither SA_RESETHAND (every Ctrl+C must reach the handler) nor
    // SA_RESTART (a read blocked at a prompt must return so that the prompt
    // can cancel, a write blocked on a full pipe so that the run can end).
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (sigaction(signal, &action, nullptr) != 0) {
            throw std::runtime_error("无法安装 Ctrl+C 处理程序；" +
                                     qxd7::system_error_text(static_cast<unsigned long>(errno)));
        }
    }
}

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return "";
    }
    return name;
}

bool output_takes_sequences() {
    return isatty(STDOUT_FILENO) == 1;
}

}  // namespace console
