#pragma once
// The pane of a selection of unlike kinds: one centred line telling how
// many items are selected and whether they are folders, files or both.
#include "ui/inspectors/FileInspectorChildPane.h"
#include "ui/inspectors/SectionedInspectorDataSource.h"

class QLabel;

namespace pelorin {

class InspectorPaneSectionView;

class UnlikeFileInspectorPane : public FileInspectorChildPane, public SectionedInspectorDataSource {
    Q_OBJECT
public:
    static constexpr const char* paneName = "iUnlike";
    explicit UnlikeFileInspectorPane(FileInspectorPane& host);

    SectionedInspectorPaneType typeOfPane() override { return SectionedInspectorPaneType::staticCentered; }
    std::vector<InspectorPaneSectionView*> mainContentViews() override;
    std::vector<QString> outletNames() const override { return {"unlikeSectionView", "titleLabel"}; }

private:
    InspectorPaneSectionView* section_;
    QLabel* title_;
};

}  // namespace pelorin
