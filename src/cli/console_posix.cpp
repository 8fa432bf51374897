#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "cli/console.h"
#include "support/system_error.h"

namespace console {

void use_utf8() {}

void install_interrupt_handler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Neither SA_RESETHAND (every Ctrl+C must reach the handler) nor
    // SA_RESTART (a read blocked at a prompt must return so that the prompt
    // can cancel).
    action.sa_flags = 0;
    if (sigaction(SIGINT, &action, nullptr) != 0) {
        throw std::runtime_error("无法安装 Ctrl+C 处理程序；" + qxd7::system_error_text(static_cast<unsigned long>(errno)));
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
