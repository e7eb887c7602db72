/*
 * Builds the sentence that a command-line usage error prints, from its case and up to three
 * strings whose roles change with the case. The exception also keeps the strings, so callers can
 * inspect them without parsing the message.
 */
#include "agent/client/AgentCLITypes.h"

namespace pelorin {

namespace {
std::string messageFor(AgentCLIUsageError::Case which, const std::string& x, const std::string& value,
                       const std::string& expected) {
    using C = AgentCLIUsageError::Case;
    const std::string q = "\"";
    switch (which) {
    case C::unknownCommand:
        return "There is no " + q + x + q + " command. " +
               (expected.empty() ? "Run \"pelorin --help\" to see what there is." : expected);
    case C::unknownOption: return q + x + q + " is not an option here. Run \"pelorin --help\" to see what there is.";
    case C::missingValue:
        // Here the command is in value and the option in x, the reverse of the line below: "watch"
        // needs "--x": followed by expected, which must bring its own full stop.
        if (!value.empty()) return q + value + q + " needs " + q + x + q + ": " + expected;
        return q + x + q + " needs a value after it.";
    case C::notANumber: return q + x + q + " needs a number, and " + q + value + q + " is not one.";
    case C::missingPath: return q + x + q + " needs a path.";
    case C::unexpectedArgument: return q + x + q + " was not expected here.";
    case C::noCommand: return "No command given. Run \"pelorin --help\" to see what there is.";
    case C::encodingFailed: return x;
    case C::notOneOf: return q + x + q + " takes " + expected + ", and " + q + value + q + " is not one.";
    case C::needsOption: return q + x + q + " needs " + q + value + q + " as well.";
    }
    return x;
}
} // namespace

// The base class is initialised before the members, so the message is built before the strings are
// moved away.
AgentCLIUsageError::AgentCLIUsageError(Case which, std::string payload, std::string value, std::string expected)
    : std::runtime_error(messageFor(which, payload, value, expected)), which_(which), payload_(std::move(payload)),
      value_(std::move(value)), expected_(std::move(expected)) {}

} // namespace pelorin
