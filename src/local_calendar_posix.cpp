/*
 * localtime_r fills the caller's tm, so threads share no result buffer.
 */
#include "local_calendar.h"

bool local_calendar(std::time_t time, std::tm& out) {
    return localtime_r(&time, &out) != nullptr;
}
