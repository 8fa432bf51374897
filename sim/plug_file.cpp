#include "plug_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace qxd7sim {

PlugFile::Look PlugFile::look() {
    std::optional<qxd7::FileIdentity> identity = qxd7::file_identity(path_);
    std::error_code error;
    std::filesystem::file_time_type modified = std::filesystem::last_write_time(std::filesystem::u8path(path_), error);
    if (identity && !error && seen_ && seen_->identity == *identity && seen_->modified == modified) {
        return Look::same;
    }
    seen_.reset();
    if (!identity || error) {
        return Look::absent;
    }
    // A file that went away between the looks is no unit either.
    std::ifstream in(std::filesystem::u8path(path_), std::ios::binary);
    if (!in.is_open()) {
        return Look::absent;
    }
    text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    seen_ = Seen{*identity, modified};
    return Look::new_unit;
}

}  // namespace qxd7sim
