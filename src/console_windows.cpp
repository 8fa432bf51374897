/*
 * Switches console input and output to UTF-8, routes SIGINT and sleeps through Win32.
 */
#include <csignal>

#include <windows.h>

#include "console.h"

namespace console {

void use_utf8() {
    SetConsoleOutputCP(65001);
    SetConsoleCP(65001);
}

void install_interrupt_handler(void (*handler)(int)) {
    signal(SIGINT, handler);
}

void sleep_one_millisecond() {
    Sleep(1);
}

}  // namespace console
