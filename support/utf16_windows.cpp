/*
 * Converts in two passes each way: the first call, given no buffer, returns the size, and the
 * second fills a string of that size.
 */
#include <windows.h>

#include "utf16_windows.h"

namespace qxd7 {

std::optional<std::wstring> utf16_from_utf8(const std::string& text) {
    // Lengths count the terminator.
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    // Zero can only mean failure here, as even an empty text counts its terminator.
    if (length == 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, &wide[0], length) == 0) {
        return std::nullopt;
    }
    // Drops the converted terminator: "ab" gives length 3 and ends with size 2.
    wide.resize(wide.size() - 1);
    return wide;
}

std::string utf8_from_utf16(const wchar_t* text, int length) {
    // Flags 0: an unpaired surrogate is replaced, never a failure.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr) != size) {
        return {};
    }
    return out;
}

}  // namespace qxd7
