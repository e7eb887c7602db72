#pragma once
// The pane of folders. An indexed folder shows its name and how many items
// it holds; a skipped folder explains the skip and, alone, offers to
// ignore or copy it when building and where to copy it; the build folder
// shows a fixed note. A sheet sets the output action of everything below
// the selected folders at once.
#include "ui/inspectors/FileInspectorChildPane.h"
#include "ui/inspectors/SectionedInspectorDataSource.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;

namespace pelorin {

class InspectorPaneSectionView;
class LinkButton;

class FolderFileInspectorPane : public FileInspectorChildPane, public SectionedInspectorDataSource {
    Q_OBJECT
public:
    static constexpr const char* paneName = "iFolder";
    static constexpr int generalCategory = 0;
    explicit FolderFileInspectorPane(FileInspectorPane& host);
    ~FolderFileInspectorPane() override;

    SectionedInspectorPaneType typeOfPane() override;
    std::vector<InspectorPaneSectionView*> mainContentViews() override;
    std::vector<QString> outletNames() const override;

    void outputActionPopUpButtonAction();
    void lockOutputPathButtonAction();
    void chooseOutputPathLinkButtonAction();
    void setOutputActionsLinkButtonAction();
    void setOutputActionSheetApplyButtonAction();
    void setOutputActionSheetCancelButtonAction();
    QDialog* outputActionSheet() const { return sheet_; }

private:
    InspectorPaneSectionView* folderSection_;
    QLabel* title_;
    QLabel* subtitle_;
    InspectorPaneSectionView* skippedSection_;
    QLabel* skippedTitle_;
    QLabel* skippedDetails_;
    InspectorPaneSectionView* skippedOutputSection_;
    QComboBox* outputAction_;
    QLabel* outputHeading_;
    QLabel* outputPath_;
    LinkButton* choosePath_;
    QCheckBox* lock_;
    InspectorPaneSectionView* buildFolderSection_;
    QDialog* sheet_ = nullptr;
    QComboBox* sheetAction_ = nullptr;
};

}  // namespace pelorin
