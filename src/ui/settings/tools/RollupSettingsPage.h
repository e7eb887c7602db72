#pragma once
// The Rollup page: tree shaking, its module side effects and the context;
// the externals with their globals; the string replacements. Edits go to
// the current project's settings or to the user defaults of new projects.
#include "ui/settings/PaneBindings.h"
#include "ui/settings/SettingsPage.h"

class QCheckBox;
class QLineEdit;

namespace pelorin {

class RollupEntriesTableController;

class RollupSettingsPage : public SettingsPage {
public:
    explicit RollupSettingsPage(SettingsAppController& app);
    ~RollupSettingsPage() override;

    std::vector<PSSectionView*> sectionViews() override;
    void didResignActiveStatus() override;

    RollupEntriesTableController* externals() const { return externals_; }
    RollupEntriesTableController* replacements() const { return replacements_; }

private:
    PSSectionView* rollup_ = nullptr;
    PSSectionView* externalsSection_ = nullptr;
    PSSectionView* replacementsSection_ = nullptr;
    QCheckBox* treeshaking_ = nullptr;
    QCheckBox* sideEffects_ = nullptr;
    QLineEdit* context_ = nullptr;
    RollupEntriesTableController* externals_ = nullptr;
    RollupEntriesTableController* replacements_ = nullptr;
    PaneBindings bindings_;
};

}  // namespace pelorin
