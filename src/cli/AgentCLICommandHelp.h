// The client's commands as its help shows them: one entry per command word,
// with its forms (each a line of the whole help's COMMANDS and of the
// command's own help) and the options the command reads. `pelorin --help`
// lists the forms of every entry; `pelorin <command> --help` prints one
// entry whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

struct AgentCLICommandHelp {
    struct Form {
        const char* synopsis;  // "build [<path>] [--clean]"
        const char* summary;
    };
    struct Option {
        const char* spelling;  // "--timeout <seconds>": the option and, when it takes one, its value
        const char* text;
    };

    const char* word;
    // Whether the whole help leaves a blank line before this command.
    bool startsBlock;
    std::vector<Form> forms;
    std::vector<Option> options;

    // Every command, in the order of the whole help.
    static const std::vector<AgentCLICommandHelp>& all();
    // The entry of a command word; null for a word that is no command.
    static const AgentCLICommandHelp* find(std::string_view word);

    // The whole help's COMMANDS section (its lines, without the heading).
    static std::string commandsSection();
    // This command's own help: its forms, its options, and the options
    // every command takes.
    std::string text() const;
};

}  // namespace pelorin
