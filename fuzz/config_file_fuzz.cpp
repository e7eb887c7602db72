// Reads a project's configuration file from disk and checks it as the
// model does before it takes any setting from it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzInputFile.h"
#include "model/ProjectConfigFile.h"

using namespace pelorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        ProjectConfigFile::setLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto path = fuzzing::writeInput("project.config", bytes);
    (void)ProjectConfigFile::verifiedSettings(path);
    (void)ProjectConfigFile::parseBuildNumber(bytes);
    return 0;
}
