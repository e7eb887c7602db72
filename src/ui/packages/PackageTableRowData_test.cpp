/*
 * Checks the tree of package rows: parent links, matching of available updates, sorting, and the
 * lookup of a sort method from a column key. Small helpers build rows and updates, and the tests
 * hang them under a group row and call the group's recursive methods. The sorting test also merges
 * descriptions into the shared PackageRegistry and does not remove them, so its entries stay there
 * for code that runs later in the process.
 */
#include "ui/packages/PackageTableRowData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packages/PackageRegistry.h"

namespace pelorin {
namespace {

// The path is set after construction because the factory takes only type, name and version. Update
// matching needs it to tell copies of one package apart.
PackageRow installed(const std::string& name, const std::string& version, const std::string& path) {
    PackageRow row = PackageTableRowData::package(PackageTableRowType::installed, name, version);
    row->installedRelativePath = path;
    return row;
}

// Reads direct children only, in their current order. A row without a name comes out as "", so the
// expected lists can show where it landed.
std::vector<std::string> names(const PackageRow& parent) {
    std::vector<std::string> out;
    for (const PackageRow& row : parent->children()) out.push_back(row->packageName.value_or(""));
    return out;
}

// The wanted version equals the current one, so latestVersion is the only newer release in the
// record.
PackageUpdateInfo update(const std::string& name, const std::string& current, const std::string& path,
                         const std::string& latest) {
    PackageUpdateInfo u;
    u.name = name;
    u.currentVersion = current;
    u.relativePath = path;
    u.wantedVersion = current;
    u.latestVersion = latest;
    return u;
}

TEST(PackageTableRowDataTest, ReplacingChildrenDetachesTheOldOnes) {
    PackageRow group = PackageTableRowData::group("Installed");
    PackageRow a = installed("a", "1.0.0", "node_modules/a");
    group->setChildren({a});
    EXPECT_EQ(a->parent(), group);
    group->setChildren({});
    // The local variable still owns the row here, so the null parent comes from detaching it and
    // not from the row being destroyed.
    EXPECT_EQ(a->parent(), nullptr);
}

TEST(PackageTableRowDataTest, UpdatesGoOnlyToTheRowOfTheirOwnFolder) {
    // Two copies of one package at one version in different folders, and an
    // update that matches nothing.
    PackageRow group = PackageTableRowData::group("Installed");
    PackageRow top = installed("dep", "1.0.0", "node_modules/dep");
    PackageRow host = installed("host", "2.0.0", "node_modules/host");
    PackageRow nested = installed("dep", "1.0.0", "node_modules/host/node_modules/dep");
    host->setChildren({nested});
    group->setChildren({top, host});
    // The call goes to the group while the matching row sits two levels down under host, so the
    // search has to recurse. "dep" fits two rows by name and version, and only the folder decides
    // between them.
    group->recursivelyPopulateWrappersWithAvailableUpdates(
        {update("dep", "1.0.0", "node_modules/host/node_modules/dep", "1.5.0"),
         update("zz", "1.0.0", "x", "2.0.0")});
    EXPECT_FALSE(top->availableUpdate);
    // ASSERT stops the test here, since the next line dereferences the optional.
    ASSERT_TRUE(nested->availableUpdate);
    EXPECT_EQ(nested->availableUpdate->latestVersion, "1.5.0");
    std::vector<PackageRow> outdated = group->coalescedOutdatedPackageTableRowDatas();
    ASSERT_EQ(outdated.size(), 1u);
    EXPECT_EQ(outdated.front(), nested);
}

TEST(PackageTableRowDataTest, SortsByEachMethod) {
    // Only b-desc and c-big get a description. The unnamed row has none and sorts below "Alpha" in
    // both directions.
    PackageRegistryInfo described("b-desc");
    described.packageDescription = "Alpha";
    PackageRegistry::shared().merge(described);
    PackageRegistryInfo zed("c-big");
    zed.packageDescription = "Zed";
    PackageRegistry::shared().merge(zed);

    struct Case {
        const char* what;
        PackageSortMethod method;
        bool ascending;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"name ascending, an unnamed row first",
         PackageSortMethod::name,
         true,
         {"", "a-upd", "b-desc", "c-big"}},
        {"name descending", PackageSortMethod::name, false, {"c-big", "b-desc", "a-upd", ""}},
        // Versions compare as text: 1.10.0 before 1.9.0.
        {"version ascending as text", PackageSortMethod::version, true, {"", "b-desc", "c-big", "a-upd"}},
        // Rows with updates first in both directions.
        {"description ascending", PackageSortMethod::description, true, {"a-upd", "", "b-desc", "c-big"}},
        {"description descending", PackageSortMethod::description, false, {"a-upd", "c-big", "b-desc", ""}},
        {"size descending, missing sizes as 0",
         PackageSortMethod::fileSize,
         false,
         {"c-big", "a-upd", "", "b-desc"}},
    };
    for (const Case& c : cases) {
        // Rows are built anew for each case, so the order left by one sort cannot help the next
        // one pass.
        PackageRow group = PackageTableRowData::group("g");
        PackageRow unnamed =
            PackageTableRowData::package(PackageTableRowType::installed, "", std::string("0.1.0"));
        // The factory wants a name, so the row is made with an empty one that is then removed,
        // which gives a truly nameless row.
        unnamed->packageName.reset();
        unnamed->installedAllocatedSize = FileSize(10);
        PackageRow upd = installed("a-upd", "1.9.0", "node_modules/a-upd");
        upd->availableUpdate = update("a-upd", "1.9.0", "node_modules/a-upd", "2.0.0");
        upd->installedAllocatedSize = FileSize(100);
        PackageRow desc = installed("b-desc", "1.0.0", "node_modules/b-desc");
        PackageRow big = installed("c-big", "1.10.0", "node_modules/c-big");
        big->installedAllocatedSize = FileSize(5000);
        // This starting order matches none of the expected lists, so a sort that did nothing would
        // fail in each case. The sizes are 5000, 100 and 10, with none for b-desc, which therefore
        // comes last when sizes descend.
        group->setChildren({desc, big, unnamed, upd});
        group->recursivelySort(c.method, c.ascending);
        EXPECT_EQ(names(group), c.expected) << c.what;
    }
}

TEST(PackageTableRowDataTest, ColumnIdentifiersNameSortMethods) {
    const std::pair<const char*, PackageSortMethod> cases[] = {
        {"name", PackageSortMethod::name},           {"description", PackageSortMethod::description},
        {"version", PackageSortMethod::version},     {"fileCount", PackageSortMethod::fileCount},
        {"fileSize", PackageSortMethod::fileSize},   {"lastUpdated", PackageSortMethod::lastUpdated},
    };
    for (const auto& [key, method] : cases) EXPECT_EQ(packageSortMethodFromKey(key), method) << key;
    // An unknown key gives an empty optional rather than a default method. The list pane relies on
    // that to drop its sort order.
    EXPECT_FALSE(packageSortMethodFromKey("released"));
}

}  // namespace
}  // namespace pelorin
