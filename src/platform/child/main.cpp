// pelorin-child: how pelorin-app starts its tools, so that a tool never
// outlives the application, even one killed outright: the program set here
// is killed when the thread of the application that started it ends.
//
//   pelorin-child PARENT-PID PROGRAM ARGV0 [ARGUMENT...]
//
// Runs PROGRAM (a full path) with ARGV0 and the arguments, in the
// environment it was given; exits with 127 when it cannot.
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: pelorin-child PARENT-PID PROGRAM ARGV0 [ARGUMENT...]\n", stderr);
        return 127;
    }
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        std::fprintf(stderr, "pelorin-child: %s\n", std::strerror(errno));
        return 127;
    }
    // The application ended before the line above took effect.
    if (::getppid() != static_cast<pid_t>(std::strtol(argv[1], nullptr, 10))) return 127;
    // The application ignores SIGPIPE for its own sockets; an ignored signal
    // would carry over to the tool, which expects to end when it writes to a
    // pipe nobody reads any more.
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[2], argv + 3);
    std::fprintf(stderr, "cannot start \"%s\": %s\n", argv[2], std::strerror(errno));
    return 127;
}
