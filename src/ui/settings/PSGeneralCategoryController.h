#pragma once
// The General page: the project's name, whether its configuration file is
// hidden, its build environment, its skipped folders and its environment
// variables (for new projects: the defaults of the last four). The build
// environment and a NODE_ENV variable are kept in step both ways. Variables
// that came with the configuration file and were not approved here are
// marked as held, with a button that approves them; editing them here
// approves them too.
#include <QImage>
#include <optional>
#include <string>
#include <vector>

#include "model/BuildEnvironment.h"
#include "platform/Subscription.h"
#include "platform/Value.h"
#include "ui/settings/PSCategoryController.h"
#include "ui/settings/PaneBindings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace pelorin {

class LPActionImageView;
class LPProject;
class PSSkippedItemsTableController;
class PSVariablesTableController;
class StaticListTableView;

class PSGeneralCategoryController : public PSCategoryController {
public:
    explicit PSGeneralCategoryController(SettingsAppController& appController);
    ~PSGeneralCategoryController() override;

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

    LPActionImageView* projectIconImageView() const { return icon_; }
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

    PSSectionView* intro_;
    PSSectionView* variablesSection_;
    LPActionImageView* icon_;
    QLineEdit* nameField_;
    QCheckBox* hideConfig_;
    QComboBox* environment_;
    PSSkippedItemsTableController* skipped_;
    PSVariablesTableController* variables_;
    QWidget* approval_;
    QLabel* approvalText_;
    QPushButton* approve_;
    PaneBindings bindings_;
    Subscription refreshObservation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
