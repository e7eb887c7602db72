#pragma once
// Makes the projects list previewable: Space in the sidebar's list, or in
// the popover's, previews the current project's folder. Made once, as a
// child of the sidebar's outline (the quick look coordinator also finds it
// there by its name while the sidebar has the focus); the keys typed while
// a preview window has the focus move the sidebar's selection.
#include <QObject>
#include <QPointer>

#include "ui/files/QuickLookDataSource.h"

namespace pelorin {

class ProjectsOutlineView;
class ProjectsTreeController;

class ProjectsQuickLookSource : public QObject, public QuickLookDataSource, public QuickLookListener {
    Q_OBJECT
public:
    ProjectsQuickLookSource(ProjectsOutlineView& outline, ProjectsTreeController& tree);

    int numberOfPreviewItems() override { return 1; }
    std::optional<QuickLookItem> previewItemAtIndex(int index) override;
    QRect sourceFrameOnScreenForPanelLaunch() override;
    bool handleEvent(QKeyEvent* event) override;

private:
    QPointer<ProjectsOutlineView> outline_;
    ProjectsTreeController& tree_;
};

}  // namespace pelorin
