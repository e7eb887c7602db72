/*
 * Shows the packages tree and keeps three things in step with its model: which rows are open, how
 * wide the columns are and which row a menu belongs to. The row objects hold the lasting expansion
 * state; the view's expanded and collapsed signals write it, and a reload reads it back. Model
 * changes do not size columns at once but post a single fit for the next turn of the event loop,
 * and a drag in the header ends the automatic sizing for good. setPackagesModel has to run before
 * any of this has an effect, since most methods return early without a model.
 */
#include "ui/packages/PackagesOutlineView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#include "ui/kit/Palette.h"
#include "ui/kit/TableHeaderView.h"
#include "ui/packages/PackageTableRowData.h"
#include "ui/packages/PackagesOutlineModel.h"

namespace pelorin {

PackagesOutlineView::PackagesOutlineView(QWidget* parent) : QTreeView(parent) {
    setObjectName("packagesOutlineView");
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(false);
    setAllColumnsShowFocus(true);
    // Header clicks only move the sort indicator. With sorting enabled QTreeView would call sort()
    // on the model, which the model does not override.
    setSortingEnabled(false);
    // The application's flat header, on the app background, with the sort
    // column's chevron.
    setHeader(new TableHeaderView(this));
    // These settings belong to the header object, so they come after setHeader, which replaces the
    // one QTreeView made for itself.
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(false);
    setFrameShape(QFrame::NoFrame);
    setIndentation(16);
    // Group headings open and close by a click on them, not by an arrow.
    setRootIsDecorated(false);
    applyPalette();
    // Every way of opening or closing a row passes through these two handlers, by click, by key or
    // by setExpanded, so the row's flag follows the view. They are connected before a model is
    // set, hence the test for null.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (PackageTableRowData* row = model_ ? model_->rowFor(index) : nullptr) row->isExpanded = true;
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (PackageTableRowData* row = model_ ? model_->rowFor(index) : nullptr) row->isExpanded = false;
    });
}

void PackagesOutlineView::applyPalette() {
    // setPalette sends a PaletteChange to this same widget, and changeEvent answers that by
    // calling here again. The flag ends the loop after one pass.
    if (applyingPalette_) return;
    applyingPalette_ = true;
    // The application's colours: its background, the accent for a selection
    // with focus and the quieter colour without.
    const Palette& colours = Palette::current();
    // Starts from the present palette, so the roles not named below keep their colours.
    QPalette p = palette();
    p.setColor(QPalette::Base, colours.appBackgroundColor);
    p.setColor(QPalette::Window, colours.appBackgroundColor);
    p.setColor(QPalette::Active, QPalette::Highlight, colours.emphasizedSelectionBackgroundColor);
    p.setColor(QPalette::Inactive, QPalette::Highlight, colours.unemphasizedSelectionBackgroundColor);
    p.setColor(QPalette::Active, QPalette::HighlightedText, colours.emphasizedSelectionTextColor);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.primaryLabelColor);
    setPalette(p);
    applyingPalette_ = false;
}

void PackagesOutlineView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) applyPalette();
}

void PackagesOutlineView::setPackagesModel(PackagesOutlineModel* model) {
    // Set ahead of setModel, so that handlers which run during that call already see the new
    // model.
    model_ = model;
    setModel(model);
    // New or changed rows may need wider columns.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { fitColumnsLater(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { fitColumnsLater(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { fitColumnsLater(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { fitColumnsLater(); });
    connect(this, &QTreeView::expanded, this, [this] { fitColumnsLater(); });
    // A column dragged wider or narrower keeps the width given it.
    header()->viewport()->installEventFilter(this);
    // A resize counts as the user's only while the mouse is held down in the header, outside a
    // fit, and on an interactive column. A stretching column also changes width while its
    // neighbour is dragged, and that must not count.
    connect(header(), &QHeaderView::sectionResized, this, [this](int column) {
        if (!fitting_ && headerPressed_ && header()->sectionResizeMode(column) == QHeaderView::Interactive)
            sizedByUser_ = true;
    });
    fitColumnsLater();
}

bool PackagesOutlineView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) headerPressed_ = true;
        if (event->type() == QEvent::MouseButtonRelease) headerPressed_ = false;
    }
    // The presses are only noted and still reach the header, which needs them for dragging and for
    // sorting.
    return QTreeView::eventFilter(watched, event);
}

// Gathers a burst of model signals into one fit: ten changes in the same turn of the event loop
// post one timer. The flag is cleared before the fit runs, so a change that arrives during it can
// post the next. With the view as the timer's context, nothing fires after the view is gone.
void PackagesOutlineView::fitColumnsLater() {
    if (fitPosted_) return;
    fitPosted_ = true;
    QTimer::singleShot(0, this, [this] {
        fitPosted_ = false;
        fitColumnsToContent();
    });
}

