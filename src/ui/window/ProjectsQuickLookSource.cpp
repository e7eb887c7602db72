/*
 * Answers the quick look panel for the projects list: which folder to preview, where on screen its
 * row lies, and what to do with keys typed in the panel. The item comes from the tree controller's
 * selection while the frame comes from the outline's current row. The outline is held weakly and
 * checked before use; the tree controller is a plain reference and must outlive this object.
 */
#include "ui/window/ProjectsQuickLookSource.h"

#include <QApplication>
#include <QKeyEvent>

#include "model/Entities.h"
#include "ui/projects/ProjectsOutlineView.h"
#include "ui/projects/ProjectsTreeController.h"

namespace pelorin {

ProjectsQuickLookSource::ProjectsQuickLookSource(ProjectsOutlineView& outline, ProjectsTreeController& tree)
    : QObject(&outline), outline_(&outline), tree_(tree) {
    setObjectName(QStringLiteral("quickLookDataSource"));
}

std::optional<QuickLookItem> ProjectsQuickLookSource::previewItemAtIndex(int index) {
    LPProject* project = tree_.selectedProjectOrFramework();
    if (index != 0 || !project) return std::nullopt;
    LPProjectRootFolder* root = project->rootFolder();
    // A project without a root folder, or a folder without a path, has no preview.
    const std::optional<std::string> path = root ? root->inputFullPath() : std::nullopt;
    if (!path) return std::nullopt;
    return QuickLookItem::plain(project->displayValue().value_or(""), *path);
}

QRect ProjectsQuickLookSource::sourceFrameOnScreenForPanelLaunch() {
    if (!outline_ || !outline_->window()) return {};
    const QModelIndex row = outline_->selectionModel()->currentIndex();
    if (!row.isValid() || !outline_->selectionModel()->isSelected(row)) return {};
    QRect rect = outline_->visualRect(row);
    // Widens the row to the full viewport, without the tree's indentation: at a width of 300 it
    // runs from 0 to 299, as a QRect's right edge is inclusive.
    rect.setLeft(0);
    rect.setRight(outline_->viewport()->width() - 1);
    if (!rect.intersects(outline_->viewport()->rect())) return {};
    return QRect(outline_->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

bool ProjectsQuickLookSource::handleEvent(QKeyEvent* event) {
    if (!outline_ || event->type() != QEvent::KeyPress) return false;
    // A copy is sent so that the outline accepting or ignoring it leaves the original event's
    // state alone.
    QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   static_cast<quint16>(event->count()));
    QApplication::sendEvent(outline_, &copy);
    return true;
}

}  // namespace pelorin
