#include "report/record_files.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace report {

namespace {

namespace fs = std::filesystem;

// ".json" in any letter case: Windows names ignore it.
bool is_json_name(const fs::path& path) {
    std::string extension = path.extension().u8string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == ".json";
}

}  // namespace

std::vector<std::string> record_files(const std::vector<std::string>& given) {
    std::vector<std::string> files;
    for (const std::string& path : given) {
        const fs::path at = fs::u8path(path);
        std::error_code error;
        const fs::file_status status = fs::status(at, error);
        if (!fs::exists(status)) {
            throw std::invalid_argument("找不到文件或文件夹：" + path);
        }
        if (!fs::is_directory(status)) {
            files.push_back(path);
            continue;
        }
        std::vector<std::string> found;
        // A subfolder that cannot be read is passed over, as a file that
        // cannot be read is listed: the rest of the records still count.
        for (fs::recursive_directory_iterator walk(at, fs::directory_options::skip_permission_denied, error), end;
             !error && walk != end; walk.increment(error)) {
            std::error_code file_error;
            if (walk->is_regular_file(file_error) && is_json_name(walk->path())) {
                found.push_back(walk->path().u8string());
            }
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

}  // namespace report
