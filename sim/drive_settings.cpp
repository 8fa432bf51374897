#include "drive_settings.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace qxd7sim {

namespace {

// Numbers are read as the program reads its own: decimal, or hexadecimal when
// the text starts with [+-]0x; a leading zero never means octal.
long long number(const std::string& key, const std::string& value, long long min, long long max) {
    std::size_t sign = (!value.empty() && (value[0] == '+' || value[0] == '-')) ? 1 : 0;
    bool hex = value.size() >= sign + 2 && value[sign] == '0' && (value[sign + 1] == 'x' || value[sign + 1] == 'X');
    char* end = nullptr;
    errno = 0;
    long long result = std::strtoll(value.c_str(), &end, hex ? 16 : 10);
    if (value.empty() || end == value.c_str() || *end != '\0' || errno == ERANGE || result < min || result > max) {
        throw std::invalid_argument("bad simulator setting " + key + "=" + value);
    }
    return result;
}

// A percentage 0..100 in plain decimal ("2.5", "100", "0.25"): no sign but
// '+', no exponent, no hexadecimal, read the same in every locale.
double percent(const std::string& key, const std::string& value) {
    std::size_t digits = 0;
    std::size_t points = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else if (!(c == '+' && i == 0)) {
            digits = 0;
            break;
        }
    }
    if (digits == 0 || points > 1) {
        throw std::invalid_argument("bad simulator setting " + key + "=" + value);
    }
    std::istringstream in(value);
    in.imbue(std::locale::classic());
    double result = 0;
    in >> result;
    if (in.fail() || result > 100) {
        throw std::invalid_argument("bad simulator setting " + key + "=" + value);
    }
    return result;
}

bool is_adapter_key(const std::string& key) {
    return key == "log" || key == "plug" || key == "alone" || key == "init_status" || key == "read_status" ||
           key == "write_status";
}

// The items of text, separated by any of separators, over settings.
DriveSettings parse_items(const std::string& text, DriveSettings settings, const char* separators, bool unit) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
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
        if (unit && is_adapter_key(key)) {
            throw std::invalid_argument("simulator setting " + item + " belongs to the adapter, not to a plug file");
        }
        if (key == "id") {
            settings.ids.clear();
            if (value != "none") {
                for (std::size_t from = 0;;) {
                    std::size_t comma = value.find(',', from);
                    std::string one = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                    int id = static_cast<int>(number(key, one, 1, 127));
                    for (int earlier : settings.ids) {
                        if (earlier == id) {
                            throw std::invalid_argument("bad simulator setting " + item + " (ID given twice)");
                        }
                    }
                    settings.ids.push_back(id);
                    if (comma == std::string::npos) {
                        break;
                    }
                    from = comma + 1;
                }
            }
        } else if (key == "delay") {
            settings.delay_ms = static_cast<int>(number(key, value, 0, 3600000));
        } else if (key == "silent") {
            if (equals != std::string::npos && value != "1") {
                throw std::invalid_argument("bad simulator setting " + item);
            }
            settings.silent = true;
        } else if (key == "stuck") {
            if (equals != std::string::npos && value != "1") {
                throw std::invalid_argument("bad simulator setting " + item);
            }
            settings.stuck = true;
        } else if (key == "move_fault") {
            settings.move_fault = static_cast<int>(number(key, value, 0, 255));
        } else if (key == "wear") {
            settings.wear_percent = percent(key, value);
        } else if (key == "fault_at_move") {
            settings.fault_at_move = number(key, value, 0, std::numeric_limits<long long>::max());
        } else if (key == "overshoot") {
            settings.overshoot = static_cast<int>(number(key, value, 0, 4095));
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
        } else if (key == "plug") {
            if (value.empty()) {
                throw std::invalid_argument("bad simulator setting " + item);
            }
            settings.plug = value;
        } else if (key == "alone") {
            settings.alone = static_cast<int>(number(key, value, 0, 100000));
        } else {
            throw std::invalid_argument("unknown simulator setting " + item);
        }
    }
    return settings;
}

}  // namespace

DriveSettings DriveSettings::parse(const std::string& text) {
    return parse_items(text, DriveSettings{}, ";", false);
}

DriveSettings DriveSettings::parse_unit(const std::string& text, const DriveSettings& adapter) {
    return parse_items(text, adapter, ";\r\n", true);
}

}  // namespace qxd7sim
