#include "packages/PackageRegistry.h"
#include "packages/PackageRecords.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

PackageRegistryInfo fetched(const std::string& name, double at) {
    PackageRegistryInfo info(name);
    info.fetchedAt = Date{at};
    return info;
}

TEST(PackageRegistryTest, StaleAndMissingRecordsAreFetchedOnceEach) {
    PackageRegistry registry;
    const Date now{100000};
    registry.merge(fetched("a", now.secondsSinceReferenceDate - 600));
    EXPECT_EQ(registry.namesNeedingFetch({"a", "b", "a"}, now), (std::vector<std::string>{"b"}));
    registry.merge(fetched("a", now.secondsSinceReferenceDate - 31 * 60));
    EXPECT_EQ(registry.namesNeedingFetch({"a", "b", "a"}, now), (std::vector<std::string>{"a", "b"}));
    // Exactly 30 minutes is still fresh.
    registry.merge(fetched("a", now.secondsSinceReferenceDate - 1800));
    EXPECT_EQ(registry.namesNeedingFetch({"a"}, now), std::vector<std::string>{});
    // A placeholder has never been fetched.
    registry.infoCreatingIfNeeded("p");
    EXPECT_EQ(registry.namesNeedingFetch({"p"}, now), (std::vector<std::string>{"p"}));
    EXPECT_EQ(registry.namesNeedingFetch({}, now), std::vector<std::string>{});
}

TEST(PackageRegistryTest, MergeReplacesWholeRecordsAndTheLaterOneWins) {
    PackageRegistry registry;
    PackageRegistryInfo first = fetched("x", 5);
    first.author = "someone";
    PackageRegistryInfo second("x");
    second.packageDescription = "later";
    registry.merge(std::vector<PackageRegistryInfo>{first, second});
    ASSERT_TRUE(registry.info("x"));
    EXPECT_EQ(registry.info("x")->packageDescription, "later");
    EXPECT_FALSE(registry.info("x")->author);
    EXPECT_FALSE(registry.info("x")->fetchedAt);
    EXPECT_EQ(registry.info("X"), nullptr);

    std::vector<PackageRegistryInfo> many;
    many.reserve(4500);
    for (int i = 0; i < 4500; ++i) many.emplace_back("p" + std::to_string(i));
    registry.merge(many);
    for (int i = 0; i < 4500; ++i) ASSERT_TRUE(registry.info("p" + std::to_string(i))) << i;
    EXPECT_EQ(registry.info("x")->packageDescription, "later");  // kept beside them
}

TEST(PackageRegistryTest, VersionsOrderByNumericComponentsThenText) {
    auto less = [](const char* a, const char* b) {
        return PackageVersion(b, std::nullopt) > PackageVersion(a, std::nullopt);
    };
    EXPECT_TRUE(less("2.0.0", "10.0.0"));
    EXPECT_TRUE(less("9.0.0", "10.0.0"));
    EXPECT_TRUE(less("1.9", "1.10"));
    EXPECT_TRUE(less("1.0", "1.0.0"));
    EXPECT_TRUE(less("1.0", "1.00"));
    EXPECT_TRUE(less("1.0.0", "1.0.0-beta.1"));
    EXPECT_FALSE(less("1.0.0", "1.0.0"));
    PackageVersion a("1.2.3", Date{1});
    PackageVersion b("1.2.3", Date{2});
    EXPECT_NE(a, b);
    EXPECT_FALSE(a > b);  // the same tag: neither is newer
    EXPECT_FALSE(b > a);
}

TEST(PackageRecordsTest, NamesOfATreeAndUpdateTexts) {
    InstalledPackage a("a", "1", "node_modules/a");
    InstalledPackage b("b", "1", "node_modules/b");
    b.children.emplace_back("c", "1", "node_modules/c");
    a.children = {b, InstalledPackage("d", "1", "node_modules/d")};
    EXPECT_EQ(a.namesInSubtree(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(InstalledPackage("x", "1", "x").namesInSubtree(), std::vector<std::string>{"x"});

    PackageUpdateInfo update{"x", "node_modules/x", PackageUpdateType::breaking, "1.4.0", "1.4.2", "2.0.0"};
    EXPECT_EQ(update.description(),
              "Potentially Breaking Update Available: 2.0.0  \xE2\x80\x94  Current SemVer Limit: 1.4.2");
    update.updateType = PackageUpdateType::safe;
    EXPECT_EQ(update.description(), "Update Available: 2.0.0");
    PackageRootSummary summary;
    EXPECT_EQ(summary.numberOfOutdatedPackages(), 0);
    EXPECT_EQ(summary.totalRawFileSize.rawValue, 0u);
    summary.numberOfSafeUpdatesAvailable = 2;
    summary.numberOfBreakingUpdatesAvailable = 3;
    EXPECT_EQ(summary.numberOfOutdatedPackages(), 5);
}

}  // namespace
}  // namespace pelorin
