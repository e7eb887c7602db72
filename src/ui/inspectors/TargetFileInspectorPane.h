#pragma once
// The pane of files that another file of the project makes: it names the
// file that makes them and offers to select it in the files list.
#include "ui/inspectors/FileInspectorChildPane.h"
#include "ui/inspectors/SectionedInspectorDataSource.h"

class QLabel;

namespace pelorin {

class InspectorPaneSectionView;
class LinkButton;

class TargetFileInspectorPane : public FileInspectorChildPane, public SectionedInspectorDataSource {
    Q_OBJECT
public:
    static constexpr const char* paneName = "iTarget";
    explicit TargetFileInspectorPane(FileInspectorPane& host);

    SectionedInspectorPaneType typeOfPane() override { return SectionedInspectorPaneType::staticCentered; }
    std::vector<InspectorPaneSectionView*> mainContentViews() override;
    std::vector<QString> outletNames() const override {
        return {"fileOptionsSectionView", "jumpLinkButton", "titleLabel", "infoTextField"};
    }

    // Selects the file that makes the first selected file.
    void selectCreatorFileLinkButtonAction();

private:
    InspectorPaneSectionView* section_;
    QLabel* title_;
    QLabel* info_;
    LinkButton* jump_;
};

}  // namespace pelorin
