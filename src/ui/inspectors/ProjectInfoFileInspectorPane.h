#pragma once
// The summary of the current project or framework: when it was added and
// last built, its build environment (which can be changed here) and how
// many files of each kind it holds; its footer button builds it.
#include <optional>

#include "model/EntityID.h"
#include "platform/Subscription.h"
#include "ui/inspectors/FileInspectorChildPane.h"
#include "ui/inspectors/FileInspectorFooterListeners.h"
#include "ui/inspectors/SectionedInspectorDataSource.h"

class QComboBox;
class QLabel;

namespace pelorin {

class InspectorPaneSectionView;
class LPProject;
struct Date;

class ProjectInfoFileInspectorPane : public FileInspectorChildPane,
                                     public SectionedInspectorDataSource,
                                     public FileInspectorSingleButtonFooterListener {
    Q_OBJECT
public:
    static constexpr const char* paneName = "iProjectInfo";
    explicit ProjectInfoFileInspectorPane(FileInspectorPane& host);

    std::vector<InspectorPaneSectionView*> mainContentViews() override;
    QWidget* footerView() override;
    void didPressPrimaryFooterButton() override;
    std::vector<QString> outletNames() const override {
        return {"infoSectionView",        "creationDateTextField", "lastBuiltDateTextField",
                "environmentPopUpButton", "contentsSectionView",   "stylesheetsCountTextField",
                "scriptsCountTextField",  "imagesCountTextField",  "otherFilesCountTextField",
                "foldersCountTextField"};
    }

    // Stores the chosen build environment and brings NODE_ENV in step.
    void environmentPopUpButtonAction();
    // A date as the pane shows it, in the user's locale.
    static QString formattedDate(const Date& date);

private:
    // The project the pane shows: the current one of the projects list.
    LPProject* currentProject() const;
    // Shows the project's last build date, and again whenever a build of it
    // ends while the pane is there.
    void showLastBuiltDate(LPProject& project);

    Subscription builtObservation_;
    std::optional<ObjectID> observedProject_;
    InspectorPaneSectionView* info_;
    InspectorPaneSectionView* contents_;
    QLabel* created_;
    QLabel* built_;
    QComboBox* environment_;
    QLabel* stylesheets_;
    QLabel* scripts_;
    QLabel* images_;
    QLabel* others_;
    QLabel* folders_;
};

}  // namespace pelorin
