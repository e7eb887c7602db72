/*
 * Drives the outline inside a real PackagesListPane, with mouse, header and menu events sent to
 * its widgets. SetUp fills the installed group with three rows and has the pane sort and show
 * them. The tests then compare the row objects, the view's state and the pane's answers after each
 * action. Work that the view posts for later, such as fitting the columns, is seen only once the
 * test lets the event loop run.
 */
#include "ui/packages/PackagesOutlineView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/UserDefaults.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "ui/kit/TableHeaderView.h"
#include "ui/packages/PackagesListPane.h"
#include "ui/packages/PackagesOutlineModel.h"

namespace pelorin {
namespace {

// The pane's outline with installed rows set by the test (no project: the
// pane reads nothing).
class PackagesOutlineViewTest : public ::testing::Test {
protected:
    // Showing the pane asks the registry for its count: a closed loopback
    // port answers.
    static void SetUpTestSuite() { ::setenv("npm_config_registry", "http://127.0.0.1:9/", 1); }

    void SetUp() override {
        PackagesListPane::Services s;
        s.isShown = [] { return false; };
        pane_ = std::make_unique<PackagesListPane>(defaults_, std::move(s));
        pane_->resize(900, 500);
        pane_->show();
        // Out of alphabetical order, so that a sort by name has something to do. In `rows_`, 0 is
        // view-b, 1 is view-c and 2 is view-a.
        for (const char* name : {"view-b", "view-c", "view-a"}) {
            PackageRow row =
                PackageTableRowData::package(PackageTableRowType::installed, name, std::string("1.0.0"));
            row->installedRelativePath = std::string("node_modules/") + name;
            rows_.push_back(row);
        }
        rows_[0]->installedFilesCount = 30;
        rows_[1]->installedFilesCount = 10;
        rows_[2]->installedFilesCount = 20;
        // The one version that differs: sorted by version upwards, view-c must come last, whatever
        // becomes of the two equal ones.
        rows_[1]->installedVersion = "10.0.0";
        pane_->installedPackagesGroup()->setChildren(rows_);
        pane_->sortAndReloadPackageTableRowData(pane_->installedPackagesGroup());
    }
    // Read from the group's children, so it shows the order the pane gave the rows themselves and
    // does not depend on what the view has drawn.
    std::vector<std::string> installedNames() {
        std::vector<std::string> out;
        for (const PackageRow& row : pane_->installedPackagesGroup()->children())
            out.push_back(*row->packageName);
        return out;
    }
    // In viewport coordinates, as the simulated clicks expect. Ask again after a reload or a
    // toggle, since rows may have moved.
    QRect rectOf(const PackageRow& row) {
        return pane_->outlineView()->visualRect(pane_->outlineModel()->indexFor(row.get()));
    }

    // The pane is built from these defaults, so it is declared after them and destroyed before
    // them.
    UserDefaults defaults_;
    pelorin::testing::RecordingAlertPresenter alerts_;
    std::unique_ptr<PackagesListPane> pane_;
    std::vector<PackageRow> rows_;
};

TEST_F(PackagesOutlineViewTest, AClickNearTheLeftEdgeOfAGroupHeadingTogglesIt) {
    PackagesOutlineView* view = pane_->outlineView();
    const PackageRow& group = pane_->installedPackagesGroup();
    const QRect heading = rectOf(group);
    ASSERT_TRUE(group->isExpanded);
    // 130 + 40 = 170, past the toggling strip but at the height of the same heading, so only the
    // distance from the edge can make the difference to the next click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(PackagesOutlineView::groupToggleWidth + 40, heading.center().y()));
    EXPECT_TRUE(group->isExpanded);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, heading.center().y()));
    EXPECT_FALSE(group->isExpanded);
    // The row's flag and the view's own state are kept separately, so both are checked.
    EXPECT_FALSE(view->isExpanded(pane_->outlineModel()->indexFor(group.get())));
    // A reload keeps what the row records.
    view->reloadData();
    EXPECT_FALSE(view->isExpanded(pane_->outlineModel()->indexFor(group.get())));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, rectOf(group).center().y()));
    EXPECT_TRUE(group->isExpanded);
}

TEST_F(PackagesOutlineViewTest, AHeaderClickSortsTheGroupsByItsColumn) {
    // The order before any header action: by name, upwards.
    EXPECT_EQ(installedNames(), (std::vector<std::string>{"view-a", "view-b", "view-c"}));
    // The application's header, whose chevron marks the sort column.
    auto* header = dynamic_cast<TableHeaderView*>(pane_->outlineView()->header());
    ASSERT_NE(header, nullptr);
    // Stands for the click, which QHeaderView also reports as a change of the sort indicator. The
    // names are read with no event processing in between, so the pane has to sort within this
    // call.
    header->setSortIndicator(PackagesOutlineModel::versionColumn, Qt::AscendingOrder);
    // Versions as text: 1.0.0 before 10.0.0.
    EXPECT_EQ(installedNames().back(), "view-c");
    EXPECT_EQ(header->sortStyle(PackagesOutlineModel::versionColumn), TableHeaderView::SortStyle::ascending);
    header->setSortIndicator(PackagesOutlineModel::nameColumn, Qt::DescendingOrder);
    EXPECT_EQ(installedNames(), (std::vector<std::string>{"view-c", "view-b", "view-a"}));
    EXPECT_EQ(header->sortIndicatorSection(), PackagesOutlineModel::nameColumn);
    EXPECT_EQ(header->sortStyle(PackagesOutlineModel::nameColumn), TableHeaderView::SortStyle::descending);
    // The chevron has moved: the column sorted earlier no longer carries one.
    EXPECT_EQ(header->sortStyle(PackagesOutlineModel::versionColumn), TableHeaderView::SortStyle::none);
}

