/*
 * Connects the frameworks page to the compiler that does the installing. compilerInstalls() wraps
 * the compiler's install calls as callbacks, and registerFrameworksPane() gives the registry a
 * factory that builds the page for six categories. The callbacks hold the compiler by reference,
 * so it must outlive them and the pages using them.
 */
#include "ui/settings/frameworks/FrameworksPane.h"

#include <memory>

#include "pipeline/Compiler.h"
#include "ui/settings/PSCategory.h"
#include "ui/settings/SettingsPaneRegistry.h"

namespace pelorin {

FrameworksSettingsPage::Installs compilerInstalls(Compiler& compiler) {
    using Library = FrameworksSettingsPage::Library;
    // chooseFolder is left unset, so the page supplies its own folder panel.
    FrameworksSettingsPage::Installs installs;
    installs.library = [&compiler](Library library, const std::string& folder, LPProject* project) {
        switch (library) {
            case Library::bourbon:
                return compiler.bourbonInstallFiles(folder, project);
            case Library::bitters:
                return compiler.bittersInstallFiles(folder, project);
            case Library::susy2:
                return compiler.susyInstallFiles(SusyVersion::susy2, folder, project);
            case Library::susy3:
                return compiler.susyInstallFiles(SusyVersion::susy3, folder, project);
        }
        // Reached only by a value that none of the cases names; it counts as not installed.
        return false;
    };
    installs.foundation = [&compiler](FoundationInstallType kind, LPProject* project, bool deleteAll) {
        return compiler.zurbInstallFoundation(kind, project, deleteAll);
    };
    return installs;
}

void registerFrameworksPane(SettingsPaneRegistry& registry,
                            const FrameworksSettingsPage::Installs& installs) {
    // The factory keeps its own copy of the callbacks, so the caller's `installs` may go away
    // after this call.
    registry.add("frameworks",
                 {PSCategories::ownFrameworks, PSCategories::bourbonAndBitters, PSCategories::zurbFoundation,
                  PSCategories::susy, PSCategories::nib, PSCategories::jeet},
                 [installs](SettingsAppController& app) {
                     return std::make_unique<FrameworksSettingsPage>(app, installs);
                 });
}

}  // namespace pelorin
