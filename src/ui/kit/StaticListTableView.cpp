/*
 * Shows a short editable list at its full height, with button widgets laid over the cells. Model
 * changes lead to fitHeight, which sets the height from the row count and then places the buttons;
 * Qt's own geometry updates place them again. Clicks and activating keys become signals, and with
 * setListModel those signals change the model, which brings control back to fitHeight. The button
 * at position i in removeButtons_ belongs to row i, and the last row has the add button instead.
 */
#include "ui/kit/StaticListTableView.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

#include "ui/kit/Palette.h"
#include "ui/kit/SimpleListAddItemsButton.h"
#include "ui/kit/StaticListItemDelegate.h"
#include "ui/kit/StaticListModel.h"
#include "ui/kit/TableHeaderView.h"
#include "ui/kit/TableRowPainter.h"
#include "ui/kit/XButton.h"

namespace pelorin {

StaticListTableView::StaticListTableView(QWidget* parent) : QTableView(parent) {
    auto* header = new TableHeaderView(this);
    header->setBackground(TableHeaderView::Background::secondaryPaneBackground);
    header->setStretchLastSection(true);
    setHorizontalHeader(header);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    // The rows paint their own selection: the style's is kept out.
    QPalette colours = palette();
    colours.setBrush(QPalette::Highlight, Qt::transparent);
    setPalette(colours);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(false);
    setWordWrap(false);
    // The delegate gets its row states from the same rowState call that paintEvent uses, so the
    // text and the row behind it agree on selection and focus.
    delegate_ = new StaticListItemDelegate(
        [this](int row) { return TableRowPainter::rowState(*this, row, isEmphasized()); }, this);
    setItemDelegate(delegate_);
    addButton_ = new SimpleListAddItemsButton(QString(), viewport());
    addButton_->setObjectName("addItemsButton");
    addButton_->setToolTip("Add");
    addButton_->hide();
    connect(addButton_, &QAbstractButton::clicked, this, [this] { emit addItemClicked(); });
    setFixedHeight(fittedHeight());
}

void StaticListTableView::setModel(QAbstractItemModel* model) {
    if (model == this->model()) return;
    for (const auto& connection : fitConnections_) disconnect(connection);
    fitConnections_.clear();
    QTableView::setModel(model);
    if (model) {
        // Connected after the base class has taken the model, so its own slots run first and new
        // rows have their positions by the time fitHeight places buttons on them.
        fitConnections_ = {
            connect(model, &QAbstractItemModel::modelReset, this, &StaticListTableView::fitHeight),
            connect(model, &QAbstractItemModel::layoutChanged, this, &StaticListTableView::fitHeight),
            connect(model, &QAbstractItemModel::rowsInserted, this, &StaticListTableView::fitHeight),
            connect(model, &QAbstractItemModel::rowsRemoved, this, &StaticListTableView::fitHeight),
        };
    }
    fitHeight();
}

void StaticListTableView::setListModel(StaticListModel* model) {
    // Without this a second call would leave the first model connected too, and one click would
    // act on both.
    disconnect(addConnection_);
    disconnect(removeConnection_);
    setModel(model);
    if (!model) return;
    // The model is the connection's context, so destroying it drops the connection and the
    // captured pointer is not used afterwards.
    addConnection_ = connect(this, &StaticListTableView::addItemClicked, model, [this, model] {
        finishPendingEdit();
        editRow(model->addEntry());
    });
    removeConnection_ = connect(this, &StaticListTableView::removeItemClicked, model, [this, model](int row) {
        finishPendingEdit();
        model->removeEntry(row);
    });
}

TableHeaderView* StaticListTableView::tableHeader() const {
    return static_cast<TableHeaderView*>(horizontalHeader());
}

int StaticListTableView::rows() const { return model() ? model()->rowCount(rootIndex()) : 0; }

// The check for a negative row matters without a model: rows() - 1 is then -1, the row of an
// invalid index.
bool StaticListTableView::isAddRow(int row) const { return row >= 0 && row == rows() - 1; }

void StaticListTableView::editRow(int row) {
    if (!model() || row < 0 || row >= rows()) return;
    const QModelIndex index = model()->index(row, 0, rootIndex());
    // Must come before the edit: finishPendingEdit and closeEditor find the edited row through the
    // current index.
    setCurrentIndex(index);
    edit(index);
}

void StaticListTableView::finishPendingEdit() {
    if (state() != EditingState) return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        // Commit first, as closing alone would drop the typed text. The base class's closeEditor
        // is named so that this class's version, which handles moving to another row, is passed
        // over.
        commitData(editor);
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

int StaticListTableView::fittedHeight() const {
    // isHidden asks whether the header itself was hidden, so a header in a window not shown yet
    // still counts. Three entries, the add row and a hidden header give 4 * 24 = 96 with no frame.
    const int header = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
    return kRowHeight * rows() + header + 2 * frameWidth();
}

void StaticListTableView::fitHeight() {
    setFixedHeight(fittedHeight());
    // Called directly because a list with the same number of rows gives the same height, and then
    // no resize would place the buttons.
    placeButtons();
}

QRect StaticListTableView::removeButtonRect(int row) const {
    if (!model() || row < 0 || isAddRow(row) || row >= rows()) return {};
    const int column = model()->columnCount(rootIndex()) - 1;
    return StaticListItemDelegate::removeButtonRect(visualRect(model()->index(row, column, rootIndex())));
}

QRect StaticListTableView::addButtonRect() const {
    if (rows() == 0) return {};
    return StaticListItemDelegate::addButtonRect(visualRect(model()->index(rows() - 1, 0, rootIndex())));
}

bool StaticListTableView::isEmphasized() const { return TableRowPainter::hasFocusInActiveWindow(*this); }

void StaticListTableView::placeButtons() {
    if (!addButton_) return;  // not made yet
    const int entries = std::max(rows() - 1, 0);
    while (static_cast<int>(removeButtons_.size()) > entries) {
        // Later: the button may be the one whose click removed its row.
        removeButtons_.back()->hide();
        removeButtons_.back()->deleteLater();
        removeButtons_.pop_back();
    }
    while (static_cast<int>(removeButtons_.size()) < entries) {
        auto* button = new XButton(viewport());
        button->setObjectName("removeItemButton");
        button->setToolTip("Remove");
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            // The row is looked up at the click instead of being stored with the button. A button
            // already dropped from the vector is not found and reports nothing.
            const auto at = std::find(removeButtons_.begin(), removeButtons_.end(), button);
            if (at != removeButtons_.end()) emit removeItemClicked(static_cast<int>(at - removeButtons_.begin()));
        });
        removeButtons_.push_back(button);
    }
    for (int row = 0; row < entries; ++row) {
        removeButtons_[row]->setGeometry(removeButtonRect(row));
        removeButtons_[row]->show();
    }
    // The add button: its ring where the add row's plus goes, reaching to
    // the row's height so that it is easy to hit.
    const QRect plus = addButtonRect();
    if (plus.isEmpty()) {
        addButton_->hide();
    } else {
        const int top = rowViewportPosition(rows() - 1);
        // Three points more on each side: a plus at x 6, 16 wide, gives a button at x 3, 22 wide.
        addButton_->setGeometry(plus.x() - 3, top, plus.width() + 6, rowHeight(rows() - 1));
        addButton_->show();
    }
}

