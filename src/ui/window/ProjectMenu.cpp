/*
 * Works out the menu purely from the facts passed in: the same six entries come back in the same
 * order, and just their titles and enabled flags vary, so a caller can rely on an entry's
 * position.
 */
#include "ui/window/ProjectMenu.h"

namespace pelorin {

std::vector<ProjectMenu::Entry> ProjectMenu::entries(const Facts& f) {
    const bool s = f.hasSelection;
    const QString name = QString::fromStdString(f.displayValue);
    // Both places are filled in one pass, so a project name that itself contains %1 stays as
    // typed. Without a selection the fallback is used even if a display value is set.
    auto named = [&](const char* verb, const char* fallback) {
        return s ? QString("%1 \"%2\"").arg(verb, name) : QString(fallback);
    };
    return {
        {Item::showInFileManager, "Show in File Manager", s && f.rootFolderValid},
        {Item::openWith, "Open With", s && f.rootFolderValid},
        {Item::openInTerminal, "Open in Terminal", s && f.rootFolderValid},
        {Item::refresh, named("Refresh", "Refresh Project"), s && !f.modelBusy && f.enabled},
        {Item::build, named("Build", "Build Project"),
         s && !f.modelBusy && f.enabled && f.rootFolderValid && !f.workRunning},
        {Item::remove, named("Remove", "Remove Project"), s && !f.modelBusy},
    };
}

std::string ProjectMenu::noBuildFolderWarning(const std::string& displayValue) {
    return "\"" + (displayValue.empty() ? std::string("This Project") : displayValue) +
           "\" is not set to use a Build Folder. If you proceed, some files may overwrite themselves (for example, "
           "by minifying in-place). For safety, you should enable the build folder in Project Settings.";
}

}  // namespace pelorin
