#pragma once
// Running pelorin-ui-harness on a script the way the window tests do, and
// reading back the files it and the program leave.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "ui/testing/HarnessTesting.h"

namespace pelorin::testing {

// Writes `script` to `scriptFile` and runs the harness on it offscreen with
// projects from `fixture` in the home folder `home`, writing what it saw to
// `output`; returns when it has ended (or after `timeout`, when not zero).
inline ProcessResult runHarness(const nlohmann::json& script, const std::filesystem::path& scriptFile,
                                const std::filesystem::path& fixture, const std::filesystem::path& home,
                                const std::filesystem::path& output,
                                std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
    std::ofstream(scriptFile) << script.dump(2);
    ProcessOptions o;
    o.executable = harnessProgram().string();
    o.arguments = {"--fixture", fixture.string(), "--home", home.string(), scriptFile.string(), output.string()};
    o.environment = offscreenEnvironment();
    o.timeout = timeout;
    return Process::runSync(o);
}

}  // namespace pelorin::testing
