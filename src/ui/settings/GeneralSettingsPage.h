#pragma once
// The General page: the project's name, whether its configuration file is
// hidden, its build environment, its skipped folders and its environment
// variables (for new projects: the defaults of the last four). The build
// environment and a NODE_ENV variable are kept in step both ways. Variables
// that came with the configuration file and were not approved here are
// marked as held, with a button that approves them; editing them here
// approves them too. A click on the project's icon opens the chooser of
// stock icons beside it; a choice becomes the project's icon at once and
// the chooser stays open until the user clicks elsewhere.
#include <QImage>
#include <optional>
#include <string>
#include <vector>

#include "model/BuildEnvironment.h"
#include "platform/Subscription.h"
#include "platform/Value.h"
#include "ui/settings/PaneBindings.h"
#include "ui/settings/SettingsPage.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QListView;
class QModelIndex;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace pelorin {

class ActionImageView;
class LPProject;
class PSProjectIconListModel;
class PSSkippedItemsTableController;
struct PSProjectIconItem;
class PSVariablesTableController;
class StaticListTableView;

class GeneralSettingsPage : public SettingsPage {
public:
    explicit GeneralSettingsPage(SettingsAppController& appController);
    ~GeneralSettingsPage() override;

    std::vector<PSSectionView*> sectionViews() override;
    void didResignActiveStatus() override;

    void buildEnvironmentPopUpButtonAction();
    void syncBuildEnvironmentState(ProjectSettingsEnvironmentSyncPriority priority);
    void projectNameTextFieldAction();

    // The defaults' side of keeping NODE_ENV and the build environment in
    // step: with the build environment deciding, the rewritten list (NODE_ENV
    // entries set to the environment's name; the list unchanged for another
    // environment value); with NODE_ENV deciding, the build environment the
    // last NODE_ENV entry naming "production" or "development" (any letter
    // case) gives.
    struct DefaultsSync {
        std::optional<std::vector<std::string>> entries;
        std::optional<std::int64_t> buildEnvironment;
    };
    static DefaultsSync syncDefaults(const std::vector<std::string>& entries, const Value& buildEnvironment,
                                     ProjectSettingsEnvironmentSyncPriority priority);

    // The picture the project's icon shows: its own image file (an icon
    // name beginning with "/" is a path in the project), else the plain
    // project picture, also for a file that cannot be read.
    static QImage projectIconImage(LPProject* project);

    // The icon chooser: opened by a click on the enabled icon, beside it;
    // filled with the offered stock icons each time it opens and emptied
    // when it closes. Choosing one stores it as the project's icon, chosen
    // by the user, and tells the other views showing the icon.
    void projectIconImageViewAction();
    void popoverWillShow();
    void popoverDidClose();
    void collectionViewDidSelectItem(const QModelIndex& index);
    QFrame* projectIconPopover() const { return popover_; }
    QListView* projectIconCollectionView() const { return collection_; }
    const std::vector<PSProjectIconItem>& projectIconDataArray() const;

    ActionImageView* projectIconImageView() const { return icon_; }
    QLineEdit* projectNameTextField() const { return nameField_; }
    QCheckBox* hideConfigFileCheckbox() const { return hideConfig_; }
    QComboBox* buildEnvironmentPopUpButton() const { return environment_; }
    PSSkippedItemsTableController* skippedItemsTableController() const { return skipped_; }
    PSVariablesTableController* variablesTableController() const { return variables_; }
    QWidget* variablesApprovalBanner() const { return approval_; }
    QPushButton* approveVariablesButton() const { return approve_; }
    // Approves the selected project's environment variables as they are.
    void approveVariables();

private:
    void saveSkippedItems(const std::string& joined);
    void saveVariables(const std::vector<std::string>& entries);
    // Shows the banner when the selected project's variables are held.
    void updateApprovalBanner();
    // Shows the icon again (the look changed, say).
    void showIcon();

    PSSectionView* intro_;
    PSSectionView* variablesSection_;
    ActionImageView* icon_;
    // The icon shows the selected project's (not the plain one).
    bool iconShowsProject_ = false;
    QFrame* popover_;
    QListView* collection_;
    PSProjectIconListModel* iconChoices_;
    QLineEdit* nameField_;
    QCheckBox* hideConfig_;
    QComboBox* environment_;
    PSSkippedItemsTableController* skipped_;
    // The stored skipped-folders string the table shows (loaded or saved by
    // it): another one, from the configuration file, is loaded anew.
    std::string shownSkipped_;
    PSVariablesTableController* variables_;
    QWidget* approval_;
    QLabel* approvalText_;
    QPushButton* approve_;
    PaneBindings bindings_;
    Subscription refreshObservation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
