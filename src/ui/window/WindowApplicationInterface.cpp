#include "ui/window/WindowApplicationInterface.h"

#include <QApplication>
#include <QLineEdit>

#include "app/WindowAppOperations.h"
#include "platform/AlertService.h"
#include "platform/DesktopServices.h"
#include "platform/MainLoop.h"
#include "ui/kit/Binding.h"
#include "ui/projects/ProjectsTreeController.h"
#include "ui/window/DataMigrationWindow.h"
#include "ui/window/MainWindow.h"
#include "ui/window/MainWindow4.h"

namespace pelorin {

namespace {

// The focused line edit, when it holds typing not yet ended.
QLineEdit* lineEditBeingEdited() {
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return edit && !edit->isReadOnly() && edit->isModified() ? edit : nullptr;
}

}  // namespace

std::string WindowApplicationInterface::helpURL(ModelHelpTopic topic) {
    switch (topic) {
        case ModelHelpTopic::hooks: return std::string(helpBaseURL) + "hooks/";
        case ModelHelpTopic::indexing: return std::string(helpBaseURL) + "indexing/";
    }
    return helpBaseURL;
}

WindowApplicationInterface::WindowApplicationInterface(WindowAppOperations& appController, MainWindow& window,
                                                       std::function<void()> quit)
    : app_(appController), window_(window), quit_(std::move(quit)) {}

WindowApplicationInterface::~WindowApplicationInterface() { *alive_ = false; }

// The model's activity entries reach the activity stack through the
// application controller, and the activity area follows that stack.
void WindowApplicationInterface::pushSpinnerItem(ModelSpinnerItem&) {}
void WindowApplicationInterface::popSpinnerItem(ModelSpinnerItem&, bool) {}

void WindowApplicationInterface::showAppMessage(const ModelAppMessage&) {
    // The message is in the log already; the user hears that there is one.
    QApplication::beep();
}

void WindowApplicationInterface::presentError(const std::string& description) {
    AlertRequest request;
    request.messageText = "Pelorin Ran Into a Problem";
    request.informativeText = description;
    request.style = AlertStyle::critical;
    request.activateApplication = true;
    // Asked on a later turn of the loop, never inside the work that failed.
    AlertService::post(std::move(request));
}

void WindowApplicationInterface::openHelpPage(ModelHelpTopic topic) {
    DesktopServices::shared().openURL(helpURL(topic));
}

void WindowApplicationInterface::terminateApplication() {
    // Once the asking code has returned: the quit sequence takes the model
    // and the controllers down.
    MainLoop::post([alive = std::weak_ptr<bool>(alive_), quit = quit_] {
        if (auto a = alive.lock(); a && *a && quit) quit();
    });
}

void WindowApplicationInterface::beginDataMigrationProgress() {
    if (migrationWindow_) return;
    migrationWindow_ = std::make_unique<DataMigrationWindow>(&window_.window());
    migrationWindow_->begin();
}

void WindowApplicationInterface::endDataMigrationProgress() {
    if (!migrationWindow_) return;
    migrationWindow_->end();
    migrationWindow_.reset();
}

void WindowApplicationInterface::selectProjectOrFramework(LPProject* project) {
    window_.projectsTreeController().selectProjectOrFramework(project);
}

void WindowApplicationInterface::rearrangeProjectAndFileTrees() { window_.reloadProjects(); }

LPProject* WindowApplicationInterface::selectedProjectOrFramework() {
    return window_.projectsTreeController().selectedProjectOrFramework();
}

bool WindowApplicationInterface::isTextEditInProgress() {
    return Binding::isEditingText() || lineEditBeingEdited() != nullptr;
}

void WindowApplicationInterface::endTextEditing() {
    Binding::commitAllEditing();
    // A field without a binding ends its edit as when it loses the focus.
    if (QLineEdit* edit = lineEditBeingEdited()) {
        emit edit->editingFinished();
        edit->setModified(false);
    }
}

}  // namespace pelorin
