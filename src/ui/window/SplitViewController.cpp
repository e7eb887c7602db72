#include "ui/window/SplitViewController.h"

#include <QLayout>
#include <QSplitter>
#include <QWidget>

#include "platform/UserDefaults.h"

namespace pelorin {

std::optional<PaneIndex> paneIndexFromInt(int value) {
    switch (value) {
        case 0: return PaneIndex::left;
        case 1: return PaneIndex::middle;
        case 2: return PaneIndex::right;
        default: return std::nullopt;
    }
}

SplitViewController::SplitViewController(QSplitter& splitView) : splitView_(splitView) {
    for (int i = 0; i < 3; ++i) {
        if (QWidget* p = splitView_.widget(i)) p->setMinimumWidth(i == 1 ? middleMinWidth : preferredSideWidth);
    }
    splitView_.setSizes({preferredSideWidth, 10000, preferredSideWidth});
}

QWidget* SplitViewController::pane(PaneIndex index) const { return splitView_.widget(static_cast<int>(index)); }

void SplitViewController::displayWidget(QWidget* view, PaneIndex index) {
    QWidget* container = pane(index);
    if (!container || !view) return;
    QLayout* layout = container->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) old->deleteLater();
        delete item;
    }
    view->setParent(container);
    layout->addWidget(view);
    view->show();
}

bool SplitViewController::isLeftSidebarCollapsed() const {
    const QList<int> sizes = splitView_.sizes();
    return !sizes.isEmpty() && sizes.front() == 0;
}

void SplitViewController::setLeftWidth(int width) {
    QList<int> sizes = splitView_.sizes();
    if (sizes.size() != 3) return;
    const int total = sizes[0] + sizes[1];
    if (QWidget* left = pane(PaneIndex::left)) left->setMinimumWidth(width == 0 ? 0 : preferredSideWidth);
    sizes[0] = width;
    sizes[1] = std::max(0, total - width);
    splitView_.setSizes(sizes);
}

void SplitViewController::toggleLeftSidebar() {
    if (isLeftSidebarCollapsed()) {
        setLeftWidth(leftPaneLastSavedWidth_);
        return;
    }
    leftPaneLastSavedWidth_ = splitView_.sizes().value(0, preferredSideWidth);
    setLeftWidth(0);
}

void SplitViewController::collapseLeftSidebar() {
    if (!isLeftSidebarCollapsed()) setLeftWidth(0);
}

void SplitViewController::restoreProjectsPaneState(const UserDefaults& defaults) {
    if (defaults.boolForKey(projectPaneIsCollapsedKey)) collapseLeftSidebar();
}

void SplitViewController::saveProjectsPaneStateToDisk(UserDefaults& defaults) const {
    const bool collapsed = isLeftSidebarCollapsed();
    defaults.set(projectPaneIsCollapsedKey, Value(collapsed));
    defaults.set(projectPaneWidthKey, Value(static_cast<double>(collapsed ? 0 : splitView_.sizes().value(0))));
}

}  // namespace pelorin
