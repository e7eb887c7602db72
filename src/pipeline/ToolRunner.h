#pragma once
// The one place where build steps start outside programs. A request says
// exactly what to start (no shell), in which folder, with which environment
// and input; the result holds the exit status and both outputs as bytes.
// Engines map a result to their outcome themselves.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class ToolRunner {
public:
    struct Request {
        std::string executablePath;
        std::vector<std::string> arguments;
        // The program's current folder; the application's own when absent.
        std::optional<std::string> workingDirectory;
        // The program's whole environment: nothing else is inherited.
        std::map<std::string, std::string> environment;
        // A folder made (with its parents) before the program starts.
        std::optional<std::string> outputFolderToCreate;
        // Bytes written to the program's standard input; /dev/null when absent.
        std::optional<std::string> standardInput;

        bool operator==(const Request&) const = default;
    };

    struct Result {
        int terminationStatus = 0;
        std::string standardOutput;
        std::string standardError;

        bool operator==(const Result&) const = default;
    };
};

}  // namespace pelorin
