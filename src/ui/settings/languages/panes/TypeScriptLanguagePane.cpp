/*
 * Picks the sections of the TypeScript page from the stored configuration-file handling, and asks
 * for an inspector update when that setting is edited so that they can be picked again.
 */
#include "ui/settings/languages/panes/TypeScriptLanguagePane.h"

#include <string_view>

#include "platform/UserDefaults.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/languages/LanguagesSettingsPage.h"

namespace pelorin {

namespace {
constexpr const char* kConfigFileHandling = "tsConfigFileHandlingType";
}

TypeScriptLanguagePane::TypeScriptLanguagePane(LanguagesSettingsPage& root, SettingsAppController& app)
    : LanguageOptionsPane(root, app, *languagePaneSpecForCode("TS")) {}

bool TypeScriptLanguagePane::showsCompilerOptions(const Value& configFileHandling) {
    // A value with no integer gives an empty optional, which differs from 1, so the options show
    // when nothing is stored.
    return configFileHandling.toInteger() != std::optional<std::int64_t>(1);
}

std::vector<PSSectionView*> TypeScriptLanguagePane::shownSections(PSMode mode) {
    Value handling;
    if (std::shared_ptr<SettingsBindingTarget> project = projectTarget(mode)) handling = project->value(kConfigFileHandling);
    if (showsCompilerOptions(handling)) return {section(0), section(1)};
    return {section(0)};
}

void TypeScriptLanguagePane::rowEdited(const LanguageOption& option) {
    // As a string_view the key is compared by its characters; two const char pointers would be
    // compared by address.
    const std::string_view key = option.key;
    if (key == kConfigFileHandling) {
        // The compiler options come and go at once.
        appController().updateSettingsInspector();
        return;
    }
    LanguageOptionsPane::rowEdited(option);
    if (key == "bundleFormat") rootLanguagesController().updateOutputPathSubtitle();
}

}  // namespace pelorin
