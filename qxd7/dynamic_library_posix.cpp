/*
 * Loads the adapter library through the dlopen family, either from the program's own directory or
 * from a path the caller gives. A given path must pass the UTF-8 check before the loader sees it.
 * A failed load becomes a TransportError whose text tells a missing file from the loader's other
 * reasons. The handle returned by a load is what find and unload take, and symbols found through
 * it must not be called after unload.
 */
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "dynamic_library.h"
#include "device_errors.h"
#include "support/system_error.h"

namespace qxd7::dynamic_library {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        char32_t code;
        char32_t lowest;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            // lowest is the smallest code that needs a sequence of this length, so a smaller
            // result is an overlong form: C0 AF decodes to 0x2F, below 0x80, and is refused.
            extra = 1, code = lead & 0x1Fu, lowest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0Fu, lowest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07u, lowest = 0x10000;
        } else {
            return false;
        }
        // The bytes left include the lead byte, so a count equal to extra is already one short. i
        // is below the size here, so the subtraction cannot wrap.
        if (text.size() - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string library_beside_program() {
    std::vector<char> buffer(32768);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long target without an error and adds no terminator, so a completely filled
    // buffer counts as failure and the string is built from length.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        throw TransportError("无法定位程序目录");
    }
    std::string own_path(buffer.data(), static_cast<std::size_t>(length));
    auto separator = own_path.find_last_of("/\\");
    std::string directory = separator == std::string::npos ? std::string() : own_path.substr(0, separator + 1);
    return directory + "libpcanbasic.so";
}

}  // namespace

Handle load_adapter_library(const std::string& path) {
    std::string library_path;
    if (path.empty()) {
        library_path = library_beside_program();
    } else {
        if (!is_valid_utf8(path)) {
            throw std::invalid_argument("DLL 路径不是有效的 UTF-8 文本");
        }
        library_path = path;
    }
    Handle library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror() gives the text of a failure once and then clears it, so the pointer is kept
        // for the branch below.
        const char* reason = dlerror();
        std::string message = "无法加载与程序位数一致的 libpcanbasic.so；";
        // A name without a "/" is looked for along the system's search path,
        // so only a path can be found missing here.
        struct stat status {};
        // errno is read only after stat has failed, which the order of the tests ensures. A file
        // that exists but does not load keeps the loader's reason.
        if (library_path.find('/') != std::string::npos && stat(library_path.c_str(), &status) != 0 &&
            errno == ENOENT) {
            message += system_error_text(ENOENT) + "；" + not_found_text(library_path, !path.empty());
        } else {
            message += reason ? reason : "";
        }
        throw TransportError(message);
    }
    return library;
}

Symbol find(Handle library, const char* name) {
    return reinterpret_cast<Symbol>(dlsym(library, name));
}

void unload(Handle library) {
    dlclose(library);
}

}  // namespace qxd7::dynamic_library
