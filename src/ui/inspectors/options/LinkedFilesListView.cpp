/*
 * Shows linked files as rows of custom widgets in a list and reports clicks, deletions and drags
 * through handlers. setRows() rebuilds everything: paths and link go into item data, which the
 * double-click and drag code reads back later, while the visible part is a row widget placed over
 * each item. Since those widgets don't follow the list's selection by themselves, restyle() pushes
 * selection and focus into them after each change. A drag runs from startDrag() through mimeData()
 * and ends in dragFinished(), which subclasses override.
 */
#include "ui/inspectors/options/LinkedFilesListView.h"

#include <QCursor>
#include <QDrag>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

#include "ui/inspectors/ImportsTableCellView.h"
#include "ui/inspectors/ImportsTableRowView.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ShieldCheckboxButton.h"

namespace pelorin {

LinkedFilesListView::LinkedFilesListView(QWidget* parent) : QListWidget(parent) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setUniformItemSizes(true);
    setSpacing(0);
    // The rows paint the pane's secondary ground; so does the rest of the table.
    LookFollower::paint(this, {{QPalette::Base, &Palette::appSecondaryPaneBackgroundColor}});
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { restyle(); });
    // A row without a target path reports an empty string, so the handler has to expect one.
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (open_) open_(item->data(targetPathRole).toString());
    });
}

// Replaces all rows, so row numbers and cell pointers obtained earlier no longer apply.
void LinkedFilesListView::setRows(const std::vector<Row>& rows) {
    clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // Passing the list as parent appends the item at once, which setItemWidget() below relies
        // on.
        auto* entry = new QListWidgetItem(r.text, this);
        entry->setSizeHint(QSize(0, rowHeight));
        // Roles are set only when there is a value; a missing path reads back as an empty string,
        // which means no drag.
        if (!r.targetPath.isEmpty()) entry->setData(targetPathRole, r.targetPath);
        if (!r.dragPath.isEmpty()) entry->setData(pathRole, r.dragPath);
        if (r.link) entry->setData(linkRole, QVariant::fromValue<qlonglong>(r.link));
        if (r.showsCheckbox)
            entry->setToolTip(QStringLiteral("Check this file's syntax along with the file that links it"));

        auto* rowView = new ImportsTableRowView;
        rowView->setObjectName(QStringLiteral("importsTableRowView"));
        auto* layout = new QHBoxLayout(rowView);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* cell = new ImportsTableCellView(rowView);
        layout->addWidget(cell);
        cell->textField()->setText(r.text);
        cell->setObjectValue(r.link);
        cell->setDrawInFileLabel(r.inFile);
        ShieldCheckboxButton* box = cell->checkSyntaxCheckbox();
        box->setVisible(r.showsCheckbox);
        box->setState(r.checked ? ShieldCheckboxButton::onState : ShieldCheckboxButton::offState);
        box->setToolTip(entry->toolTip());
        // The click handler captures the row number by value. It stays right because rows change
        // only by a full rebuild, which makes new check boxes.
        const int row = static_cast<int>(i);
        connect(box, &QAbstractButton::clicked, this, [this, box, row] {
            if (checkbox_) checkbox_(row, box->state() == ShieldCheckboxButton::onState);
        });
        setItemWidget(entry, rowView);
    }
    restyle();
}

// Gives null for a row out of range, so callers can pass currentRow() even when it is -1.
ImportsTableRowView* LinkedFilesListView::rowViewAt(int row) const {
    QListWidgetItem* it = row >= 0 && row < count() ? item(row) : nullptr;
    return it ? qobject_cast<ImportsTableRowView*>(itemWidget(it)) : nullptr;
}

ImportsTableCellView* LinkedFilesListView::cellAt(int row) const {
    ImportsTableRowView* view = rowViewAt(row);
    return view ? view->findChild<ImportsTableCellView*>() : nullptr;
}

// Colours depend on both selection and focus, so this runs after a rebuild, a selection change and
// each focus change.
void LinkedFilesListView::restyle() {
    const bool emphasized = hasFocus();
    for (int row = 0; row < count(); ++row) {
        const bool selected = item(row)->isSelected();
        if (ImportsTableRowView* view = rowViewAt(row)) view->setSelected(selected, emphasized);
        if (ImportsTableCellView* cell = cellAt(row)) cell->setRowState(selected, emphasized);
    }
}

void LinkedFilesListView::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    restyle();
}

void LinkedFilesListView::focusOutEvent(QFocusEvent* event) {
    QListWidget::focusOutEvent(event);
    // The keyboard gone elsewhere in the window takes the selection along
    // (the table's own menu and another window in front leave it).
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) clearSelection();
    // Still needed after clearSelection(): if the selection was kept or already empty, no change
    // signal arrives, yet the emphasis must go.
    restyle();
}

void LinkedFilesListView::keyPressEvent(QKeyEvent* event) {
    // With a delete handler set, the base class doesn't see these keys; without one they are
    // handled as in any list.
    if (delete_ && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        std::vector<int> rows;
        for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
        // The selection model doesn't promise row order, so the rows are sorted. The list may be
        // empty when nothing is selected.
        std::sort(rows.begin(), rows.end());
        delete_(rows);
        return;
    }
    QListWidget::keyPressEvent(event);
}

QStringList LinkedFilesListView::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

// Returns null when no item carries a path, and startDrag() then starts no drag.
QMimeData* LinkedFilesListView::mimeData(const QList<QListWidgetItem*>& items) const {
    QList<QUrl> urls;
    for (QListWidgetItem* it : items) {
        const QString path = it->data(pathRole).toString();
        if (!path.isEmpty()) urls.append(QUrl::fromLocalFile(path));
    }
    if (urls.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void LinkedFilesListView::startDrag(Qt::DropActions supportedActions) {
    if (mayDrag_ && !mayDrag_()) return;
    // Read before the drag, because exec() runs an event loop in which the current row may change.
    const int row = currentRow();
    QMimeData* data = mimeData(selectedItems());
    if (!data) return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, and Qt disposes of the drag itself, so neither is
    // deleted here.
    drag->setMimeData(data);
    if (ImportsTableCellView* cell = cellAt(row)) {
        drag->setPixmap(cell->draggingImage());
        // The pointer's position within the cell becomes the hot spot, so the image appears where
        // the row was grabbed.
        drag->setHotSpot(cell->mapFromGlobal(QCursor::pos()));
    }
    drag->exec(supportedActions, Qt::CopyAction);
    dragFinished(drag->target(), row);
}

// Does nothing here; ScriptLinkListView overrides it to remove a link dragged out of the lists.
void LinkedFilesListView::dragFinished(const QObject*, int) {}

}  // namespace pelorin
