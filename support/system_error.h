#pragma once

#include <string>

namespace qxd7 {

// label + code + "（" + the system's own short text + "）", the tail of every
// message about a failed system call. The code is errno on POSIX and
// GetLastError() on Windows; an unknown code gets no parentheses. The label
// is "系统错误码：" unless a message has always named its code otherwise.
std::string system_error_text(unsigned long code, const std::string& label = "系统错误码：");

// The code of the system call that failed last on this thread: errno on
// POSIX, GetLastError() on Windows.
unsigned long last_system_error();

}  // namespace qxd7
