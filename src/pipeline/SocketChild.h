#pragma once
// A helper program that talks over a socket: started with one end of a
// socket pair as its descriptor 3 (or as its standard input and output),
// standard input otherwise from /dev/null, no other
// descriptor of ours, no signal blocked and the usual ones at their
// defaults. The other end is ours.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

struct SocketChild {
    pid_t pid = 0;
    int fd = -1;  // our end of the socket

    struct Options {
        // Standard output and error to /dev/null instead of ours.
        bool quietOutput = false;
        // A process group of its own, so that ending the group ends what
        // the child started too.
        bool ownProcessGroup = false;
        // The child's environment; none: ours.
        const std::map<std::string, std::string>* environment = nullptr;
        // The child's current folder; none: ours.
        const std::string* workingDirectory = nullptr;
        // The socket as the child's standard input and output instead of
        // descriptor 3 (standard error then goes to /dev/null).
        bool onStandardStreams = false;
    };
    struct Failure {
        int error = 0;              // an errno value
        bool beforeStarting = false;  // the socket pair could not be made
    };

    // Starts `executable` with `arguments` (the first is its name). On
    // failure nothing stays open and `failure` says why.
    static std::optional<SocketChild> spawn(const std::string& executable, std::vector<std::string> arguments,
                                            const Options& options, Failure* failure = nullptr);
};

}  // namespace pelorin
