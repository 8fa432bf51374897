/*
 * Turns an outcome into the fixed word that records carry; the default branch serves skipped.
 */
#include "verdict/outcome.h"

const char* outcome_name(Outcome outcome) {
    switch (outcome) {
    case Outcome::pass:
        return "PASS";
    case Outcome::fail:
        return "FAIL";
    case Outcome::error:
        return "ERROR";
    case Outcome::aborted:
        return "ABORTED";
    default:
        return "SKIPPED";
    }
}
