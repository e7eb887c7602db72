#pragma once
// The TypeScript page: its options, and the project's compiler options,
// which are left out while the project's own tsconfig.json decides.
#include "platform/Value.h"
#include "ui/settings/languages/panes/LanguageOptionsPane.h"

namespace pelorin {

class TypeScriptLanguagePane : public LanguageOptionsPane {
public:
    TypeScriptLanguagePane(LanguagesSettingsPage& root, SettingsAppController& app);

    // Whether the compiler options show for a stored configuration-file
    // handling (1: the project's tsconfig.json decides everything).
    static bool showsCompilerOptions(const Value& configFileHandling);

protected:
    std::vector<PSSectionView*> shownSections(PSMode mode) override;
    void rowEdited(const LanguageOption& option) override;
};

}  // namespace pelorin
