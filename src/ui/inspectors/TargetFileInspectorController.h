#pragma once
// The pane of files that another file of the project makes: it names the
// file that makes them and offers to select it in the files list.
#include "ui/inspectors/FileInspectorChildController.h"
#include "ui/inspectors/SectionedInspectorDataSource.h"

class QLabel;

namespace pelorin {

class LPInspectorPaneSectionView;
class LPLinkButton;

class TargetFileInspectorController : public FileInspectorChildController,
                                      public SectionedInspectorDataSource {
    Q_OBJECT
public:
    static constexpr const char* paneName = "iTarget";
    explicit TargetFileInspectorController(FileInspectorPane& host);

    SectionedInspectorPaneType typeOfPane() override { return SectionedInspectorPaneType::staticCentered; }
    std::vector<LPInspectorPaneSectionView*> mainContentViews() override;
    std::vector<QString> outletNames() const override {
        return {"fileOptionsSectionView", "jumpLinkButton", "titleLabel", "infoTextField"};
    }

    // Selects the file that makes the first selected file.
    void selectCreatorFileLinkButtonAction();

private:
    LPInspectorPaneSectionView* section_;
    QLabel* title_;
    QLabel* info_;
    LPLinkButton* jump_;
};

}  // namespace pelorin
