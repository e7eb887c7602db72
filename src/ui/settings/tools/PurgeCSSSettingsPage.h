#pragma once
// The PurgeCSS page: its three switches and the four lists of strings
// (content globs, safe list, block list, skipped content), in the current
// project's PurgeCSS settings or in the "purgeCSS" defaults of new projects.
#include "ui/settings/PaneBindings.h"
#include "ui/settings/SettingsPage.h"

class QCheckBox;

namespace pelorin {

class SimpleListTableController;

class PurgeCSSSettingsPage : public SettingsPage {
public:
    explicit PurgeCSSSettingsPage(SettingsAppController& app);
    ~PurgeCSSSettingsPage() override;

    std::vector<PSSectionView*> sectionViews() override;
    void didResignActiveStatus() override;

    SimpleListTableController* contentList() const { return content_; }
    SimpleListTableController* safeList() const { return safe_; }
    SimpleListTableController* blockList() const { return block_; }
    SimpleListTableController* skippedList() const { return skipped_; }

private:
    std::shared_ptr<SettingsBindingTarget> target() const;

    PSSectionView* top_ = nullptr;
    PSSectionView* blockSection_ = nullptr;
    PSSectionView* safeSection_ = nullptr;
    PSSectionView* skippedSection_ = nullptr;
    QCheckBox* removeFontFace_ = nullptr;
    QCheckBox* removeKeyframes_ = nullptr;
    QCheckBox* removeVariables_ = nullptr;
    SimpleListTableController* content_ = nullptr;
    SimpleListTableController* safe_ = nullptr;
    SimpleListTableController* block_ = nullptr;
    SimpleListTableController* skipped_ = nullptr;
    PaneBindings bindings_;
};

}  // namespace pelorin
