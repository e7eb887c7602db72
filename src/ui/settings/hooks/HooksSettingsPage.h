#pragma once
// The Hooks page: the current project's hooks in run order (project mode)
// or the default hooks new projects receive (new-project-defaults mode),
// each a PSHooksTableCellView. Hooks are added, removed, renamed, switched
// on and off, expanded and reordered by dragging. In project mode the page
// edits the model's hooks, so every edit here approves the hook's script as
// it now reads (the model controller keeps the approvals); a hook whose
// script arrived with the configuration file and was not approved shows
// "Awaiting approval" and stays off. In the other mode the default hooks
// live in memory and are stored, as a whole, in the user default
// "defaultHooks" when the page is reloaded or left and after a removal.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/HookSync.h"
#include "ui/settings/SettingsPage.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pelorin {

class EditableHook;
class LPHook;
class PSHooksTableCellView;

class HooksSettingsPage : public SettingsPage {
public:
    explicit HooksSettingsPage(SettingsAppController& appController);
    ~HooksSettingsPage() override;

    std::vector<PSSectionView*> sectionViews() override;
    void willReloadOrResignActiveStatus() override;
    void didResignActiveStatus() override;

    void addHookButtonAction();
    void removeHook(PSHooksTableCellView* cell);
    void toggleExpansion(PSHooksTableCellView* cell);
    // Moves the dragged hook (by identifier) to `dropIndex`, counted in
    // hooks before the drop point, and numbers every hook's run order by
    // its new place. False, with the alert, when no hook has it.
    bool acceptDrop(const std::string& uuid, std::size_t dropIndex);
    // The drop index for a drop at height `y` of the list.
    std::size_t dropIndexAt(int y) const;
    void saveNewProjectDefaultHooksToPreferences();

    // Where a hook at `from` goes when dropped at `dropIndex` (hooks
    // before the drop point, itself included).
    static std::size_t targetIndex(std::size_t from, std::size_t dropIndex);
    // A new default hook: named, placed last, on, expanded, for /bin/sh,
    // with the condition every file meets.
    static LPDefaultHookPlaceholder newDefaultHook(std::size_t count);
    // Whether a project hook waits for approval: off, with a script that is
    // not the approved text of its identifier.
    bool awaitsApproval(const EditableHook& hook) const;

    const std::vector<PSHooksTableCellView*>& cells() const { return cells_; }
    QPushButton* addHookButton() const { return add_; }

private:
    class Column;
    void rebuildRows();

    PSSectionView* addHookSection_;
    PSSectionView* hooksSection_;
    QPushButton* add_ = nullptr;
    Column* column_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* none_ = nullptr;
    std::vector<std::unique_ptr<LPDefaultHookPlaceholder>> defaults_;
    std::vector<std::unique_ptr<EditableHook>> hooks_;
    std::vector<PSHooksTableCellView*> cells_;
    bool editingDefaults_ = false;
};

}  // namespace pelorin
