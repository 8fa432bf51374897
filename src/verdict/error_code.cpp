/*
 * Maps an exception to a fixed word by its dynamic type, not by its message. The chain of nested
 * errors is followed to the bottom first and the types are tried on the way back up, so the
 * deepest known one decides and the outer ones are fallbacks. A run ended early gets its word from
 * the exit status alone.
 */
#include "verdict/error_code.h"

#include <optional>
#include <stdexcept>

#include "qxd7/device_errors.h"
#include "qxd7/motion.h"
#include "support/file_error.h"
#include "verdict/expect.h"

namespace {

// The first cast that succeeds decides, so a type derived from another one in this list must be
// tried before it.
std::optional<std::string> code_of_kind(const std::exception& error) {
    if (dynamic_cast<const qxd7::StatusCodeReported*>(&error) != nullptr) {
        return "status_code";
    }
    if (dynamic_cast<const qxd7::NotArrived*>(&error) != nullptr) {
        return "not_arrived";
    }
    if (dynamic_cast<const CheckFailed*>(&error) != nullptr) {
        return "check_failed";
    }
    if (dynamic_cast<const LabelMismatch*>(&error) != nullptr) {
        return "sn_mismatch";
    }
    if (dynamic_cast<const qxd7::NoReply*>(&error) != nullptr) {
        return "no_reply";
    }
    if (dynamic_cast<const qxd7::BadReply*>(&error) != nullptr) {
        return "bad_reply";
    }
    if (dynamic_cast<const qxd7::TransportError*>(&error) != nullptr) {
        return "transport";
    }
    if (dynamic_cast<const qxd7::FileError*>(&error) != nullptr) {
        return "file";
    }
    if (dynamic_cast<const std::invalid_argument*>(&error) != nullptr) {
        return "script_refused";
    }
    return std::nullopt;
}

// The code of the innermost error of a known kind: error's own when none
// nested in it is known.
std::optional<std::string> innermost_code(const std::exception& error) {
    // Null for an error that carries no nested one. The pointer inside can be empty as well, and
    // rethrow_exception must not be given an empty one.
    const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
    if (nested != nullptr && nested->nested_ptr()) {
        try {
            std::rethrow_exception(nested->nested_ptr());
        } catch (const std::exception& inner) {
            if (auto code = innermost_code(inner)) {
                return code;
            }
        } catch (...) {
        }
    }
    // Also reached when the nested chain held nothing known: a NoReply around a plain
    // runtime_error still gives no_reply.
    return code_of_kind(error);
}

}  // namespace

std::string error_code_of(const std::exception& error) {
    return innermost_code(error).value_or("other");
}

std::string aborted_error_code(int exit_status) {
    return exit_status == 130 ? "interrupted" : "terminated";
}
