#pragma once
// The WebP page: the WebP defaults with their preset, the list of custom
// presets (of the project, or of new projects) and the editor of the
// selected one.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/settings/languages/panes/ImageLanguagePane.h"

namespace pelorin {

class LPWebpPreset;
class StaticListModel;
class StaticListTableView;

class WebpLanguagePane : public ImageLanguagePane {
public:
    WebpLanguagePane(LanguagesSettingsPage& root, SettingsAppController& app);
    ~WebpLanguagePane() override;

    void willReloadOrResignActiveStatus() override;


    // The list's buttons and rows.
    void addPreset();
    void removePreset(int row);
    void renamePreset(int row, const QString& name);
    void selectPreset(int row);

    // (id, name) of the listed presets, in list order.
    const std::vector<std::pair<std::string, std::string>>& listedPresets() const { return listed_; }
    const std::optional<std::string>& selectedPresetID() const { return selected_; }
    StaticListTableView* presetsTable() const { return table_; }
    QWidget* editorControl(const std::string& outlet) const;

protected:
    std::vector<PSSectionView*> shownSections(PSMode mode) override;

private:
    void keepKRangeConsistent();
    LPWebpPreset* presetObject(const std::string& id) const;

    PSSectionView* listSection_ = nullptr;
    PSSectionView* editorSection_ = nullptr;
    StaticListTableView* table_ = nullptr;
    StaticListModel* model_ = nullptr;
    std::vector<std::pair<const LanguageOption*, QWidget*>> editor_;
    std::vector<std::pair<std::string, std::string>> listed_;
    std::optional<std::string> selected_;
    std::shared_ptr<SettingsBindingTarget> presetTarget_;
    PaneBindings editorBindings_;
    PSMode mode_ = PSMode::projectSettings;
    bool ignoreSelection_ = false;
};

}  // namespace pelorin
