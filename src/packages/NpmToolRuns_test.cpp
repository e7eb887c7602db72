// npm runs with the engines' npm against a registry of our own on loopback:
// what an action changes in node_modules and package.json, what its report
// says, and the readings of installed and outdated packages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "log/PackageActionResult.h"
#include "packages/NpmTool.h"
#include "packages/testing/FakeNpmRegistry.h"
#include "pipeline/BundledTools.h"
#include "platform/Process.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace pelorin {
namespace {

using T = PackageActionType;
using R = LPCompilerResultType;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

template <class V>
V await(Task<V> task) {
    std::optional<V> value;
    task.start([&](V v) { value = std::move(v); });
    EXPECT_TRUE(testing::runLoopUntil([&] { return value.has_value(); }, std::chrono::seconds(180)));
    return value ? std::move(*value) : V{};
}

class NpmToolRunsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registry_ = new testing::FakeNpmRegistry();
        scratchFolder_ = new testing::TempFolder("npm-runs");
        scratch_ = scratchFolder_->path();
        environment_ = registry_->npmEnvironment(
            scratch_, BundledTools::launchEnvironment(Process::currentEnvironment()));
        // The readings run with the application's own environment.
        for (const auto& [name, value] : environment_)
            if (name.rfind("npm_config_", 0) == 0) ::setenv(name.c_str(), value.c_str(), 1);
        std::string error;
        ASSERT_TRUE(registry_->publishAll(fs::path(PELORIN_TESTDATA_DIR) / "packages",
                                          BundledTools::nodeExecutablePath(), NpmTool::pathToNPMCLI(),
                                          environment_, &error))
            << error;
    }
    static void TearDownTestSuite() {
        delete registry_;
        delete scratchFolder_;
        scratchFolder_ = nullptr;
    }
    void SetUp() override {
        project_ = scratch_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(project_);
        std::ofstream(project_ / "package.json") << "{\n  \"name\": \"site\",\n  \"version\": \"1.0.0\"\n}\n";
    }

    PackageAction action(T type, std::optional<std::vector<std::string>> packages) {
        PackageAction a(type, std::move(packages), project_.string());
        a.dependencyListsToUpdate = PackageDependencyList{PackageDependencyList::production};
        return a;
    }
    // Runs the action and applies its outcome to a log entry.
    std::shared_ptr<PackageActionResult> run(const PackageAction& a) {
        NPMActionOutcome outcome = await(NpmTool::performAction(a, environment_, NpmTool::pathToNPMCLI()));
        auto result = PackageActionResult::create(project_.string(), "Site");
        NpmTool::apply(outcome, *result, a.actionType, "en_US");
        return result;
    }
    json manifest() { return json::parse(readAll(project_ / "package.json")); }
    std::string installedVersion(const std::string& name) {
        const fs::path file = project_ / "node_modules" / name / "package.json";
        return fs::exists(file) ? json::parse(readAll(file)).value("version", "") : "";
    }
    static std::string messages(const PackageActionResult& r) {
        std::string all;
        for (const auto& m : r.resultMessages()) all += m + "\n";
        return all;
    }

    static testing::FakeNpmRegistry* registry_;
    static testing::TempFolder* scratchFolder_;
    static fs::path scratch_;
    static std::map<std::string, std::string> environment_;
    fs::path project_;
};

testing::FakeNpmRegistry* NpmToolRunsTest::registry_ = nullptr;
testing::TempFolder* NpmToolRunsTest::scratchFolder_ = nullptr;
fs::path NpmToolRunsTest::scratch_;
std::map<std::string, std::string> NpmToolRunsTest::environment_;

