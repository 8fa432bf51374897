/*
 * Returns silently when value lies within min and max, ends included; otherwise the exception
 * names the allowed range.
 */
#include "checked.h"

#include <stdexcept>
#include <string>

namespace qxd7 {

void checked(int value, int min, int max, const char* name) {
    if (value >= min && value <= max) {
        return;
    }
    throw std::invalid_argument(std::string(name) + " 范围必须为 " + std::to_string(min) + ".." +
                                std::to_string(max));
}

}  // namespace qxd7
