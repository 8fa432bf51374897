/*
 * Loads the adapter library through the wide-character Windows API. Paths come in as UTF-8, are
 * converted to UTF-16 for the system and go back to UTF-8 for messages. Failures to find the
 * directory or load the library are thrown as TransportError, a malformed path as
 * std::invalid_argument. The void pointer handed out is the HMODULE itself, which find and unload
 * cast back.
 */
#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dynamic_library.h"
#include "device_errors.h"
#include "support/system_error.h"
#include "support/utf16_windows.h"

namespace qxd7::dynamic_library {

namespace {

std::wstring library_beside_program() {
    std::vector<wchar_t> buffer(32768);
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A path that does not fit is truncated and the buffer size returned, so a length equal to the
    // size is a failure.
    if (length == 0 || length >= buffer.size()) {
        throw TransportError("无法定位程序目录");
    }
    std::wstring own_path(buffer.data(), length);
    auto separator = own_path.find_last_of(L"/\\");
    std::wstring directory = separator == std::wstring::npos ? std::wstring() : own_path.substr(0, separator + 1);
    return directory + L"PCANBasic.dll";
}

std::wstring from_utf8(const std::string& path) {
    std::optional<std::wstring> wide = utf16_from_utf8(path);
    if (!wide) {
        throw std::invalid_argument("DLL 路径不是有效的 UTF-8 文本");
    }
    return *wide;
}

}  // namespace

Handle load_adapter_library(const std::string& path) {
    std::wstring library_path = path.empty() ? library_beside_program() : from_utf8(path);
    HMODULE library = LoadLibraryW(library_path.c_str());
    if (library == nullptr) {
        // Taken before the message is built, because later system calls may overwrite the thread's
        // last error.
        DWORD code = GetLastError();
        std::string message =
            "无法加载与程序位数一致的 PCANBasic.dll；" + system_error_text(code, "Windows 错误码：");
        if (code == ERROR_MOD_NOT_FOUND) {
            // The program's own path exists only as UTF-16 here; a given path is shown exactly as
            // the caller wrote it.
            std::string looked_at =
                path.empty() ? utf8_from_utf16(library_path.data(), static_cast<int>(library_path.size())) : path;
            message += "；" + not_found_text(looked_at, !path.empty());
        }
        throw TransportError(message);
    }
    return reinterpret_cast<Handle>(library);
}

Symbol find(Handle library, const char* name) {
    return reinterpret_cast<Symbol>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unload(Handle library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace qxd7::dynamic_library
