// The packages pane in the real program: a package searched for in the
// pane and installed from it lands in the project as npm, run by hand with
// the same registry, installs it (a registry of our own on loopback).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BuildPaths.h"
#include "packages/testing/FakeNpmRegistry.h"
#include "pipeline/BundledTools.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessRun.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::readFile;

void writeSite(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "index.html") << "<!doctype html><title>site</title>\n";
    std::ofstream(folder / "package.json") << R"({"name": "site", "version": "1.0.0"})" << "\n";
}

TEST(PackagesPaneHarness, APackageSearchedForAndInstalledInThePaneIsWhatNpmInstallsByHand) {
    testing::TempFolder folder("pelorin-packages-harness");
    testing::FakeNpmRegistry registry;
    const std::string node = BundledTools::nodeExecutablePath();
    const std::string npmCli = BundledTools::resourcePath("engines/node_modules/npm/bin/npm-cli.js");
    const std::map<std::string, std::string> npm =
        registry.npmEnvironment(folder.path() / "npm", BundledTools::launchEnvironment(Process::currentEnvironment()));
    std::string error;
    ASSERT_TRUE(registry.publishAll(fs::path(PELORIN_TESTDATA_DIR) / "packages", node, npmCli, npm, &error)) << error;
    // The registry's search answers as npm's does.
    registry.setResponse("/-/v1/search?size=150&text=pelalpha",
                         {200, R"({"objects": [{"package": {"name": "pel-alpha", "version": "2.0.0"}}]})"});
    // The program reads its registry and npm's configuration from its
    // environment, which the harness inherits from this process.
    for (const auto& [key, value] : registry.npmEnvironment(folder.path() / "npm", {}))
        ::setenv(key.c_str(), value.c_str(), 1);

    const fs::path fixture = folder.path() / "site";
    writeSite(fixture);
    const json script = {
        {"steps",
         {{{"wait", "idle"}},
          {{"click", "commandModeButtonPackages"}},
          {{"keys", {{"control", "searchField"}, {"text", "pelalpha"}, {"key", "Return"}}}},
          {{"wait", {{"control", "packagesOutlineView"}, {"row", "pel-alpha"}}}},
          {{"select", {{"control", "packagesOutlineView"}, {"items", {"pel-alpha"}}}}},
          {{"menu", "installSelectedPackages"}},
          {{"wait", {{"project", "site"}, {"exists", "node_modules/pel-alpha/package.json"}}}},
          {{"wait", "idle"}},
          {{"grab", {{"control", "mainWindow"}, {"file", "installed.png"}}}}}}};
    fs::create_directories(folder.path() / "home");
    fs::create_directories(folder.path() / "out");
    const ProcessResult run =
        testing::runHarness(script, folder.path() / "script.json", fixture, folder.path() / "home", folder.path() / "out");
    ASSERT_TRUE(run.succeeded()) << run.terminationStatus << run.standardError;

    // npm by hand, in a copy of the same site.
    const fs::path byHand = folder.path() / "by-hand";
    writeSite(byHand);
    ProcessOptions install;
    install.executable = node;
    install.arguments = {npmCli, "install", "pel-alpha"};
    install.workingDirectory = byHand.string();
    install.environment = npm;
    const ProcessResult installed = Process::runSync(install);
    ASSERT_TRUE(installed.succeeded()) << installed.standardError;

    const fs::path site = folder.path() / "home/projects/site";
    const json ours = json::parse(readFile(site / "package.json"), nullptr, false);
    const json theirs = json::parse(readFile(byHand / "package.json"), nullptr, false);
    ASSERT_TRUE(ours.is_object() && theirs.is_object()) << readFile(site / "package.json");
    EXPECT_EQ(ours.value("dependencies", json::object()), theirs.value("dependencies", json::object()));
    EXPECT_EQ(readFile(site / "node_modules/pel-alpha/package.json"),
              readFile(byHand / "node_modules/pel-alpha/package.json"));
}

// A registry's search reply is outside input: a result without a name
// that nests a million arrays deep is passed over, and the results beside
// it are shown.
TEST(PackagesPaneHarness, ASearchResultNestedDeepIsPassedOver) {
    testing::TempFolder folder("pelorin-packages-harness");
    testing::FakeNpmRegistry registry;
    const std::size_t depth = 1'000'000;
    registry.setResponse(
        "/-/v1/search?size=150&text=pelalpha",
        {200, R"({"objects": [{"package": {"nested": )" + std::string(depth, '[') + std::string(depth, ']') +
                  R"(}}, {"package": {"name": "pel-alpha", "version": "2.0.0"}}]})"});
    for (const auto& [key, value] : registry.npmEnvironment(folder.path() / "npm", {}))
        ::setenv(key.c_str(), value.c_str(), 1);

    const fs::path fixture = folder.path() / "site";
    writeSite(fixture);
    const json script = {{"steps",
                          {{{"wait", "idle"}},
                           {{"click", "commandModeButtonPackages"}},
                           {{"keys", {{"control", "searchField"}, {"text", "pelalpha"}, {"key", "Return"}}}},
                           {{"wait", {{"control", "packagesOutlineView"}, {"row", "pel-alpha"}}}}}}};
    fs::create_directories(folder.path() / "home");
    fs::create_directories(folder.path() / "out");
    const ProcessResult run = testing::runHarness(script, folder.path() / "script.json", fixture,
                                                  folder.path() / "home", folder.path() / "out");
    EXPECT_TRUE(run.succeeded()) << run.terminationStatus << run.standardError.substr(0, 2000);
}

}  // namespace
}  // namespace pelorin