void PackagesOutlineView::fitColumnsToContent() {
    if (!model_) return;
    // Group headings and placeholders ("No Favorites Saved") read across
    // the whole row, not within the name column.
    std::function<void(const QModelIndex&)> span = [&](const QModelIndex& parent) {
        for (int i = 0, n = model_->rowCount(parent); i < n; ++i) {
            const QModelIndex index = model_->index(i, 0, parent);
            const PackageTableRowData* row = model_->rowFor(index);
            setFirstColumnSpanned(i, parent, row && !row->isPackage());
            if (model_->hasChildren(index)) span(index);
        }
    };
    span({});
    // Comes after the spans, which must follow the rows even when the widths are the user's.
    if (sizedByUser_) return;
    fitting_ = true;
    QHeaderView* h = header();
    for (int column = 0; column < model_->columnCount(); ++column) {
        // Qt gives a stretching column whatever space is left, so a measured width would have no
        // use there.
        if (h->sectionResizeMode(column) == QHeaderView::Stretch || h->isSectionHidden(column)) continue;
        // The rows' texts as drawn, with the indentation of the rows below
        // a group and a cell's padding.
        int widest = 0;
        // Takes the widest package text, passing over headings and placeholders because they span
        // the row. In the name column a package directly in a group has depth 1: a text of 200
        // pixels gives 200 + 16 + 16 = 232, and a dependency one level deeper gives 248. The walk
        // follows the model, so rows under a closed parent count too.
        std::function<void(const QModelIndex&, int)> measure = [&](const QModelIndex& parent, int depth) {
            for (int i = 0, n = model_->rowCount(parent); i < n; ++i) {
                const QModelIndex index = model_->index(i, column, parent);
                const PackageTableRowData* row = model_->rowFor(index);
                if (row && row->isPackage())
                    widest = std::max(widest, fontMetrics().horizontalAdvance(index.data().toString()) +
                                                  (column == 0 ? depth * indentation() : 0) + 16);
                // Children hang under column 0, so the walk goes down through the first cell
                // whichever column is measured.
                const QModelIndex first = model_->index(i, 0, parent);
                if (model_->hasChildren(first)) measure(first, depth + 1);
            }
        };
        measure({}, 0);
        // The heading sets the lower limit, so a column with no rows or short texts still shows
        // its title.
        const int wanted = std::max(h->sectionSizeHint(column), widest);
        if (wanted != h->sectionSize(column)) h->resizeSection(column, wanted);
    }
    fitting_ = false;
}

void PackagesOutlineView::reloadData() {
    if (!model_) return;
    // Weak references, so that remembering a selected row does not keep it alive once the reload
    // has dropped it.
    std::vector<std::weak_ptr<PackageTableRowData>> selected;
    if (selectionModel())
        for (const QModelIndex& index : selectionModel()->selectedRows())
            if (PackageRow row = model_->sharedRowFor(index)) selected.push_back(row);
    const QSignalBlocker quiet(selectionModel());
    model_->reloadData();
    // Expansion follows what each row records (expanding emits expanded(),
    // which records it again).
    std::function<void(const QModelIndex&)> restore = [&](const QModelIndex& parent) {
        for (int i = 0, n = model_->rowCount(parent); i < n; ++i) {
            QModelIndex index = model_->index(i, 0, parent);
            PackageTableRowData* row = model_->rowFor(index);
            if (!row || row->children().empty()) continue;
            // Read before setExpanded, whose signals write the same field.
            const bool open = row->isExpanded;
            setExpanded(index, open);
            row->isExpanded = open;
            // Below a closed row nothing is drawn, so the records there are left as they stand.
            if (open) restore(index);
        }
    };
    restore({});
    QItemSelection again;
    for (const auto& weak : selected)
        if (PackageRow row = weak.lock()) {
            QModelIndex index = model_->indexFor(row.get());
            // False for a row that still exists somewhere but is no longer in the outline; it
            // drops out of the selection.
            if (index.isValid())
                again.select(index, model_->index(index.row(), model_->columnCount() - 1, index.parent()));
        }
    selectionModel()->select(again, QItemSelectionModel::ClearAndSelect);
    // Announced once, whatever changed.
    emit selectionModel()->selectionChanged(again, QItemSelection());
}

void PackagesOutlineView::scrollRowToTop(const PackageTableRowData* row) {
    if (!model_) return;
    QModelIndex index = model_->indexFor(row);
    // A row outside the outline has no index, and the view stays where it is.
    if (!index.isValid()) return;
    scrollTo(index, QAbstractItemView::PositionAtTop);
    const QRect r = visualRect(index);
    verticalScrollBar()->setValue(verticalScrollBar()->value() - r.height() / 2);
}

void PackagesOutlineView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    PackageTableRowData* row = model_ ? model_->rowFor(index) : nullptr;
    if (shouldShowMenu_ && !shouldShowMenu_(row)) return;
    // Set only while the signal is being delivered. The receiver therefore has to run its menu to
    // the end inside its slot; a slot that returned with the menu still open would find
    // clickedRow() null again.
    clickedRow_ = row;
    emit menuRequested(event->globalPos());
    clickedRow_ = nullptr;
}

void PackagesOutlineView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !model_) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    PackageTableRowData* row = model_->rowFor(index);
    // Package rows are left to QTreeView's own handling; only headings open and close by a click
    // in their text.
    if (!row || !row->isGroup) return;
    // Positions 0 to 129 toggle: a click at 20 does, one at 170 does not.
    if (event->position().x() < 0 || event->position().x() >= groupToggleWidth) return;
    // Expansion belongs to column 0, whichever column the click fell in. The row's flag is not
    // changed here, since the expanded and collapsed handlers do that.
    const QModelIndex first = index.siblingAtColumn(0);
    setExpanded(first, !row->isExpanded);
}

}  // namespace pelorin