// A long name widens its column to show it whole, and a column sized by
// hand keeps its width through later reloads.
TEST_F(PackagesOutlineViewTest, TheColumnsTakeTheWidthOfTheirRowsUntilSizedByHand) {
    PackagesOutlineView* view = pane_->outlineView();
    QHeaderView* header = view->header();
    const std::string longName = "@a-rather-long-scope/with-an-even-longer-package-name-inside";
    PackageRow row = PackageTableRowData::package(PackageTableRowType::installed, longName, std::string("1.0.0"));
    row->installedRelativePath = "node_modules/" + longName;
    rows_.push_back(row);
    // Hands over the whole list again with the fourth row in it.
    pane_->installedPackagesGroup()->setChildren(rows_);
    pane_->sortAndReloadPackageTableRowData(pane_->installedPackagesGroup());
    // The fit waits on a zero timer, so the widths are still the old ones until events are
    // processed.
    QCoreApplication::processEvents();
    const QRect cell = view->visualRect(pane_->outlineModel()->indexFor(row.get()));
    const int text = view->fontMetrics().horizontalAdvance(QString::fromStdString(longName));
    // The cell's rectangle leaves out the indentation, so its width can be compared with the bare
    // text.
    EXPECT_GE(cell.width(), text) << "the name column is " << header->sectionSize(PackagesOutlineModel::nameColumn);
    // These columns hold short texts, so it is the heading that sets their least width.
    for (int column : {PackagesOutlineModel::versionColumn, PackagesOutlineModel::releasedColumn,
                       PackagesOutlineModel::fileSizeColumn})
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;

    // Dragging the divider after the name column narrows it by hand.
    const int divider = header->sectionViewportPosition(PackagesOutlineModel::nameColumn) +
                        header->sectionSize(PackagesOutlineModel::nameColumn) - 1;
    const int y = header->height() / 2;
    // Press, move and release all go to the header's viewport, where the view's event filter notes
    // that the button is down. Calling resizeSection from here would not count as sizing by hand.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(divider, y));
    QTest::mouseMove(header->viewport(), QPoint(divider - 100, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(divider - 100, y));
    const int byHand = header->sectionSize(PackagesOutlineModel::nameColumn);
    // The width must be too small for the text, or the last check would prove nothing: a new fit
    // would then have no reason to widen the column.
    ASSERT_LT(byHand, text);
    view->reloadData();
    // Gives a fit posted by the reload its chance to run, so that the width is seen to survive it.
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionSize(PackagesOutlineModel::nameColumn), byHand);
}

TEST_F(PackagesOutlineViewTest, ACommandFromTheMenuOfAnUnselectedRowWorksOnThatRowAlone) {
    PackagesOutlineView* view = pane_->outlineView();
    QItemSelection selection;
    for (const PackageRow& row : {rows_[0], rows_[1]}) {
        const QModelIndex index = pane_->outlineModel()->indexFor(row.get());
        // From the first column to the last, which selects the whole row.
        selection.select(index, index.siblingAtColumn(PackagesOutlineModel::fileSizeColumn));
    }
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(pane_->packageWrappersToOperateOn().size(), 2u);
    // The rows a command works on while the row's menu is open (the menu is
    // closed on the first turn of its loop).
    const auto operatedOnFromMenuOf = [&](const PackageRow& row) {
        std::vector<PackageRow> operated;
        bool menuShown = false;
        // Queued before the event is sent. The menu runs its own event loop inside sendEvent, and
        // the timer fires there, while the clicked row is still set.
        QTimer::singleShot(0, pane_.get(), [&] {
            operated = pane_->packageWrappersToOperateOn();
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible()) {
                    menuShown = true;
                    // Ends the menu's loop, which lets sendEvent return.
                    menu->close();
                }
            }
        });
        const QPoint at = view->visualRect(pane_->outlineModel()->indexFor(row.get())).center();
        // Carries the global position too, since the view finds the row under the menu from that
        // one.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &event);
        EXPECT_TRUE(menuShown);
        return operated;
    };
    // view-a is not selected, so its menu works on it alone. view-b is one of the two selected
    // rows, so its menu works on both.
    EXPECT_EQ(operatedOnFromMenuOf(rows_[2]), std::vector<PackageRow>{rows_[2]});
    EXPECT_EQ(operatedOnFromMenuOf(rows_[0]).size(), 2u);
    // Once the menu is gone, the selection again.
    EXPECT_EQ(pane_->packageWrappersToOperateOn().size(), 2u);
}

}  // namespace
}  // namespace pelorin
