#pragma once
// The category controller of every language category (Less to Other): it
// makes each language's pane on first use (from PSLanguagePanes), hands out
// the sections of the pane of the active category, passes the inspector's
// notifications on to it, owns the Output section every pane ends with, and,
// when a language default changes in a project's settings, offers to copy
// the new value onto the project's existing files of that language.
//
// Registering a language pane (once, at start-up, before the settings are
// shown):
//   PSLanguagePanes& languages = registerLanguagesCategory(registry);
//   languages.add(PSCategories::sass, [](LanguagesSettingsPage& root, SettingsAppController& app) {
//       return std::make_unique<PSLanguageSASS>(root, app);
//   });
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/settings/PaneBindings.h"
#include "ui/settings/SettingsPage.h"

namespace pelorin {

class PSLanguage;
class LanguagesSettingsPage;
class SettingsPaneRegistry;
class StandardOutputSectionView;

class PSLanguagePanes {
public:
    using Factory =
        std::function<std::unique_ptr<PSLanguage>(LanguagesSettingsPage&, SettingsAppController&)>;
    void add(PSCategory category, Factory make) { factories_[category] = std::move(make); }
    const Factory* factoryFor(PSCategory category) const;

private:
    std::map<PSCategory, Factory> factories_;
};

class LanguagesSettingsPage : public SettingsPage {
public:
    LanguagesSettingsPage(SettingsAppController& appController, std::shared_ptr<const PSLanguagePanes> panes);
    ~LanguagesSettingsPage() override;

    std::vector<PSSectionView*> sectionViews() override;
    void willReloadOrResignActiveStatus() override;
    void didAppearWithActiveStatus() override;

    // The pane of a category, made on first use; null for a category
    // without one.
    PSLanguage* languagePane(PSCategory category);
    PSLanguage* currentLanguageController() const { return current_; }

    // A language default `key` of the current pane was changed.
    void languageSettingAction(const std::string& key);
    // The question before existing files change: true for "Modify Existing Files".
    bool showAutoApplyLanguageSettingAlert();

    // The Output section, titled and bound for the current pane.
    PSSectionView* configuredStandardOutputSectionView();
    void updateOutputPathSubtitle();
    StandardOutputSectionView* outputSectionView() const { return output_; }

    void outputPathRadioButtonsAction(QObject* sender);
    void relativeToPopUpButtonAction();
    void buildFolderOptionsLinkAction();
    void applyOutputPathChangesButtonAction();

    // "Compile" gives "Compiling", "Optimize" "Optimizing".
    static QString gerund(const QString& verb);
    static constexpr const char* standingOutputSubtitle =
        "Changes here do NOT affect existing files unless you click the \"Apply\" button.";

private:
    void storeOutputPathStyle(std::int64_t style);

    std::shared_ptr<const PSLanguagePanes> panes_;
    std::map<PSCategory, std::unique_ptr<PSLanguage>> made_;
    PSLanguage* current_ = nullptr;
    StandardOutputSectionView* output_ = nullptr;
    PaneBindings outputBindings_;
};

// Registers the Languages category controller for categories 5 to 23;
// returns the list its panes are registered in.
PSLanguagePanes& registerLanguagesCategory(SettingsPaneRegistry& registry);

}  // namespace pelorin
