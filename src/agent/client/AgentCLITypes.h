// The values that carry one run of the command-line client from its command
// line to its exit status.
#pragma once

#include <stdexcept>
#include <string>
#include <variant>

namespace pelorin {

struct AgentCLIAction {
    enum class Kind { get, post, help, version };
    Kind kind = Kind::help;
    // The request target (always beginning "/v1/") for get and post.
    std::string path;
    // The UTF-8 JSON body for post.
    std::string body;
    // For help: the command word whose own help is asked for; empty for
    // the whole help.
    std::string command;

    static AgentCLIAction get(std::string path) { return {Kind::get, std::move(path), {}, {}}; }
    static AgentCLIAction post(std::string path, std::string body) {
        return {Kind::post, std::move(path), std::move(body), {}};
    }
    static AgentCLIAction help(std::string command = {}) { return {Kind::help, {}, {}, std::move(command)}; }
    static AgentCLIAction version() { return {Kind::version, {}, {}, {}}; }
    bool operator==(const AgentCLIAction&) const = default;
};

struct AgentCLIInvocation {
    AgentCLIAction action;
    bool wantsJSON = false;
    std::string socketPath;
    bool launchIfNeeded = true;
    bool operator==(const AgentCLIInvocation&) const = default;
};

enum class AgentCLIExit : int {
    success = 0,
    completedWithErrors = 1,
    usage = 2,
    unreachable = 3,
    timedOut = 4,
    refused = 5,
};

class AgentCLIUsageError : public std::runtime_error {
public:
    enum class Case { unknownCommand, unknownOption, missingValue, notANumber, missingPath, unexpectedArgument, noCommand,
                      encodingFailed, notOneOf, needsOption };

    AgentCLIUsageError(Case which, std::string payload, std::string value = {}, std::string expected = {});

    Case which() const { return which_; }
    const std::string& payload() const { return payload_; }
    const std::string& value() const { return value_; }
    const std::string& expected() const { return expected_; }
    // The message, as printed on standard error.
    std::string message() const { return what(); }

    static AgentCLIUsageError unknownCommand(std::string word) { return {Case::unknownCommand, std::move(word)}; }
    static AgentCLIUsageError unknownOption(std::string arg) { return {Case::unknownOption, std::move(arg)}; }
    static AgentCLIUsageError missingValue(std::string option) { return {Case::missingValue, std::move(option)}; }
    // A command given without an option it cannot do without: what the
    // option is for, in `why`. Its payload is the option, as missingValue's.
    static AgentCLIUsageError missingOption(std::string option, std::string command, std::string why) {
        return {Case::missingValue, std::move(option), std::move(command), std::move(why)};
    }
    static AgentCLIUsageError notANumber(std::string option, std::string value) {
        return {Case::notANumber, std::move(option), std::move(value)};
    }
    static AgentCLIUsageError missingPath(std::string command) { return {Case::missingPath, std::move(command)}; }
    static AgentCLIUsageError unexpectedArgument(std::string arg) { return {Case::unexpectedArgument, std::move(arg)}; }
    static AgentCLIUsageError noCommand() { return {Case::noCommand, {}}; }
    // An option whose value is not among those it takes; `expected` says
    // what it takes ("one of a, b or c", "a JSON object").
    static AgentCLIUsageError notOneOf(std::string option, std::string value, std::string expected) {
        return {Case::notOneOf, std::move(option), std::move(value), std::move(expected)};
    }
    // An option given without another one it needs.
    static AgentCLIUsageError needsOption(std::string option, std::string other) {
        return {Case::needsOption, std::move(option), std::move(other)};
    }
    // An unknown command with a sentence that says what works instead, in
    // place of the pointer to the help.
    static AgentCLIUsageError unknownCommand(std::string word, std::string instead) {
        return {Case::unknownCommand, std::move(word), {}, std::move(instead)};
    }
    // A request body that could not be written (a time-out that is not finite).
    static AgentCLIUsageError encodingFailed(std::string description) { return {Case::encodingFailed, std::move(description)}; }

private:
    Case which_;
    std::string payload_;
    std::string value_;
    std::string expected_;
};

} // namespace pelorin
