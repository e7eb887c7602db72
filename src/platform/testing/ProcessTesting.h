#pragma once
// Helpers for tests that start processes.
#include <string>

#include "platform/Process.h"

namespace pelorin::testing {

// Options that run `script` with "/bin/sh -c".
inline ProcessOptions shell(const std::string& script) {
    ProcessOptions o;
    o.executable = "/bin/sh";
    o.arguments = {"-c", script};
    return o;
}

}  // namespace pelorin::testing
