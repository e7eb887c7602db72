/*
 * Asks for the folder of a new starter-kit project and decides what follows. choose opens a panel
 * and returns at once; the answer arrives later through a signal and goes to folderChosen. That
 * normalises the path, looks for a project already there, and either stops or hands the kit name
 * and folder to the application controller.
 */
#include "ui/window/TemplateProjectPanels.h"

#include <QFileDialog>
#include <QPointer>

#include <filesystem>

#include "app/WindowAppOperations.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "platform/AlertService.h"

namespace pelorin {

namespace {

// Gives the lookup and the new project one spelling of a path: "/a/b/../c/" becomes "/a/c", and
// "/" stays as it is. Symbolic links are not resolved. If absolute() fails, the path is normalised
// as given.
std::string normalised(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    std::string text = (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

const char* displayName(TemplateProjectPanels::Kind kind) {
    switch (kind) {
        case TemplateProjectPanels::Kind::foundation: return "Foundation";
        case TemplateProjectPanels::Kind::tailwindCSS: return "TailwindCSS";
        case TemplateProjectPanels::Kind::bootstrap: break;
    }
    return "Bootstrap";
}

}  // namespace

TemplateProjectPanels::TemplateProjectPanels(WindowAppOperations& app, QWidget* window,
                                             std::function<void(LPProject*)> showFoundationSettings)
    : app_(app), window_(window), showFoundationSettings_(std::move(showFoundationSettings)) {}

QString TemplateProjectPanels::panelMessage(Kind kind) {
    return QString("Choose a Folder For The New %1 Project:").arg(displayName(kind));
}

std::string TemplateProjectPanels::kitName(Kind kind) {
    switch (kind) {
        case Kind::foundation: return "foundation";
        case Kind::tailwindCSS: return "tailwindcss";
        case Kind::bootstrap: break;
    }
    // Bootstrap leaves the switch by break, so that every path returns a value and there is no
    // default case to hide a kind added later.
    return "bootstrap";
}

std::string TemplateProjectPanels::alreadyAProjectText(Kind kind) {
    return std::string("The folder you picked is already added to Pelorin as a Project, so installing ") +
           displayName(kind) + " would destroy existing files. Choose a different folder.";
}

void TemplateProjectPanels::choose(Kind kind) {
    // It starts in the home folder (a program started from the desktop
    // works in "/").
    auto* panel = new QFileDialog(window_, panelMessage(kind), QDir::homePath());
    panel->setObjectName("templateFolderPanel");
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // With Qt's own dialog the filter and labels set below do not depend on what a native dialog
    // supports.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
    panel->setLabelText(QFileDialog::Accept, "Choose");
    panel->setLabelText(QFileDialog::LookIn, panelMessage(kind));
    // Captured by value, the QPointer turns null when the window is destroyed, which the raw
    // window_ would not. If window_ is null from the start, the choice is ignored too.
    QPointer<QWidget> window = window_;
    QObject::connect(panel, &QFileDialog::filesSelected, panel, [this, window, kind](const QStringList& files) {
        // The window (and this object with it) may be gone by the answer.
        if (!window || files.isEmpty()) return;
        folderChosen(kind, files.first().toStdString());
    });
    panel->open();
}

void TemplateProjectPanels::folderChosen(Kind kind, const std::string& chosen) {
    // The lookup and makeNewProjectFromTemplate both get this form, not the panel's text.
    const std::string folder = normalised(chosen);
    LPProject* project =
        ModelLookups::projectContaining(folder, false, app_.modelController().contexts().mainContext())
            .project;
    if (project) {
        // Foundation ends here without an alert, also when no callback was given.
        if (kind == Kind::foundation) {
            if (showFoundationSettings_) showFoundationSettings_(project);
            return;
        }
        AlertRequest refusal;
        refusal.messageText = "Invalid Selection";
        refusal.informativeText = alreadyAProjectText(kind);
        refusal.buttons = {"OK"};
        AlertService::run(refusal);
        return;
    }
    app_.makeNewProjectFromTemplate(kitName(kind), folder);
}

}  // namespace pelorin
