#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include "ui/kit/HRXDeselectorTableView.h"
#include "ui/kit/testing/WidgetPixels.h"

namespace pelorin {
namespace {

// Notes the keys that reach it, as the parent of the table.
class KeyRecorder : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// A window with a three-row table (40 points of rows, empty space below)
// and a text field beside it.
class HRXDeselectorTableViewTest : public ::testing::Test {
protected:
    HRXDeselectorTableViewTest() {
        model_.setColumnCount(1);
        for (const char* name : {"reset.scss", "grid.scss", "type.scss"}) model_.appendRow(new QStandardItem(name));
        table_ = new HRXDeselectorTableView(&window_);
        table_->setModel(&model_);
        table_->verticalHeader()->setDefaultSectionSize(20);
        table_->horizontalHeader()->hide();
        table_->verticalHeader()->hide();
        field_ = new QLineEdit(&window_);
        auto* layout = new QVBoxLayout(&window_);
        layout->addWidget(table_);
        layout->addWidget(field_);
        window_.resize(240, 300);
        window_.show();
        window_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
        table_->setFocus(Qt::OtherFocusReason);
    }

    QPoint rowPoint(int row) { return table_->visualRect(model_.index(row, 0)).center(); }
    QPoint emptyPoint() { return QPoint(20, table_->viewport()->height() - 10); }
    std::vector<int> selectedRows() {
        std::vector<int> rows;
        for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    void select(int row) { QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, rowPoint(row)); }

    QStandardItemModel model_;
    KeyRecorder window_;
    HRXDeselectorTableView* table_ = nullptr;
    QLineEdit* field_ = nullptr;
};

TEST_F(HRXDeselectorTableViewTest, ClicksSelectRowsAndEmptySpaceClearsThem) {
    select(1);
    EXPECT_EQ(selectedRows(), std::vector<int>{1});
    select(1);  // the selected row again: it stays selected
    EXPECT_EQ(selectedRows(), std::vector<int>{1});
    QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, emptyPoint());
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_FALSE(table_->currentIndex().isValid());
}

// Focus moving elsewhere in the window drops the selection; a popup (the
// context menu) or another window taking the focus keeps it.
TEST_F(HRXDeselectorTableViewTest, LosingFocusInsideTheWindowDeselects) {
    struct Case {
        Qt::FocusReason reason;
        bool keeps;
    } cases[] = {
        {Qt::MouseFocusReason, false},
        {Qt::TabFocusReason, false},
        {Qt::BacktabFocusReason, false},
        {Qt::OtherFocusReason, false},
        {Qt::ShortcutFocusReason, false},
        {Qt::PopupFocusReason, true},
        {Qt::ActiveWindowFocusReason, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        select(0);
        ASSERT_EQ(selectedRows(), std::vector<int>{0});
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QApplication::sendEvent(table_, &out);
        EXPECT_EQ(selectedRows().empty(), !c.keeps);
    }

    // The real thing: clicking into the text field.
    table_->setFocus();
    select(2);
    QTest::mouseClick(field_, Qt::LeftButton);
    field_->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(field_->hasFocus());
    EXPECT_TRUE(selectedRows().empty());
}

TEST_F(HRXDeselectorTableViewTest, DeleteAndBackspaceGoToTheDelegateWhenItTakesThem) {
    select(1);
    // Without the delegate's operation the keys take the table's own way,
    // which leaves them to the window.
    for (int key : {Qt::Key_Delete, Qt::Key_Backspace}) QTest::keyClick(table_, static_cast<Qt::Key>(key));
    EXPECT_EQ(window_.keys, (std::vector<int>{Qt::Key_Delete, Qt::Key_Backspace}));

    int reported = 0;
    HRXDeselectorTableView::Delegate delegate;
    delegate.didReceiveBackspaceOrDeleteKeyDown = [&](HRXDeselectorTableView& table) {
        EXPECT_EQ(&table, table_);
        ++reported;
    };
    table_->setDelegate(delegate);
    window_.keys.clear();
    for (int key : {Qt::Key_Delete, Qt::Key_Backspace}) QTest::keyClick(table_, static_cast<Qt::Key>(key));
    EXPECT_EQ(reported, 2);
    EXPECT_TRUE(window_.keys.empty());

    // Other keys still move the selection.
    QTest::keyClick(table_, Qt::Key_Down);
    EXPECT_EQ(selectedRows(), std::vector<int>{2});
    EXPECT_EQ(reported, 2);
}

TEST_F(HRXDeselectorTableViewTest, TheDelegateDecidesTheContextMenuPerRow) {
    QMenu menu;
    menu.addAction("Remove");
    table_->setMenu(&menu);
    EXPECT_EQ(table_->menuForPoint(rowPoint(1)), &menu) << "no delegate: always the menu";

    std::vector<int> asked;
    HRXDeselectorTableView::Delegate delegate;
    delegate.shouldShowContextualMenuForClickedRow = [&](HRXDeselectorTableView&, int row) {
        asked.push_back(row);
        return row == 0;
    };
    table_->setDelegate(delegate);
    EXPECT_EQ(table_->menuForPoint(rowPoint(0)), &menu);
    EXPECT_EQ(table_->menuForPoint(rowPoint(2)), nullptr);
    EXPECT_EQ(table_->menuForPoint(emptyPoint()), nullptr);
    EXPECT_EQ(asked, (std::vector<int>{0, 2, -1}));
}

// A right click on a row asks about that row (the headers shown, so that
// the viewport's place in the table matters) and opens the menu only when
// allowed.
TEST_F(HRXDeselectorTableViewTest, ARightClickOpensTheMenuForTheRowUnderThePointer) {
    table_->horizontalHeader()->show();
    table_->verticalHeader()->show();
    QMenu menu;
    menu.addAction("Remove");
    table_->setMenu(&menu);
    std::vector<int> asked;
    HRXDeselectorTableView::Delegate delegate;
    delegate.shouldShowContextualMenuForClickedRow = [&](HRXDeselectorTableView&, int row) {
        asked.push_back(row);
        return row == 0;
    };
    table_->setDelegate(delegate);
    auto rightClick = [&](int row) {
        const QPoint at = rowPoint(row);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table_->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table_->viewport(), &event);
    };
    rightClick(1);
    EXPECT_FALSE(menu.isVisible());
    rightClick(0);
    EXPECT_TRUE(menu.isVisible());
    menu.close();

    // The menu key asks about the current row.
    select(2);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), table_->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(table_, &key);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(asked, (std::vector<int>{1, 0, 2}));
}

// The table paints no background of its own: with no rows it leaves
// everything behind it showing.
TEST_F(HRXDeselectorTableViewTest, LetsTheBackgroundShowThrough) {
    model_.removeRows(0, model_.rowCount());
    EXPECT_TRUE(testing::isClear(testing::renderWidget(*table_)));
}

}  // namespace
}  // namespace pelorin