void StaticListTableView::paintEvent(QPaintEvent* event) {
    {
        const Palette& palette = Palette::current();
        // This painter must end before the base class opens its own on the viewport, hence the
        // inner block. Painting here first puts the row backgrounds under the cells' text.
        QPainter painter(viewport());
        painter.fillRect(event->rect(), palette.appSecondaryPaneBackgroundColor);
        const bool emphasized = isEmphasized();
        for (int row = 0; row < rows(); ++row) {
            const QRect bounds(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
            if (!bounds.intersects(event->rect())) continue;
            TableRowPainter::paintStaticListRow(painter, bounds, TableRowPainter::rowState(*this, row, emphasized),
                                                palette);
        }
    }
    QTableView::paintEvent(event);
}

void StaticListTableView::updateGeometries() {
    QTableView::updateGeometries();
    placeButtons();
}

void StaticListTableView::keyPressEvent(QKeyEvent* event) {
    const bool activates =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // While an entry is being edited these keys do not add another. With no current index the row
    // is -1, which isAddRow refuses.
    if (activates && state() != EditingState && isAddRow(currentIndex().row())) {
        emit addItemClicked();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void StaticListTableView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void StaticListTableView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void StaticListTableView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) viewport()->update();
}

void StaticListTableView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    // Hiding the header before the table is shown sends no model signal, so the height is worked
    // out again here.
    fitHeight();
}

void StaticListTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    // A row's separator follows its neighbours' selection.
    viewport()->update();
}

void StaticListTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (hint != QAbstractItemDelegate::EditNextItem && hint != QAbstractItemDelegate::EditPreviousItem) {
        QTableView::closeEditor(editor, hint);
        viewport()->update();
        return;
    }
    const int row = currentIndex().row();
    // NoHint keeps the base class from moving to another cell itself; the row to edit is chosen
    // below.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    const int target = hint == QAbstractItemDelegate::EditNextItem ? row + 1 : row - 1;
    // With three entries, Shift+Tab on row 0 gives -1 and stops here, while Tab on row 2 gives 3,
    // the add row, which becomes current without being selected or edited.
    if (row < 0 || target < 0 || target >= rows()) return;
    if (isAddRow(target)) {
        selectionModel()->setCurrentIndex(model()->index(target, 0, rootIndex()), QItemSelectionModel::Clear);
        return;
    }
    editRow(target);
}

}  // namespace pelorin
