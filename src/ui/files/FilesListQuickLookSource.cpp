/*
 * Answers quick look from the list's live selection and keeps no copy of it, so a call reflects
 * the rows selected at that moment. An index goes through the pane's selected items to an entry,
 * which FilesListPreviewSource turns into the preview. Keys travel the other way, from the preview
 * into the outline, and the next request sees the moved selection. The list pointer is tested
 * first, as it reads null once the pane is gone.
 */
#include "ui/files/FilesListQuickLookSource.h"

#include <QApplication>
#include <QKeyEvent>

#include "model/Entities.h"
#include "ui/files/FilesListPane.h"
#include "ui/files/FilesListPreviewSource.h"
#include "ui/files/FilesOutlineView.h"

namespace pelorin {

FilesListQuickLookSource::FilesListQuickLookSource(FilesListPane& list) : QObject(&list), list_(&list) {
    setObjectName(QString::fromLatin1(objectNameInList));
}

int FilesListQuickLookSource::numberOfPreviewItems() {
    return list_ ? static_cast<int>(list_->outlineView()->selectionModel()->selectedRows().size()) : 0;
}

std::optional<QuickLookItem> FilesListQuickLookSource::previewItemAtIndex(int index) {
    if (!list_ || index < 0) {
        return std::nullopt;
    }
    // The index is checked against the items fetched here, not an earlier count, so one left over
    // from a larger selection gives nothing.
    const std::vector<LPFilesystemItem*> items = list_->selectedFilesystemItems();
    if (static_cast<std::size_t>(index) >= items.size()) {
        return std::nullopt;
    }
    const LPFilesystemItem& item = *items[static_cast<std::size_t>(index)];
    FilesListPreviewSource::Entry entry;
    entry.inputFilename = item.inputFilename();
    entry.inputFullPath = item.inputFullPath();
    entry.fileType = item.fileType();
    entry.outputFullPath = item.outputFullPath();
    entry.isFile = dynamic_cast<const LPFile*>(&item) != nullptr;
    return FilesListPreviewSource::previewItem(entry);
}

QRect FilesListQuickLookSource::sourceFrameOnScreenForPanelLaunch() {
    if (!list_) {
        return {};
    }
    FilesOutlineView* outline = list_->outlineView();
    const QModelIndex row = outline->selectionModel()->currentIndex();
    if (!row.isValid() || !outline->selectionModel()->isSelected(row) || !outline->window()) {
        return {};
    }
    QRect rect = outline->visualRect(row);
    // Stretches the item's cell over the whole row: in a viewport 300 wide the right edge is 299,
    // as QRect counts it inclusively.
    rect.setLeft(0);
    rect.setRight(outline->viewport()->width() - 1);
    if (!rect.intersects(outline->viewport()->rect())) {
        return {};
    }
    return QRect(outline->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

bool FilesListQuickLookSource::handleEvent(QKeyEvent* event) {
    if (!list_ || event->type() != QEvent::KeyPress) {
        return false;
    }
    // A copy, delivered before sendEvent returns, leaves the original's accepted state alone. The
    // key counts as handled whether or not the outline used it.
    QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   static_cast<quint16>(event->count()));
    QApplication::sendEvent(list_->outlineView(), &copy);
    return true;
}

}  // namespace pelorin
