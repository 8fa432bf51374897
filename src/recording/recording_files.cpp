#include "recording/recording_files.h"

#include <algorithm>
#include <optional>
#include <cstdio>
#include <stdexcept>

#include "support/file_identity.h"
#include "support/record_path.h"
#include "support/text_file.h"

namespace {

// Removes, when it goes, the files made only to be compared.
class ProbeFiles {
public:
    ProbeFiles() = default;
    ProbeFiles(const ProbeFiles&) = delete;
    ProbeFiles& operator=(const ProbeFiles&) = delete;
    ~ProbeFiles() {
        for (const std::string& path : made_) {
            qxd7::text_file::remove(path);
        }
    }

    // The identity of the file at path, made empty when there is none yet;
    // nothing for what is no file on disk (a terminal, a pipe, /dev/null),
    // where recordings may meet, and for a folder, which no recorder opens.
    std::optional<qxd7::FileIdentity> identity(const std::string& path) {
        if (auto kind = qxd7::file_kind(path)) {
            return *kind == qxd7::FileKind::regular ? qxd7::file_identity(path) : std::nullopt;
        }
        std::FILE* made = qxd7::text_file::create_new(path);
        if (made == nullptr) {
            return std::nullopt;
        }
        std::fclose(made);
        made_.push_back(path);
        return qxd7::file_identity(path);
    }

private:
    std::vector<std::string> made_;
};

}  // namespace

void check_distinct_files(const std::vector<RecordingFile>& files) {
    if (files.size() < 2) {
        return;
    }
    ProbeFiles probes;
    std::vector<qxd7::FileIdentity> seen;
    for (const RecordingFile& file : files) {
        if (qxd7::has_placeholder(file.path)) {
            continue;
        }
        std::optional<qxd7::FileIdentity> identity = probes.identity(file.path);
        if (!identity) {
            continue;
        }
        if (std::find(seen.begin(), seen.end(), *identity) != seen.end()) {
            throw std::invalid_argument("同一个文件不能用于两种记录：" + file.path);
        }
        seen.push_back(*identity);
    }
}

void check_record_folders(const std::vector<RecordingFile>& files) {
    for (const RecordingFile& file : files) {
        if (!qxd7::has_placeholder(file.path)) {
            continue;
        }
        const char* message = file.option == "--trace" ? "无法写入报文记录文件："
                              : file.option == "--csv" ? "无法写入 CSV 文件："
                              : file.option == "--plot" ? "无法写入曲线文件："
                                                        : "无法写入结果文件：";
        qxd7::check_record_folder(file.path, message + file.path);
    }
}
