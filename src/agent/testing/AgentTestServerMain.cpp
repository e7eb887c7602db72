// A small agent server for tests: serves the given socket path with the echo
// executor until SIGTERM or SIGINT, then stops (removing its socket).
//   agent_test_server [socket-path]   (default: $PELORIN_TEST_SOCKET)
// When $PELORIN_TEST_PIDFILE is set, its process id is written there.
#include "agent/AgentServer.h"
#include "agent/testing/AgentEchoExecutor.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    std::string path;
    if (argc > 1) path = argv[1];
    else if (const char* env = std::getenv("PELORIN_TEST_SOCKET")) path = env;
    if (path.empty()) {
        std::cerr << "usage: agent_test_server <socket-path>\n";
        return 2;
    }
    // Block the stop signals before any thread starts, then wait for them here.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Whole before the socket listens: a client that was answered finds it.
    if (const char* pidFile = std::getenv("PELORIN_TEST_PIDFILE")) {
        const std::string written = std::string(pidFile) + ".tmp";
        if (FILE* f = std::fopen(written.c_str(), "w")) {
            std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
            if (std::fclose(f) == 0) std::rename(written.c_str(), pidFile);
        }
    }
    pelorin::AgentServer server(std::make_shared<pelorin::AgentEchoExecutor>());
    try {
        server.start(path);
    } catch (const pelorin::AgentServerError& error) {
        std::cerr << error.errorDescription() << "\n";
        return 1;
    }
    std::cout << "listening" << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
