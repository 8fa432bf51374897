/*
 * Builds the paths that records are written under and prepares their folders. Placeholders are
 * filled in with a value reduced to characters fit for a file name and with the start time. The
 * folder check works on the part of the path ahead of the first placeholder, so it needs neither
 * value. Failures leave as FileError, with the caller's message followed by the system's cause.
 */
#include "record_path.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include "civil_time.h"
#include "file_failure.h"
#include "replaced_file.h"
#include "system_error.h"
#include "text_file.h"

namespace qxd7 {

namespace {

constexpr const char* kSn = "{sn}";
constexpr const char* kUtc = "{utc}";

// Spelled-out ranges do not depend on the locale, as isalnum would. Slashes are not kept, so a
// value cannot add folder levels to a path.
bool kept_in_name(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Windows opens the device for such a name, whatever follows its first dot.
bool reserved_by_windows(const std::string& name) {
    // Without a dot, find gives npos and substr takes the whole name; "nul.txt" becomes "NUL".
    const std::string stem = upper(name.substr(0, name.find('.')));
    static const std::array<const char*, 4> words{"CON", "PRN", "AUX", "NUL"};
    for (const char* word : words) {
        if (stem == word) {
            return true;
        }
    }
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

std::string replaced_all(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains from is not
    // replaced again and the loop ends. from must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::size_t name_start(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

bool has_sn_placeholder(const std::string& path) {
    return path.find(kSn) != std::string::npos;
}

bool has_placeholder(const std::string& path) {
    return has_sn_placeholder(path) || path.find(kUtc) != std::string::npos;
}

std::string safe_file_name_part(const std::string& text) {
    std::string part;
    for (char c : text) {
        // Skipping continuation bytes makes a multi-byte character one underscore, not several:
        // "é7" becomes "_7".
        if ((static_cast<unsigned char>(c) & 0xC0u) == 0x80u) {
            continue;  // the rest of a UTF-8 character, which its first byte stood for
        }
        part += kept_in_name(c) ? c : '_';
    }
    // True for an empty part too. Names such as "." and ".." would mean a folder.
    if (part.find_first_not_of('.') == std::string::npos) {
        return "unknown";
    }
    // Windows drops dots at the end of a name, so they become underscores: "A1.." gives "A1__".
    for (std::size_t end = part.size(); end > 0 && part[end - 1] == '.'; --end) {
        part[end - 1] = '_';
    }
    return reserved_by_windows(part) ? "_" + part : part;
}

std::string resolved_record_path(const std::string& path, const std::optional<std::string>& sn,
                                 std::chrono::system_clock::time_point start) {
    const std::string sn_part = safe_file_name_part(sn ? *sn : "");
    // Braces in the sn value have already become underscores, so it cannot bring in a {utc} of its
    // own for the second replacement.
    return replaced_all(replaced_all(path, kSn, sn_part), kUtc, compact_utc_text(start));
}

std::string fixed_folder(const std::string& path) {
    // npos is the largest value, so min gives the first placeholder present, or npos when there is
    // none. "out/{sn}/a.csv" gives "out", while "out/sub/a.csv" gives "out/sub".
    const std::size_t first = std::min(path.find(kSn), path.find(kUtc));
    const std::size_t slash = first == std::string::npos ? path.find_last_of("/\\")
                                                         : path.find_last_of("/\\", first);
    if (slash == std::string::npos) {
        return ".";
    }
    // A slash at the very start is the root and must stay: "/{sn}.json" gives "/", not an empty
    // folder.
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string numbered_path(const std::string& path, int n) {
    const std::size_t start = name_start(path);
    std::size_t dot = path.rfind('.');
    // A dot in a folder name or at the start of the file name begins no extension. With n = 2,
    // "a.b/run" becomes "a.b/run-2", ".log" becomes ".log-2" and "run.csv" becomes "run-2.csv".
    if (dot == std::string::npos || dot <= start) {
        dot = path.size();
    }
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

void check_record_folder(const std::string& path, const std::string& failure_message) {
    try {
        // A temporary file of its own there, removed again at once.
        ReplacedFile probe(fixed_folder(path) + "/{record}", failure_message);
    } catch (const FileFailure& failure) {
        // The failure's code is put into words here, since a plain FileError carries only a
        // message.
        throw FileError(with_cause(failure_message, failure.code()));
    }
}

std::string with_cause(const std::string& failure_message, unsigned long code) {
    return failure_message + "；" + system_error_text(code);
}

std::string with_cause(const std::string& failure_message, const std::error_code& error) {
    // The standard library's text of the code, which its category knows.
    return failure_message + "；系统错误码：" + std::to_string(error.value()) + "（" + error.message() + "）";
}

void make_record_folders(const std::string& path, const std::string& failure_message) {
    // An error_code tests true only when it holds a non-zero value, so success falls through
    // without a throw.
    if (const std::error_code error = text_file::make_folders_above(path)) {
        throw FileError(with_cause(failure_message, error));
    }
}

}  // namespace qxd7
