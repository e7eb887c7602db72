// The client's main flow: parse, answer help and version, otherwise send one
// request (starting the application once when nobody listens), print the
// rendered reply and return the exit code.
#pragma once

#include "agent/client/AgentCLITypes.h"
#include "agent/client/AgentSocketClient.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace pelorin {

struct AgentCLIRunner {
    static constexpr const char* version = "1";
    static constexpr int launchWaitSeconds = 25;
    static constexpr int pollIntervalMilliseconds = 200;
    static constexpr double defaultTimeoutSeconds = 600;
    // The application program's name beside the client.
    static constexpr const char* applicationProgramName = "pelorin-app";

    static AgentCLIExit run(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                            bool outputIsTerminal);
    static AgentCLIExit run(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                            bool outputIsTerminal, std::ostream& out, std::ostream& err);

    static const std::string& helpText();

    // One try, then, when starting the application may cure the failure and
    // launching is allowed, a launch and one more try.
    static AgentSocketResponse exchange(bool launchIfNeeded, const std::function<AgentSocketResponse()>& sending,
                                        const std::function<void()>& launching);
    // $PELORIN_APP, else "pelorin-app" beside this program.
    static std::string applicationPath();
    // Whether an application holds the lock of the data folder the client's
    // environment names.
    static bool isPelorinRunning();
    // Starts the application detached and waits up to 25 s for the socket.
    static void launchPelorinAndWait(const std::string& socketPath, std::ostream& err);
    // The body's "timeoutSeconds" when it is a number, else 600.
    static double timeout(const std::string& body);
};

} // namespace pelorin
