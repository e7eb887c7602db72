#pragma once
// The Babel page: the configuration type (the project's own configuration
// alone shows only that choice), presets, built-ins, module identifiers,
// comments and exclusions, the custom preset and plug-in lists, and the
// searchable plug-in table. Edits go to the current project's settings and
// plug-ins, or to the user defaults of new projects.
#include <functional>
#include <string>
#include <vector>

#include "ui/settings/PaneBindings.h"
#include "ui/settings/SettingsPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace pelorin {

class LPProject;
class LintSettingsTable;
struct LintSettingsTarget;

class BabelSettingsPage : public SettingsPage {
public:
    // Installs npm packages into a project's folder; false when no install
    // could be started.
    using PackageInstaller = std::function<bool(LPProject& project, const std::vector<std::string>& packages)>;

    explicit BabelSettingsPage(SettingsAppController& app, PackageInstaller installer = {});
    ~BabelSettingsPage() override;

    std::vector<PSSectionView*> sectionViews() override;
    void didResignActiveStatus() override;

    LintSettingsTable* table() const { return table_; }
    QLineEdit* searchField() const { return searchField_; }
    QCheckBox* reactPresetCheckbox() const { return react_; }
    QCheckBox* flowPresetCheckbox() const { return flow_; }

    void reloadBabelPluginsTable();
    // Built-ins need two packages in the project: asks to install them
    // when they are missing (for new projects, says so).
    void builtInsChanged();
    // The stored preset set of the two check boxes: 2 React, 4 Flow.
    static std::int64_t presetValue(bool react, bool flow) { return (react ? 2 : 0) + (flow ? 4 : 0); }

private:
    LintSettingsTarget target() const;
    void presetChanged();

    PSSectionView* intro_ = nullptr;
    PSSectionView* disabled_ = nullptr;
    PSSectionView* custom_ = nullptr;
    PSSectionView* search_ = nullptr;
    PSSectionView* tableSection_ = nullptr;
    QComboBox* configType_ = nullptr;
    QComboBox* disabledConfigType_ = nullptr;
    QCheckBox* allowRC_ = nullptr;
    QCheckBox* react_ = nullptr;
    QCheckBox* flow_ = nullptr;
    QComboBox* useBuiltIns_ = nullptr;
    QLineEdit* moduleID_ = nullptr;
    QLineEdit* before_ = nullptr;
    QLineEdit* after_ = nullptr;
    QCheckBox* stripComments_ = nullptr;
    QCheckBox* retainLines_ = nullptr;
    QCheckBox* insertModuleIDs_ = nullptr;
    QLineEdit* exclude_ = nullptr;
    QLineEdit* customPlugins_ = nullptr;
    QLineEdit* customPresets_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    LintSettingsTable* table_ = nullptr;
    PaneBindings bindings_;
    PackageInstaller installer_;
    bool showDescriptions_ = true;
};

}  // namespace pelorin
