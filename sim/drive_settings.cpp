#include "drive_settings.h"

#include <cstdlib>
#include <stdexcept>

namespace qxd7sim {

namespace {

long long number(const std::string& key, const std::string& value, long long min, long long max) {
    char* end = nullptr;
    long long result = std::strtoll(value.c_str(), &end, 0);
    if (value.empty() || *end != '\0' || result < min || result > max) {
        throw std::invalid_argument("bad simulator setting " + key + "=" + value);
    }
    return result;
}

}  // namespace

DriveSettings DriveSettings::parse(const std::string& text) {
    DriveSettings settings;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string item = text.substr(start, end - start);
        start = end + 1;
        if (item.empty()) {
            continue;
        }
        std::size_t equals = item.find('=');
        std::string key = item.substr(0, equals);
        std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        if (key == "id") {
            settings.id = value == "none" ? 0 : static_cast<int>(number(key, value, 1, 127));
        } else if (key == "delay") {
            settings.delay_ms = static_cast<int>(number(key, value, 0, 3600000));
        } else if (key == "silent") {
            settings.silent = true;
        } else if (key == "position") {
            settings.position = static_cast<int>(number(key, value, 0, 4095));
        } else if (key == "fault") {
            settings.fault = static_cast<int>(number(key, value, 0, 255));
        } else if (key == "sn") {
            settings.serial = value;
        } else if (key == "version") {
            settings.version = value;
        } else if (key == "version_first") {
            settings.version_first = static_cast<int>(number(key, value, 0, 127));
        } else if (key == "version_fault") {
            if (value != "gap" && value != "repeat" && value != "long" && value != "long_last") {
                throw std::invalid_argument("bad simulator setting " + item);
            }
            settings.version_fault = value;
        } else if (key == "foreign") {
            settings.foreign = static_cast<int>(number(key, value, 0, 100000));
        } else if (key == "pending") {
            settings.pending = static_cast<int>(number(key, value, 0, 100000));
        } else if (key == "init_status") {
            settings.initialize_status = static_cast<std::uint32_t>(number(key, value, 0, 0xFFFFFFFF));
        } else if (key == "read_status") {
            settings.read_status = static_cast<std::uint32_t>(number(key, value, 0, 0xFFFFFFFF));
        } else if (key == "write_status") {
            settings.write_status = static_cast<std::uint32_t>(number(key, value, 0, 0xFFFFFFFF));
        } else if (key == "log") {
            settings.log = value;
        } else {
            throw std::invalid_argument("unknown simulator setting " + item);
        }
    }
    return settings;
}

}  // namespace qxd7sim
