// Turns the client's command line into an invocation: the global options,
// the command word, and one parser per command that builds a GET or a POST
// with a JSON body. Every fault is an AgentCLIUsageError.
#pragma once

#include "agent/client/AgentCLITypes.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class AgentCLIArguments {
public:
    // The arguments the current command has not yet consumed.
    class Options {
    public:
        explicit Options(std::vector<std::string> args) : args_(std::move(args)) {}
        // Removes the first occurrence of the option and the argument after
        // it; nothing (and nothing removed) when absent or last.
        std::optional<std::string> value(const std::string& option);
        // value(), read as a base-10 integer with an optional sign.
        std::optional<long long> integer(const std::string& option);
        // value(), read whole as a floating-point number.
        std::optional<double> decimal(const std::string& option);
        // Removes the flag's first occurrence; whether it was there.
        bool flag(const std::string& name);
        std::vector<std::string> remainingPaths(const std::string& workingDirectory, const std::string& command,
                                                bool allowingEmpty);
        // remainingPaths(), refusing the paths after the first `most`
        // (unexpectedArgument with the first of them, as typed).
        std::vector<std::string> onlyPaths(const std::string& workingDirectory, const std::string& command,
                                           bool allowingEmpty, std::size_t most);
        std::vector<std::string> takeAssignments();
        // Removes and returns the first argument that does not begin with "-".
        std::optional<std::string> firstWord();
        // Fails on whatever is left: unknownOption for "-...", else unexpectedArgument.
        void leftoverCheck() const;
        const std::vector<std::string>& arguments() const { return args_; }

    private:
        std::vector<std::string> args_;
    };

    static AgentCLIInvocation parse(std::vector<std::string> arguments, const std::string& workingDirectory,
                                    bool outputIsTerminal);
    static AgentCLIAction action(std::vector<std::string> arguments, const std::string& workingDirectory);

    static std::string absolutePath(const std::string& text, const std::string& directory);
    static std::map<std::string, std::string> literals(const std::vector<std::string>& assignments);
};

} // namespace pelorin
