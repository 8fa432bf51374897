#pragma once

#include <exception>
#include <string>

#include <gtest/gtest.h>

namespace qxd7_test {

// Runs `action` and returns the message of the E it throws. Throwing nothing,
// or an exception of another type, is recorded as a test failure.
template <class E, class Action>
std::string thrown_message(Action&& action) {
    try {
        action();
    } catch (const E& error) {
        return error.what();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "threw an exception of another type: " << error.what();
        return "<other exception>";
    }
    ADD_FAILURE() << "threw nothing";
    return "<nothing thrown>";
}

}  // namespace qxd7_test