// Each action of the command line (install, update, forced install, install
// without saving, prune, uninstall) is run once, through the application, and
// compared with npm run by hand (PelorinAppPackagesTest); here, what only the
// engine shows: its report, the readings of installed and outdated packages,
// and updates to chosen versions, within the range or raising it.
TEST_F(NpmToolRunsTest, InstallAndUpdatesChangeTheFolderAndTheReadingsFollow) {
    auto installed = run(action(T::install, std::vector<std::string>{"pel-beta", "pel-alpha@1.0.0"}));
    EXPECT_EQ(installed->resultType(), R::success) << messages(*installed);
    EXPECT_EQ(installed->resultMessages().back(), "Installed 2 Packages");
    EXPECT_EQ(installed->uiNotificationMessage(), "2 packages added, 0 removed, 0 updated");
    EXPECT_EQ(installedVersion("pel-beta"), "1.0.0");
    EXPECT_EQ(installedVersion("pel-alpha"), "1.0.0");
    EXPECT_EQ(manifest()["dependencies"], (json{{"pel-alpha", "^1.0.0"}, {"pel-beta", "^1.0.0"}}));

    // What is installed and what is outdated.
    NpmTool::InstalledReading reading =
        await(NpmTool::determineInstalledPackages(project_.string(), NpmTool::pathToNPMCLI()));
    EXPECT_FALSE(reading.error) << *reading.error;
    ASSERT_EQ(reading.packages.size(), 2u);
    EXPECT_EQ(reading.packages[0].name, "pel-alpha");
    EXPECT_EQ(reading.packages[0].relativePath, "node_modules/pel-alpha");
    EXPECT_TRUE(reading.packages[0].fileCount);
    ASSERT_TRUE(reading.summary);
    EXPECT_EQ(reading.summary->numberOfDependencies, 2);
    EXPECT_EQ(reading.summary->totalNumberOfInstalledPackages, 2);
    NpmTool::OutdatedReading outdated =
        await(NpmTool::determineOutdatedPackages(project_.string(), 0, NpmTool::pathToNPMCLI()));
    EXPECT_FALSE(outdated.error) << *outdated.error;
    ASSERT_TRUE(outdated.updates);
    ASSERT_EQ(outdated.updates->size(), 1u);
    const PackageUpdateInfo update = outdated.updates->front();
    EXPECT_EQ(update.name, "pel-alpha");
    EXPECT_EQ(update.relativePath, "node_modules/pel-alpha");
    EXPECT_EQ(update.wantedVersion, "1.1.0");
    EXPECT_EQ(update.latestVersion, "2.0.0");
    EXPECT_EQ(update.updateType, PackageUpdateType::breaking);
    EXPECT_EQ(outdated.summary->numberOfBreakingUpdatesAvailable, 1);

    // An update within the range, then one that raises the range first.
    PackageAction within = action(T::update, std::nullopt);
    within.updateInfoEndpoints = std::vector<PackageUpdateInfo>{update};
    auto updated = run(within);
    EXPECT_EQ(updated->resultType(), R::success) << messages(*updated);
    EXPECT_EQ(installedVersion("pel-alpha"), "1.1.0");
    EXPECT_EQ(manifest()["dependencies"]["pel-alpha"], "^1.0.0");
    within.raiseSemVerLimitsForBreakingUpdates = true;
    updated = run(within);
    EXPECT_EQ(updated->resultType(), R::success) << messages(*updated);
    EXPECT_EQ(manifest()["dependencies"]["pel-alpha"], "^2.0.0");
    EXPECT_EQ(installedVersion("pel-alpha"), "2.0.0");
}

// An install npm fails (an unknown package) is run through the application
// (PelorinAppPackagesTest: the error, its notification, package.json left
// byte for byte); a name npm would read as an option is refused before npm
// runs: nothing changes, not even node_modules.
TEST_F(NpmToolRunsTest, APackageNpmWouldReadAsAnOptionIsRefusedBeforeNpmRuns) {
    const std::string before = readAll(project_ / "package.json");
    auto refused = run(action(T::install, std::vector<std::string>{"--global"}));
    EXPECT_EQ(refused->resultType(), R::error);
    EXPECT_EQ(refused->resultMessages().back(),
              "Pelorin did not run npm: '--global' is not a package npm can be asked for.");
    EXPECT_EQ(readAll(project_ / "package.json"), before);
    EXPECT_FALSE(fs::exists(project_ / "node_modules"));
}

TEST_F(NpmToolRunsTest, InstallingFromPackageJsonNeedsSomethingListed) {
    // A folder without package.json gets the starter file and no npm run.
    fs::remove(project_ / "package.json");
    auto created = run(action(T::install, std::nullopt));
    EXPECT_EQ(created->resultType(), R::error);
    EXPECT_EQ(created->resultMessages().front().rfind("There was no 'package.json' file in " + project_.string(), 0),
              0u);
    EXPECT_EQ(readAll(project_ / "package.json").size(), 389u);

    std::ofstream(project_ / "package.json") << R"({"name":"site","devDependencies":{"pel-alpha":"^1.0.0"}})";
    auto nothing = run(action(T::install, std::nullopt));
    EXPECT_EQ(nothing->resultType(), R::error);
    EXPECT_EQ(nothing->resultMessages().front().rfind("There were no packages to install", 0), 0u);
    EXPECT_FALSE(fs::exists(project_ / "node_modules"));

    PackageAction both = action(T::install, std::nullopt);
    both.dependenciesToInstall = PackageDependencyList{3};
    auto installed = run(both);
    EXPECT_EQ(installed->resultType(), R::success) << messages(*installed);
    EXPECT_EQ(installedVersion("pel-alpha"), "1.1.0");
}

}  // namespace
}  // namespace pelorin
