/*
 * Words a Win32 error code through FormatMessageW and hands out the thread's last one, which a
 * later API call may overwrite.
 */
#include <windows.h>

#include "system_error.h"
#include "utf16_windows.h"

namespace qxd7 {

std::string system_error_text(unsigned long code, const std::string& label) {
    std::string text = label + std::to_string(code);
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                                  nullptr);
    if (length != 0 && buffer != nullptr) {
        // The system's text ends with a line end.
        while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' ')) {
            --length;
        }
        // The cut-off tail is still in the buffer, so the length marks the end: "Access is
        // denied.\r\n" shrinks from 19 units to 17.
        std::string description = utf8_from_utf16(buffer, static_cast<int>(length));
        if (!description.empty()) {
            text += "（" + description + "）";
        }
    }
    // Frees what FormatMessageW allocated; after a failed call the pointer is still null, which
    // LocalFree accepts.
    LocalFree(buffer);
    return text;
}

unsigned long last_system_error() {
    return GetLastError();
}

}  // namespace qxd7
