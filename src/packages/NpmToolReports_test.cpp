// Reading npm's reports of installed and outdated packages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "packages/NpmTool.h"
#include "platform/testing/TempFolder.h"

namespace fs = std::filesystem;

namespace pelorin {
namespace {

class NpmToolReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = temp_.path();
    }
    void package(const std::string& relative) {
        fs::create_directories(folder_ / relative);
        std::ofstream(folder_ / relative / "index.js") << "module.exports = 1;\n";
    }
    pelorin::testing::TempFolder temp_;
    fs::path folder_;
};

TEST_F(NpmToolReportsTest, TheInstalledTreeFollowsNpmsLookupAndCountsEachPackageOnce) {
    package("node_modules/a");
    package("node_modules/a/node_modules/c");
    package("node_modules/b");
    package("node_modules/c");
    // "gone" is in the report but not on disk; "nameless" has no version.
    package("node_modules/nameless");
    // What a package says of itself comes from its own package.json.
    std::ofstream(folder_ / "node_modules/b/package.json")
        << R"({"name": "b", "description": "Bees", "license": "MIT", "author": "Bo <bo@example.org>"})";
    const std::string report = R"({"name": "site", "dependencies": {
        "a": {"version": "1.0.0", "dependencies": {"c": {"version": "2.0.0"}, "b": {"version": "1.0.0"}}},
        "b": {"version": "1.0.0"},
        "c": {"version": "1.0.0"},
        "gone": {"version": "1.0.0"},
        "nameless": {"resolved": "x"}
    }})";
    std::size_t distinct = 0;
    std::vector<InstalledPackage> tree = NpmTool::installedTree(report, folder_.string(), &distinct);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].name, "a");
    ASSERT_EQ(tree[0].children.size(), 2u);
    // b is found further out, c in a's own node_modules first.
    EXPECT_EQ(tree[0].children[0].relativePath, "node_modules/b");
    EXPECT_EQ(tree[0].children[1].relativePath, "node_modules/a/node_modules/c");
    EXPECT_EQ(tree[0].directDependencyCount, 2);
    EXPECT_EQ(tree[0].totalDependencyCount, 2);
    EXPECT_TRUE(tree[0].fileCount && *tree[0].fileCount > 0);
    // b@1.0.0 twice, once in the count: a, c@2, b, c@1.
    EXPECT_EQ(distinct, 4u);
    EXPECT_EQ(tree[1].name, "b");
    EXPECT_EQ(tree[1].totalDependencyCount, 0);
    EXPECT_EQ(tree[1].description, "Bees");
    EXPECT_EQ(tree[1].license, "MIT");
    EXPECT_EQ(tree[1].author, "Bo");
    EXPECT_EQ(tree[0].children[0].description, "Bees");
    EXPECT_FALSE(tree[0].description);
    EXPECT_FALSE(tree[0].license);

    EXPECT_TRUE(NpmTool::installedTree("not json", folder_.string(), &distinct).empty());
    EXPECT_EQ(distinct, 0u);

    // The summary needs a readable package.json.
    EXPECT_FALSE(NpmTool::projectSummary(folder_.string(), 4));
    std::ofstream(folder_ / "package.json") << R"({"dependencies": {"a": "1", "b": "1"}, "devDependencies": {"x": "1"}})";
    std::optional<PackageRootSummary> summary = NpmTool::projectSummary(folder_.string(), 4);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->numberOfDependencies, 2);
    EXPECT_EQ(summary->numberOfDevDependencies, 1);
    EXPECT_EQ(summary->totalNumberOfInstalledPackages, 4);
    EXPECT_GT(summary->totalFileCount, 5u);
    EXPECT_GT(summary->totalRawFileSize.rawValue, 0u);
}

TEST_F(NpmToolReportsTest, OutdatedEntriesAreSafeOrBreakingAndNeedAPlaceBelowTheFolder) {
    const std::string f = folder_.string();
    const std::string report = R"({
        "a": {"current": "4.17.0", "wanted": "4.17.21", "latest": "5.0.0", "location": ")" + f + R"(/node_modules/a"},
        "b": {"current": "1.0.0", "wanted": "1.2.0", "latest": "1.2.0", "location": ")" + f + R"(/node_modules/b"},
        "self": {"current": "1", "wanted": "1", "latest": "2", "location": ")" + f + R"("},
        "partial": {"current": "1", "wanted": "1"},
        "odd": 5
    })";
    NpmTool::OutdatedReading reading = NpmTool::outdatedFromReport(report, f);
    EXPECT_FALSE(reading.error);
    ASSERT_TRUE(reading.updates);
    ASSERT_EQ(reading.updates->size(), 2u);
    EXPECT_EQ((*reading.updates)[0].name, "a");
    EXPECT_EQ((*reading.updates)[0].updateType, PackageUpdateType::breaking);
    EXPECT_EQ((*reading.updates)[0].relativePath, "node_modules/a");
    EXPECT_EQ((*reading.updates)[1].updateType, PackageUpdateType::safe);
    EXPECT_EQ(reading.summary->numberOfSafeUpdatesAvailable, 1);
    EXPECT_EQ(reading.summary->numberOfBreakingUpdatesAvailable, 1);

    reading = NpmTool::outdatedFromReport("[]", f);
    EXPECT_EQ(reading.error, "While scanning for outdated packages, npm returned an invalid JSON response.");
    EXPECT_FALSE(reading.updates);
}

}  // namespace
}  // namespace pelorin
