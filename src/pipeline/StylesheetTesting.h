#pragma once
// For the tests of the stylesheet compiler steps: a fresh folder per test,
// the node run a step makes for a compiler, and the staged files a compile
// may leave behind.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"

namespace pelorin::testing {

// An empty path in the temporary folder named after `prefix`, this process
// and the running test; whatever was there is removed.
inline std::filesystem::path freshTestFolder(const std::string& prefix) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        (prefix + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    return folder;
}

// node running `arguments` in the input's folder with a plain environment,
// the output's folder created first.
inline ToolRunner::Request nodeCompilerRun(std::vector<std::string> arguments, const std::string& inputPath,
                                           const std::string& outputPath) {
    ToolRunner::Request r;
    r.executablePath = BundledTools::nodeExecutablePath();
    r.arguments = std::move(arguments);
    r.workingDirectory = std::filesystem::path(inputPath).parent_path().string();
    r.environment = BundledTools::launchEnvironment({{"PATH", "/usr/bin:/bin"}});
    r.outputFolderToCreate = std::filesystem::path(outputPath).parent_path().string();
    return r;
}

// The names in `folder` that start with a dot.
inline std::vector<std::string> dotFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename());
    return names;
}

}  // namespace pelorin::testing
