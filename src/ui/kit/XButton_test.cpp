/*
 * Tests the close cross inside a real table and outside one. The fixture shows an active window
 * with a table and a text field; the tests then set selection, focus and button state and compare
 * row() and crossColor() with the current palette. The last test renders a lone button and probes
 * single pixels. The colour tests depend on the window being active, since row() reports emphasis
 * only then.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include "ui/kit/Palette.h"
#include "ui/kit/XButton.h"
#include "ui/kit/testing/WidgetPixels.h"

namespace pelorin {
namespace {

// A window with a two-row list whose rows carry a close cross each, and a
// text field to take the focus away from the list.
class XButtonTest : public ::testing::Test {
protected:
    XButtonTest() {
        table_ = new QTableWidget(2, 2, &window_);
        // Selecting by rows matters because row() asks whether the entire row is selected.
        table_->setSelectionBehavior(QAbstractItemView::SelectRows);
        for (int row = 0; row < 2; ++row) {
            table_->setItem(row, 0, new QTableWidgetItem(row ? "beta" : "alpha"));
            table_->setCellWidget(row, 1, new XButton);
        }
        field_ = new QLineEdit(&window_);
        auto* layout = new QVBoxLayout(&window_);
        layout->addWidget(table_);
        layout->addWidget(field_);
        window_.resize(300, 200);
        window_.show();
        window_.activateWindow();
        // Activation arrives through the event loop, so the fixture waits; without it, emphasized
        // would be false in each case.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    }
    // Null if the cell holds no XButton.
    XButton* cross(int row) { return qobject_cast<XButton*>(table_->cellWidget(row, 1)); }

    QWidget window_;
    QTableWidget* table_ = nullptr;
    QLineEdit* field_ = nullptr;
};

TEST_F(XButtonTest, TheCrossFollowsItsRowsSelectionAndEmphasis) {
    const Palette& p = Palette::current();
    struct Case {
        const char* state;
        bool selected, emphasized, enabled, pressed;
        QColor colour;
    } cases[] = {
        {"selected emphasised pressed", true, true, true, true, p.emphasizedSelectionDimmedTextColor},
        {"selected emphasised disabled", true, true, false, false, p.emphasizedSelectionDimmedTextColor},
        {"selected pressed", true, false, true, true, p.unemphasizedSelectionDimmedTextColor},
        {"selected disabled", true, false, false, false, p.unemphasizedSelectionDimmedTextColor},
        {"selected emphasised", true, true, true, false, p.primaryLabelColor},
        {"selected", true, false, true, false, p.primaryLabelColor},
        {"unselected pressed", false, true, true, true, p.accentColor},
        {"unselected", false, true, true, false, p.commandButtonIconColor},
    };
    // The cases share one button: the selection is cleared at the start of each round, and the
    // button's flags are reset at the end, so no state leaks into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        table_->clearSelection();
        if (c.selected) table_->selectRow(0);
        if (c.emphasized) {
            table_->setFocus();
        } else {
            // The focus moves within the same window, which stays active, so only the list's loss
            // of focus takes the emphasis away.
            field_->setFocus();
        }
        XButton* button = cross(0);
        button->setEnabled(c.enabled);
        button->setDown(c.pressed);
        const XButton::Row row = button->row();
        EXPECT_TRUE(row.inRow);
        EXPECT_EQ(row.selected, c.selected);
        EXPECT_EQ(row.emphasized, c.emphasized);
        EXPECT_EQ(button->crossColor(), c.colour);
        // The other row is never selected.
        EXPECT_FALSE(cross(1)->row().selected);
        button->setDown(false);
        button->setEnabled(true);
    }
}

TEST_F(XButtonTest, OutsideARowTheCommandColoursApply) {
    const Palette& p = Palette::current();
    // A child of the window but not of the table, so the walk through its parents meets no item
    // view.
    XButton loose(&window_);
    EXPECT_FALSE(loose.row().inRow);
    EXPECT_EQ(loose.crossColor(), p.commandButtonIconColor);
    loose.setDown(true);
    EXPECT_EQ(loose.crossColor(), p.accentColor);
    loose.setDown(false);
    loose.setEnabled(false);
    const QColor faint = loose.crossColor();
    EXPECT_NE(faint, p.commandButtonIconColor);
    // The faint colour is a blend towards the background, so this holds for a palette whose
    // background is lighter than the quaternary grey.
    EXPECT_GT(faint.lightness(), p.quaternaryLabelColor.lightness()) << "fainter than the quaternary grey";
}

// The cross is a plus turned by 45 degrees: its arms reach the corners of
// the inner square, its middle is drawn, the middles of the edges are not.
TEST_F(XButtonTest, DrawsADiagonalCross) {
    XButton button;
    // A size of 20 leaves a square of 12 after the inset, with its middle at (10, 10) and arms of
    // 6. The points 5.5 above and left of the middle would be inked by an upright plus, but stay
    // clear once it is turned.
    button.resize(20, 20);
    const QImage shown = testing::renderWidget(button);
    EXPECT_GT(testing::pixelAt(shown, 10, 10).alpha(), 0);
    EXPECT_GT(testing::pixelAt(shown, 7, 7).alpha(), 0);
    EXPECT_GT(testing::pixelAt(shown, 12.5, 7.5).alpha(), 0);
    EXPECT_EQ(testing::pixelAt(shown, 10, 4.5).alpha(), 0);
    EXPECT_EQ(testing::pixelAt(shown, 4.5, 10).alpha(), 0);
}

}  // namespace
}  // namespace pelorin
