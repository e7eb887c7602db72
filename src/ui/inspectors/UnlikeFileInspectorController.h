#pragma once
// The pane of a selection of unlike kinds: one centred line telling how
// many items are selected and whether they are folders, files or both.
#include "ui/inspectors/FileInspectorChildController.h"
#include "ui/inspectors/SectionedInspectorDataSource.h"

class QLabel;

namespace pelorin {

class InspectorPaneSectionView;

class UnlikeFileInspectorController : public FileInspectorChildController,
                                      public SectionedInspectorDataSource {
    Q_OBJECT
public:
    static constexpr const char* paneName = "iUnlike";
    explicit UnlikeFileInspectorController(FileInspectorPane& host);

    SectionedInspectorPaneType typeOfPane() override { return SectionedInspectorPaneType::staticCentered; }
    std::vector<InspectorPaneSectionView*> mainContentViews() override;
    std::vector<QString> outletNames() const override { return {"unlikeSectionView", "titleLabel"}; }

private:
    InspectorPaneSectionView* section_;
    QLabel* title_;
};

}  // namespace pelorin
