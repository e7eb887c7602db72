/*
 * Drives the list table through a real window: clicks go to the button widgets, keys to the table
 * or its line edit, and results are read from the model, the table's height and grabbed pixels. A
 * shared fixture builds the window anew for each test, with the table already connected to its
 * model. Input sent this way covers the path from widget through signal to model, and from there
 * back to the fitted height.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ui/kit/Palette.h"
#include "ui/kit/StaticListModel.h"
#include "ui/kit/StaticListTableView.h"
#include "ui/kit/TableHeaderView.h"

namespace pelorin {
namespace {

// The window owns the line edit and the table once the layout takes them. model_ is declared after
// window_ and so is destroyed first, which a Qt item view allows. other_ gives the focus somewhere
// else to go.
class StaticListTableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window_);
        other_ = new QLineEdit;
        layout->addWidget(other_);
        table_ = new StaticListTableView;
        layout->addWidget(table_);
        layout->addStretch(1);
        table_->tableHeader()->hide();
        model_.setNewEntryPlaceholder("newSelectorName");
        table_->setListModel(&model_);
        window_.resize(320, 400);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    QModelIndex index(int row) const { return model_.index(row, 0); }
    QLineEdit* editor(int row) const { return qobject_cast<QLineEdit*>(table_->indexWidget(index(row))); }
    // The row being edited, -1 when none.
    int editedRow() const {
        // An open editor is the widget at its index, so the first row with a line edit is the
        // edited one.
        for (int row = 0; row < model_.rowCount(); ++row)
            if (editor(row)) return row;
        return -1;
    }
    // Return ends an edit; the line edit's text is stored once the event
    // loop turns.
    static void pressReturn(QWidget* editor) {
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    // A click where a button is drawn: on the button widget that sits there.
    void click(const QRect& button) {
        // A failed assertion returns from this helper alone, so the test that called it goes on.
        ASSERT_FALSE(button.isEmpty());
        // Looked up by position, so a button that is hidden or misplaced is noticed even if its
        // rectangle is right.
        QWidget* there = table_->viewport()->childAt(button.center());
        ASSERT_NE(there, nullptr);
        QTest::mouseClick(there, Qt::LeftButton, {}, there->mapFrom(table_->viewport(), button.center()));
    }
    void focusTable() {
        // isEmphasized needs both an active window and the focus, so the window comes first.
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        table_->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(table_->isEmphasized());
    }

    QWidget window_;
    QLineEdit* other_ = nullptr;
    StaticListTableView* table_ = nullptr;
    StaticListModel model_;
};

TEST_F(StaticListTableViewTest, HeightIsTheRowsAndTheHeaderAndFollowsTheList) {
    // Expected heights count 24 for each entry and for the add row: 3 entries give 4 * 24 = 96,
    // and 2 give 72 before the header.
    struct Case {
        int entries;
        bool header;
        int height;
    } cases[] = {
        {0, false, 24},  // the add row alone
        {3, false, 96},
        {0, true, 24 + TableHeaderView::kHeight},
        {2, true, 72 + TableHeaderView::kHeight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries * 10 + c.header);
        // Set before the entries, because hiding the header does not refit the table; the model
        // reset that follows does.
        table_->tableHeader()->setHidden(!c.header);
        QStringList entries;
        for (int i = 0; i < c.entries; ++i) entries << QStringLiteral("entry %1").arg(i);
        model_.setEntries(entries);
        EXPECT_EQ(table_->height(), c.height);
        EXPECT_EQ(table_->fittedHeight(), c.height);

        click(table_->addButtonRect());
        EXPECT_EQ(table_->height(), c.height + 24);
        table_->finishPendingEdit();
        // The new entry sits at row c.entries. Its placeholder equals none of the "entry N" texts,
        // so one row goes and the height returns.
        click(table_->removeButtonRect(c.entries));
        EXPECT_EQ(table_->height(), c.height);
    }
    // The rows never scroll inside the table: all of them are in view.
    model_.setEntries({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
    table_->tableHeader()->hide();
    table_->fitHeight();
    QApplication::processEvents();
    EXPECT_EQ(table_->rowAt(0), 0);
    // Twelve entries and the add row make 13 rows, so the last one is 12.
    EXPECT_EQ(table_->rowAt(table_->viewport()->height() - 1), 12);
}

TEST_F(StaticListTableViewTest, AddAppendsThePlaceholderAndEditsIt) {
    model_.setEntries({"body", "main"});
    QSignalSpy edited(&model_, &StaticListModel::entriesEdited);
    click(table_->addButtonRect());
    EXPECT_EQ(model_.entries(), (QStringList{"body", "main", "newSelectorName"}));
    EXPECT_TRUE(edited.isEmpty());  // saved when its edit ends
    ASSERT_EQ(editedRow(), 2);
    EXPECT_EQ(editor(2)->selectedText(), "newSelectorName");

    // The placeholder is selected, so typing replaces it instead of adding to it.
    QTest::keyClicks(editor(2), ".card");
    pressReturn(editor(2));
    EXPECT_EQ(model_.entries(), (QStringList{"body", "main", ".card"}));
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(editedRow(), -1);

    // Return on an unchanged new entry keeps the placeholder.
    click(table_->addButtonRect());
    ASSERT_EQ(editedRow(), 3);
    pressReturn(editor(3));
    EXPECT_EQ(model_.entries(), (QStringList{"body", "main", ".card", "newSelectorName"}));

    // The add row from the keyboard: Return while it is the current row.
    table_->setCurrentIndex(index(4));
    table_->setFocus();
    QTest::keyClick(table_, Qt::Key_Return);
    // Four entries become five, and the add row makes six; the new entry takes row 4.
    EXPECT_EQ(model_.rowCount(), 6);
    EXPECT_EQ(editedRow(), 4);
}

TEST_F(StaticListTableViewTest, RemoveTakesEveryCopyInAnyCaseAndBlankEntries) {
    // Row 1 of the first case is "B", which takes "b" with it. In the second, "x" takes "X" and
    // both blank entries go too, leaving "y". In the last, "Keep" and "keep" equal each other but
    // not the removed text, so both stay.
    struct Case {
        QStringList entries;
        int row;
        QStringList left;
    } cases[] = {
        {{"a", "B", "b", "c"}, 1, {"a", "c"}},
        {{"x", " ", "X", "y", ""}, 0, {"y"}},
        {{"one", "two"}, 1, {"one"}},
        {{"only"}, 0, {}},
        {{"Keep", "drop", "keep"}, 1, {"Keep", "keep"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries.join(',').toStdString());
        model_.setEntries(c.entries);
        QSignalSpy edited(&model_, &StaticListModel::entriesEdited);
        click(table_->removeButtonRect(c.row));
        EXPECT_EQ(model_.entries(), c.left);
        EXPECT_EQ(edited.count(), 1);
        EXPECT_EQ(editedRow(), -1);
        EXPECT_FALSE(table_->selectionModel()->hasSelection());
    }
    // An edit in progress is kept before the removal.
    model_.setEntries({"a", "b"});
    table_->editRow(0);
    ASSERT_TRUE(editor(0));
    editor(0)->setText("z");
    // The click stores "z" at row 0 before "b" is removed from row 1.
    click(table_->removeButtonRect(1));
    EXPECT_EQ(model_.entries(), (QStringList{"z"}));
    // The add row has no remove button, and the entries no add button.
    EXPECT_TRUE(table_->removeButtonRect(1).isEmpty());
    // One row below the entry's remove button, at the same x, lies the add row, where a click must
    // change nothing.
    QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, table_->removeButtonRect(0).center() + QPoint(0, 24));
    EXPECT_EQ(model_.entries(), (QStringList{"z"}));
}

TEST_F(StaticListTableViewTest, TabAndShiftTabGoOnEditingTheNextAndPreviousRow) {
    model_.setEntries({"a", "b", "c"});
    QSignalSpy edited(&model_, &StaticListModel::entriesEdited);
    table_->editRow(0);
    ASSERT_EQ(editedRow(), 0);
    editor(0)->setText("a2");
    QTest::keyClick(editor(0), Qt::Key_Tab);
    EXPECT_EQ(model_.entries(), (QStringList{"a2", "b", "c"}));
    ASSERT_EQ(editedRow(), 1);
    EXPECT_EQ(editor(1)->selectedText(), "b");

    QTest::keyClick(editor(1), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(editedRow(), 0);
    EXPECT_EQ(editor(0)->selectedText(), "a2");
    // Nothing before the first row: editing ends there.
    QTest::keyClick(editor(0), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(editedRow(), -1);

    // From the last entry, Tab lands on the add row, which edits nothing.
    table_->editRow(2);
    ASSERT_EQ(editedRow(), 2);
    QTest::keyClick(editor(2), Qt::Key_Tab);
    EXPECT_EQ(editedRow(), -1);
    EXPECT_EQ(table_->currentIndex().row(), 3);
    EXPECT_EQ(model_.entries(), (QStringList{"a2", "b", "c"}));
    // Four edits ended: "a2" by Tab, "b" and "a2" by Shift+Tab, "c" by Tab. Those that changed no
    // text count too.
    EXPECT_EQ(edited.count(), 4);
}

TEST_F(StaticListTableViewTest, AnEditLeavingNothingKeepsThePreviousText) {
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"", "old"},
        {"   ", "old"},
        {"\t \t", "old"},
        {"  new  ", "new"},
        {"two words ", "two words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh list for each case, so a text stored by one cannot serve as the previous text of
        // the next.
        model_.setEntries({"first", "old"});
        table_->editRow(1);
        ASSERT_TRUE(editor(1));
        editor(1)->setText(QString::fromUtf8(c.typed));
        pressReturn(editor(1));
        EXPECT_EQ(model_.entries(), (QStringList{"first", QString::fromUtf8(c.stored)}));
    }
}

TEST_F(StaticListTableViewTest, SeparatorsAndSelectionFollowTheNeighboursAndTheFocus) {
    model_.setEntries({"r0", "r1", "r2", "r3", "r4", "r5"});
    // Two neighbouring rows give both a line between selected rows and the edges where the
    // selection begins and ends.
    table_->selectionModel()->select(QItemSelection(index(2), index(3)),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const Palette& palette = Palette::current();
    const QColor background = palette.appSecondaryPaneBackgroundColor;
    struct Case {
        bool focused;
        QColor selection;
        QColor selectedSeparator;
    } cases[] = {
        {true, palette.emphasizedSelectionBackgroundColor, Qt::white},
        {false, palette.unemphasizedSelectionBackgroundColor, palette.unemphasizedSelectedRowSeparatorColor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused);
        if (c.focused)
            focusTable();
        else
            other_->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(table_->isEmphasized(), c.focused);
        const QImage image = table_->viewport()->grab().toImage();
        // A pixel near the right edge, clear of the texts and buttons.
        const int x = image.width() - 30;
        // Rows are 24 points high, so at(2, 12) reads y 60, the middle of row 2. The column 30 in
        // from the right is left of the remove button, which takes up 22 to 6 from that edge.
        auto at = [&](int row, int dy) { return QColor(image.pixel(x, row * 24 + dy)).rgb(); };
        EXPECT_EQ(at(0, 0), palette.quaternaryLabelColor.rgb());  // below no selected row: a line
        EXPECT_EQ(at(1, 0), palette.quaternaryLabelColor.rgb());
        EXPECT_EQ(at(1, 12), background.rgb());
        EXPECT_EQ(at(2, 0), c.selectedSeparator.rgb());  // selected, the next one too
        EXPECT_EQ(at(2, 12), c.selection.rgb());
        EXPECT_EQ(at(3, 0), c.selection.rgb());  // selected, the next one not: no line
        EXPECT_EQ(at(3, 12), c.selection.rgb());
        EXPECT_EQ(at(4, 0), background.rgb());  // below a selected row: no line
        EXPECT_EQ(at(5, 0), palette.quaternaryLabelColor.rgb());
        // The selection's corners are rounded.
        EXPECT_EQ(QColor(image.pixel(0, 3 * 24 + 23)).rgb(), background.rgb());
    }
}

}  // namespace
}  // namespace pelorin
