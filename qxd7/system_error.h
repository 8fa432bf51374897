#pragma once

#include <string>

namespace qxd7 {

// "系统错误码：" + code + "（" + the system's own short text + "）", the tail
// of every message about a failed system call. The code is errno on POSIX and
// GetLastError() on Windows; an unknown code gets no parentheses.
std::string system_error_text(unsigned long code);

}  // namespace qxd7
