#pragma once
// Makes the files list previewable: the quick look coordinator finds this
// object as the list's child and asks it for the selected files' preview
// items (in row order, FilesListPreviewSource deciding their kind), for the
// selected row's place on screen, and gives it the keys typed while a preview
// window has the focus, which move the outline's selection. Made once per
// list, as its child:
//
//     new FilesListQuickLookSource(*filesList);
#include <QObject>
#include <QPointer>

#include "ui/files/QuickLookDataSource.h"

namespace pelorin {

class FilesListPane;

class FilesListQuickLookSource : public QObject, public QuickLookDataSource, public QuickLookListener {
    Q_OBJECT
public:
    static constexpr const char* objectNameInList = "quickLookDataSource";

    explicit FilesListQuickLookSource(FilesListPane& list);

    int numberOfPreviewItems() override;
    std::optional<QuickLookItem> previewItemAtIndex(int index) override;
    QRect sourceFrameOnScreenForPanelLaunch() override;
    bool handleEvent(QKeyEvent* event) override;

private:
    QPointer<FilesListPane> list_;
};

}  // namespace pelorin
