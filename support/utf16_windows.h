#pragma once

// UTF-8 ⇄ UTF-16, for the Windows calls that take or give wide text. Part of
// the Windows build only.
#include <optional>
#include <string>

namespace qxd7 {

// text (up to its first NUL, as a C string) as UTF-16; nullopt when it is not
// valid UTF-8.
std::optional<std::wstring> utf16_from_utf8(const std::string& text);

// The first length code units of text as UTF-8; an unpaired surrogate becomes
// U+FFFD. Empty for an empty text or when the system cannot convert it.
std::string utf8_from_utf16(const wchar_t* text, int length);

}  // namespace qxd7
