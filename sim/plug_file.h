#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "support/file_identity.h"

namespace qxd7sim {

// The file whose presence stands for a unit plugged into the bus. Each look
// costs two looks at the file's metadata, cheap enough for every request.
// A new unit is a file that appears after a look found none, or a file
// other than the one of the last look: another identity (written elsewhere
// and renamed over the path) or another modification time (written anew).
class PlugFile {
public:
    enum class Look {
        absent,   // no file: nothing plugged
        same,     // the unit of the last look
        new_unit  // a freshly plugged unit, whose settings text() now holds
    };

    explicit PlugFile(std::string path) : path_(std::move(path)) {}

    Look look();

    // The contents of the file when its unit was plugged.
    const std::string& text() const { return text_; }

    const std::string& path() const { return path_; }

private:
    struct Seen {
        qxd7::FileIdentity identity;
        std::filesystem::file_time_type modified;
    };

    std::string path_;
    std::optional<Seen> seen_;  // the file of the last look, none when it was absent
    std::string text_;
};

}  // namespace qxd7sim
