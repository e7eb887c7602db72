#pragma once
// A window test on one project: the harness's fixture holds the project
// "site", the test writes its files with `put`, and `run` drives the window
// with steps; what the window did is read back from `project()` in the
// harness's home.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessRun.h"

namespace pelorin::testing {

class HarnessSiteTest : public ::testing::Test {
protected:
    explicit HarnessSiteTest(const char* label) : folder_(label) {}

    std::filesystem::path fixture() const { return folder_.path() / "sites"; }
    std::filesystem::path home() const { return folder_.path() / "home"; }
    std::filesystem::path output() const { return folder_.path() / "out"; }
    std::filesystem::path project() const { return home() / "projects/sites/site"; }

    void put(const std::string& relative, const std::string& text) {
        const std::filesystem::path file = fixture() / "site" / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    ProcessResult run(const nlohmann::json& steps) {
        const nlohmann::json script{{"projects", {"site"}}, {"steps", steps}};
        return runHarness(script, folder_.path() / "script.json", fixture(), home(), output(),
                          std::chrono::minutes(8));
    }

    TempFolder folder_;
};

}  // namespace pelorin::testing
