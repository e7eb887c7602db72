/*
 * Checks what PackagesOutlineModel answers for rows built by hand, with no pane and no registry
 * behind them. The fixture holds the groups as shared rows; each test hangs children under them,
 * hands the groups to the model, and then asks about the same row objects. One test compares cell
 * identifier, text and colour type against a table of expected values and then looks at which rows
 * can be selected. The other goes from rows to indexes and from child to parent through a tree
 * three levels deep.
 */
#include "ui/packages/PackagesOutlineModel.h"

#include <gtest/gtest.h>

#include "packages/PackageRegistry.h"

namespace pelorin {
namespace {

class PackagesOutlineModelTest : public ::testing::Test {
  protected:
    PackageRow installed_ = PackageTableRowData::group("Installed");
    PackageRow favorites_ = PackageTableRowData::group("Favorites");
    PackageRow search_ = PackageTableRowData::group("Search Results");
    // Built from the two groups above, so it must stay declared after them: members are
    // initialised in the order of their declaration.
    PackagesOutlineModel model_{installed_, favorites_};
};

TEST_F(PackagesOutlineModelTest, CellsOfEachKindOfRow) {
    PackageRow top =
        PackageTableRowData::package(PackageTableRowType::installed, "cells-top", std::string("1.2.0"));
    top->installedRelativePath = "node_modules/cells-top";
    PackageRow dep =
        PackageTableRowData::package(PackageTableRowType::installed, "cells-dep", std::string("0.1.0"));
    dep->installedDescription = "What its own package.json says";
    top->setChildren({dep});
    // The update type is set by hand, not worked out from the versions. The numbers fit it all the
    // same: 1.4.0 stays within major version 1, while 2.0.1 leaves it.
    PackageUpdateInfo breaking;
    breaking.name = "cells-top";
    breaking.updateType = PackageUpdateType::breaking;
    breaking.currentVersion = "1.2.0";
    breaking.wantedVersion = "1.4.0";
    breaking.latestVersion = "2.0.1";
    top->availableUpdate = breaking;
    installed_->setChildren({top});
    PackageRow favourite =
        PackageTableRowData::package(PackageTableRowType::favorite, "cells-top", std::nullopt);
    // This link ties the favourite to the installed row. The favourite has no version of its own,
    // so the 1.2.0 in its expected description can only come from `top`.
    favourite->shadowedInstalledWrapper = top;
    favorites_->setChildren({favourite});
    PackageRow unknown =
        PackageTableRowData::package(PackageTableRowType::searchResult, "cells-unknown", std::nullopt);
    PackageRow safe =
        PackageTableRowData::package(PackageTableRowType::searchResult, "cells-safe", std::nullopt);
    search_->setChildren({unknown, safe});
    PackageRow placeholder = PackageTableRowData::placeholder("No Results");
    // Set once the children are in place, because a later change below the top level would need
    // reloadData().
    model_.setOutlineData({installed_, favorites_, search_});

    using M = PackagesOutlineModel;
    using T = PackagesOutlineCellViewType;
    // The type depends on the row alone, so cases that share a row repeat it. `what` names the
    // failing case in the output.
    struct Case {
        const char* what;
        PackageRow row;
        int column;
        QString identifier;
        QString text;
        T type;
    };
    {
        // A group keeps its identifier in the version column although its text there is empty,
        // while a placeholder has neither outside the name column.
        const std::vector<Case> cases = {
            {"group", installed_, M::versionColumn, "installedGroupCellView", "", T::installed},
            {"search group", search_, M::nameColumn, "searchGroupCellView", "Search Results",
             T::searchResult},
            {"placeholder name", placeholder, M::nameColumn, "placeholderCellView", "No Results",
             T::undefined},
            {"placeholder elsewhere", placeholder, M::versionColumn, "", "", T::undefined},
            {"installed with children", top, M::nameColumn, "nameMultiCellView", "cells-top",
             T::installedWithBreakingUpdateAvailable},
            {"installed without", dep, M::nameColumn, "nameSoloCellView", "cells-dep", T::installed},
            {"update description", top, M::descriptionColumn, "updateAvailableCellView",
             QString::fromStdString(breaking.description()), T::installedWithBreakingUpdateAvailable},
            // The registry knows nothing of it (it cannot be reached, say).
            {"installed, no record: description", dep, M::descriptionColumn, "descriptionCellView",
             "What its own package.json says", T::installed},
            {"installed favourite", favourite, M::descriptionColumn, "descriptionCellView",
             "[Version 1.2.0 is already installed.]", T::disabled},
            {"no record: version", unknown, M::versionColumn, "versionCellView", "Unknown", T::searchResult},
            {"no record: released", unknown, M::releasedColumn, "lastUpdatedCellView", "Unknown",
             T::searchResult},
            {"no record: size", unknown, M::fileSizeColumn, "fileSizeCellView", "-", T::searchResult},
            {"no record: description", unknown, M::descriptionColumn, "descriptionCellView", "-",
             T::searchResult},
        };
        // These three calls take the row itself and need no index, so the placeholder can be
        // checked though it sits in no group.
        for (const Case& c : cases) {
            EXPECT_EQ(model_.cellIdentifier(*c.row, c.column), c.identifier) << c.what;
            EXPECT_EQ(model_.cellText(*c.row, c.column), c.text) << c.what;
            EXPECT_EQ(model_.cellType(*c.row), c.type) << c.what;
        }
    }
    // A favourite standing for an installed package, groups and
    // placeholders cannot be selected.
    for (const PackageRow& row : {favourite, installed_, placeholder})
        EXPECT_FALSE(model_.flags(model_.indexFor(row.get())) & Qt::ItemIsSelectable);
    // Same package name as the favourite, which refuses selection: the kind of row decides, not
    // the package.
    EXPECT_TRUE(model_.flags(model_.indexFor(top.get())) & Qt::ItemIsSelectable);
}

// The tree is group, package, dependency, so the parent steps cover a nested row, a row directly
// in a group and a top-level row.
TEST_F(PackagesOutlineModelTest, IndexesWalkTheTreeBothWays) {
    PackageRow top =
        PackageTableRowData::package(PackageTableRowType::installed, "walk-top", std::string("1.0.0"));
    PackageRow dep =
        PackageTableRowData::package(PackageTableRowType::installed, "walk-dep", std::string("1.0.0"));
    top->setChildren({dep});
    installed_->setChildren({top});
    // Only the search group shown: its rows' parent is the root.
    model_.setOutlineData({installed_});
    const QModelIndex depIndex = model_.indexFor(dep.get());
    // Two invalid indexes compare equal, so without this stop the comparison below could hold for
    // rows that were never found.
    ASSERT_TRUE(depIndex.isValid());
    EXPECT_EQ(model_.parent(depIndex), model_.indexFor(top.get()));
    EXPECT_EQ(model_.parent(model_.indexFor(top.get())), model_.indexFor(installed_.get()));
    // An invalid parent is how Qt's models say that a row is at the top level.
    EXPECT_FALSE(model_.parent(model_.indexFor(installed_.get())).isValid());
    EXPECT_EQ(model_.rowCount(model_.indexFor(top.get())), 1);
    // The model knows this group from its constructor, but only rows under the outline data have
    // an index.
    EXPECT_FALSE(model_.indexFor(favorites_.get()).isValid());
}

}  // namespace
}  // namespace pelorin
