/*
 * Checks the geometry, selection colours and corner radius of the imports table's widgets. Each
 * test builds its own widgets, drives them through their public setters and compares the result
 * with layout constants, fixed numbers or the current palette.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "ui/inspectors/ImportsTableCellView.h"
#include "ui/inspectors/ImportsTableRowView.h"
#include "ui/inspectors/NoImportsView.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ShieldCheckboxButton.h"

namespace pelorin {
namespace {

TEST(ImportsTableViewsTest, ThePillMovesTheNamesEdgeAndSitsClearOfTheRight) {
    ImportsTableCellView cell;
    cell.resize(240, 24);
    cell.show();
    // QRect::right() is x + width - 1, so adding 1 gives the edge just past the label.
    EXPECT_EQ(cell.textField()->geometry().right() + 1, 240 - ImportsTableCellView::nameInset);
    cell.setDrawInFileLabel(true);
    EXPECT_EQ(cell.textField()->geometry().right() + 1, 240 - ImportsTableCellView::nameInsetWithPill);
    EXPECT_EQ(cell.pillRect(), QRect(240 - 72, 4, 45, 16));
    // The pill starts at 240 - 72 = 168 and is 45 wide, so it ends at 213 and leaves 27 free.
    EXPECT_EQ(240 - (cell.pillRect().right() + 1), 27);
    // The check box is the cell's own child, found from the box.
    EXPECT_EQ(cell.checkSyntaxCheckbox()->parentWidget(), &cell);
}

TEST(ImportsTableViewsTest, SelectionColoursFollowEmphasis) {
    ImportsTableRowView row;
    row.setSelected(true, false);
    EXPECT_EQ(row.selectionColour(), Palette::current().unemphasizedSelectionBackgroundColor);
    row.setSelected(true, true);
    EXPECT_EQ(row.selectionColour(), Palette::current().emphasizedSelectionBackgroundColor);
    ImportsTableCellView cell;
    cell.setRowState(true, true);
    EXPECT_TRUE(cell.checkSyntaxCheckbox()->shouldColorBorderToContrastWithAccentColor());
    cell.setRowState(true, false);
    EXPECT_FALSE(cell.checkSyntaxCheckbox()->shouldColorBorderToContrastWithAccentColor());
}

// Half of the first height, 24, is 12. Half of 60 would be 30, so a radius recomputed at the
// second show would fail here.
TEST(ImportsTableViewsTest, ThePlaceholderKeepsTheRadiusOfItsFirstHeight) {
    NoImportsView view;
    view.resize(200, 24);
    view.show();
    EXPECT_EQ(view.cornerRadius(), 12.0);
    view.resize(200, 60);
    view.hide();
    view.show();
    EXPECT_EQ(view.cornerRadius(), 12.0);
}

}  // namespace
}  // namespace pelorin
