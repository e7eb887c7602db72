// Hands folders to the application that already runs, as "pelorin add" does:
// one add request per folder over its agent socket. A second start of the
// application gives its command line's folders to the first this way.
#pragma once

#include "agent/client/AgentCLITypes.h"

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

namespace pelorin {

struct FolderHandoff {
    // How long a hand-over waits for the running instance's socket, which
    // that instance opens a moment after it took its lock.
    static constexpr std::chrono::seconds socketWait{20};
    static constexpr int pollIntervalMilliseconds = 200;

    // The request that adds the folder, taken relative to where this program
    // was started, as the running instance takes the folders of its own
    // command line.
    static AgentCLIAction request(const std::string& folder);

    // Adds one folder through the socket at `socketPath`, waiting up to
    // `wait` for it to answer, and prints the reply as the client does (the
    // error on `err`). A folder that already is in a project is left as it
    // is, as on a first start, and counts as handed over.
    static AgentCLIExit handOver(const std::string& folder, const std::string& socketPath,
                                 std::chrono::milliseconds wait, std::ostream& out, std::ostream& err);

    // Every folder in turn; 0 when all were handed over, else the exit
    // status of the first that was not.
    static int handOverAll(const std::vector<std::string>& folders, const std::string& socketPath,
                           std::chrono::milliseconds wait, std::ostream& out, std::ostream& err);
};

} // namespace pelorin
