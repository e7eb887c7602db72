#pragma once
// The settings category list: the command pane's child that lists the
// settings categories under group headings, in two modes (0 the current
// project's settings, 1 the defaults of new projects). Each mode has its own
// outline (expansion and selection kept apart) and its own remembered
// category; nothing of it is stored between runs.
//
// To open a category from elsewhere: write it into selectedCategory (mode 0)
// or selectedCategoryNewProjectDefaultsMode (mode 1), then show the list in
// the command pane; when the list is already on screen the write alone
// selects the row and updates the settings inspector. To edit the defaults
// of new projects, set settingsMode to 1 before showing the list; the list
// returns to mode 0 whenever it leaves the screen.
#include <QWidget>
#include <functional>

#include "ui/settings/PSCategory.h"
#include "ui/settings/PSIndexTableItem.h"

namespace pelorin {

class LPProjectSettings;
class SettingsAppController;
class SettingsIndexModel;
class SettingsIndexOutlineView;

class SettingsListPane : public QWidget {
    Q_OBJECT
public:
    explicit SettingsListPane(SettingsAppController& appController, QWidget* parent = nullptr);
    ~SettingsListPane() override;

    PSMode settingsMode() const { return mode_; }
    void setSettingsMode(PSMode mode) { mode_ = mode; }
    PSCategory selectedCategory() const { return selectedCategory_; }
    void setSelectedCategory(PSCategory category);
    PSCategory selectedCategoryNewProjectDefaultsMode() const { return selectedCategoryDefaults_; }
    void setSelectedCategoryNewProjectDefaultsMode(PSCategory category);

    SettingsIndexOutlineView* outlineView() const { return outline_; }
    // The outlines of the two modes.
    const PSIndexTableItem::Outlines& outlines() const { return outlines_; }

    // Runs the list's appearance again (the mode may have changed while it
    // stayed on screen).
    void reappear();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void viewWillAppear();
    void select(PSMode mode, PSCategory category);
    // Selects exactly the item's row when it is visible; false otherwise.
    bool selectRow(PSIndexTableItem* item);
    void selectionChanged();
    void clicked(const QModelIndex& index);

    SettingsAppController& app_;
    PSIndexTableItem::Outlines outlines_;
    SettingsIndexModel* model_ = nullptr;
    SettingsIndexOutlineView* outline_ = nullptr;
    bool ignoreSelectionChanges_ = false;
    PSMode mode_ = PSMode::projectSettings;
    PSCategory selectedCategory_ = PSCategories::general;
    PSCategory selectedCategoryDefaults_ = PSCategories::general;
    bool hasActiveOutline_ = false;
};

}  // namespace pelorin
