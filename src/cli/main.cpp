// The entry point of the command-line client.
#include "cli/AgentCLIRunner.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Standard output alone decides this; a redirected standard error makes no difference.
    const bool outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    // With an error code current_path does not throw, for instance when the directory was removed.
    // PWD then stands in, and without it the path stays empty.
    std::error_code ec;
    std::string workingDirectory = std::filesystem::current_path(ec).string();
    if (ec) {
        if (const char* pwd = std::getenv("PWD")) workingDirectory = pwd;
    }
    auto code = pelorin::AgentCLIRunner::run(arguments, workingDirectory, outputIsTerminal);
    return static_cast<int>(code);
}
