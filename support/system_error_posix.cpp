/*
 * Words an errno value through strerror and hands out the current errno, which has to be fetched
 * before another call on the same thread overwrites it.
 */
#include <cerrno>
#include <cstring>

#include "system_error.h"

namespace qxd7 {

std::string system_error_text(unsigned long code, const std::string& label) {
    std::string text = label + std::to_string(code);
    const char* description = std::strerror(static_cast<int>(code));
    if (description != nullptr && *description != '\0') {
        text += "（" + std::string(description) + "）";
    }
    return text;
}

unsigned long last_system_error() {
    return static_cast<unsigned long>(errno);
}

}  // namespace qxd7
