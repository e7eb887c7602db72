#pragma once
// The General page: the project's name, whether its configuration file is
// hidden, its build environment, its skipped folders and its environment
// variables (for new projects: the defaults of the last four). The build
// environment and a NODE_ENV variable are kept in step both ways.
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

namespace pelorin {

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

    QLineEdit* projectNameTextField() const { return nameField_; }
    QCheckBox* hideConfigFileCheckbox() const { return hideConfig_; }
    QComboBox* buildEnvironmentPopUpButton() const { return environment_; }
    PSSkippedItemsTableController* skippedItemsTableController() const { return skipped_; }
    PSVariablesTableController* variablesTableController() const { return variables_; }

private:
    void saveSkippedItems(const std::string& joined);
    void saveVariables(const std::vector<std::string>& entries);

    PSSectionView* intro_;
    PSSectionView* variablesSection_;
    QLineEdit* nameField_;
    QCheckBox* hideConfig_;
    QComboBox* environment_;
    PSSkippedItemsTableController* skipped_;
    PSVariablesTableController* variables_;
    PaneBindings bindings_;
    Subscription refreshObservation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
