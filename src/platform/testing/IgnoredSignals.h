#pragma once
// Helpers for tests of what started programs inherit. The application
// ignores SIGPIPE for its own sockets; an ignored signal survives exec, so
// everything it starts must be given the default action back.
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace pelorin::testing {

// Ignores SIGPIPE in this process while it lives, as the application does.
class IgnoringSIGPIPE {
  public:
    IgnoringSIGPIPE() { previous_ = ::signal(SIGPIPE, SIG_IGN); }
    ~IgnoringSIGPIPE() { ::signal(SIGPIPE, previous_); }
    IgnoringSIGPIPE(const IgnoringSIGPIPE&) = delete;
    IgnoringSIGPIPE& operator=(const IgnoringSIGPIPE&) = delete;

  private:
    sighandler_t previous_ = SIG_DFL;
};

// Shell commands that write the ignored-signal mask of a program the shell
// starts into `file`, which appears whole.
inline std::string recordIgnoredSignals(const std::string& file) {
    return "grep SigIgn /proc/self/status > '" + file + ".part' && mv '" + file + ".part' '" + file + "'";
}

// Whether the record written by recordIgnoredSignals() shows SIGPIPE
// ignored; an unreadable record counts as ignored.
inline bool recordShowsSIGPIPEIgnored(const std::string& file) {
    std::ifstream in(file);
    std::string label, mask;
    if (!(in >> label >> mask) || label != "SigIgn:") return true;
    const unsigned long long bits = std::strtoull(mask.c_str(), nullptr, 16);
    return (bits >> (SIGPIPE - 1)) & 1u;
}

}  // namespace pelorin::testing
