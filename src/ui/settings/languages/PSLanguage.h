#pragma once
// The base of every language page of the settings (Sass, Less, PNG ...):
// what the Languages category controller asks of a pane, and the pieces
// most panes share. A pane:
//   - names its language: fileTypeUIName() ("Sass"), processingTerm()
//     ("Compile"), affectedFileType() (the file kinds whose existing files
//     take a changed default) and languageDefaultsKey() (the settings'
//     relationship and the user-defaults dictionary, "languageDefaultsSASS");
//   - builds its sections once (makeSection()) and, in sectionViews(mode),
//     binds their controls to bindingInfo(mode) with bindings(), then ends
//     its list with rootLanguagesController().configuredStandardOutputSectionView();
//   - after a control changed a language default, calls
//     languageSettingAction(key), which offers to copy the new value onto the
//     project's existing files of the language.
// The base's willReloadOrResignActiveStatus() drops every binding made with
// bindings(). Panes are made by the controller on first use (registered in
// PSLanguagePanes) and kept for the run; main thread only.
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/LPConstants.h"
#include "ui/settings/PSCategory.h"
#include "ui/settings/PaneBindings.h"

class QWidget;

namespace pelorin {

class LanguagesSettingsPage;
class PSSectionView;
class SettingsAppController;
class SettingsBindingTarget;

class PSLanguage {
public:
    PSLanguage(LanguagesSettingsPage& rootLanguagesController, SettingsAppController& appController);
    virtual ~PSLanguage();
    PSLanguage(const PSLanguage&) = delete;
    PSLanguage& operator=(const PSLanguage&) = delete;

    LanguagesSettingsPage& rootLanguagesController() const { return root_; }
    SettingsAppController& appController() const { return app_; }

    virtual QString fileTypeUIName() const = 0;
    virtual QString processingTerm() const = 0;
    virtual LPFileType affectedFileType() const = 0;
    // "languageDefaults" plus the language's code.
    virtual std::string languageDefaultsKey() const = 0;
    // The extension of a user-defined language's files; none for the others.
    virtual std::optional<std::string> affectedFileExtension() const { return std::nullopt; }

    // What the pane's controls bind to in `mode`: the project's language
    // defaults object (none without a current project or without that
    // object), or the user-defaults dictionary of languageDefaultsKey().
    virtual std::shared_ptr<SettingsBindingTarget> bindingInfo(PSMode mode) const;
    virtual std::vector<PSSectionView*> sectionViews(PSMode mode) = 0;
    virtual void willReloadOrResignActiveStatus();
    virtual void didAppearWithActiveStatus();

    // A control of the pane changed the language default `key`.
    void languageSettingAction(const std::string& key);

protected:
    PSSectionView* makeSection(const char* objectName);
    PaneBindings& bindings() { return bindings_; }

private:
    LanguagesSettingsPage& root_;
    SettingsAppController& app_;
    PaneBindings bindings_;
    std::vector<QPointer<PSSectionView>> sections_;
};

}  // namespace pelorin
