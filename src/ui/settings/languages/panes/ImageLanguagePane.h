#pragma once
// The pages of the image languages (PNG, JPEG, GIF, WebP): their table's
// controls, and the WebP preset pop-up that the page fills with the
// built-in presets and the custom ones of the project (or of new projects)
// and writes itself. Choosing a preset in project mode is offered to the
// project's existing images like any language default.
#include <memory>

#include "platform/Subscription.h"
#include "ui/settings/languages/panes/LanguageOptionsPane.h"

class QComboBox;
class QLabel;

namespace pelorin {

class BindingSource;

class ImageLanguagePane : public LanguageOptionsPane {
public:
    ImageLanguagePane(LanguagesSettingsPage& root, SettingsAppController& app, const LanguagePaneSpec& spec);

    ~ImageLanguagePane() override;

    QComboBox* presetPopUp() const { return presetPopUp_; }
    void willReloadOrResignActiveStatus() override;
    // The setting the preset pop-up writes.
    const char* presetKey() const;

protected:
    std::vector<PSSectionView*> shownSections(PSMode mode) override;
    void rowEdited(const LanguageOption& option) override;
    // Fills the preset pop-up for the mode and selects the stored preset.
    void populatePresetPopUp(PSMode mode);
    void presetChosen();
    void updateEnabling();
    QWidget* rgbSlider() const;

private:
    QComboBox* presetPopUp_ = nullptr;
    QLabel* rgbTitle_ = nullptr;
    PSMode mode_ = PSMode::projectSettings;
    // The stored preset, followed while the page is shown: it changes in
    // the configuration file too.
    std::unique_ptr<BindingSource> presetSource_;
    Subscription presetObservation_;
};

}  // namespace pelorin
