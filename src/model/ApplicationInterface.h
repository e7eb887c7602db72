#pragma once
// What the application's interface does for the core: the activity area,
// bringing the log forward, presenting errors, help pages, quitting, the
// window shown while the store migrates, the project selection and the text
// edit in progress. A run without a window has none of it (HeadlessAppBridge
// answers for it); the window supplies its own and hands it to
// AppController::setApplicationInterface. Alerts are not asked here: they
// go through AlertService, whose presenter the window installs.
//
// Main thread only: every call comes from the main thread.
#include <string>

#include "platform/AlertService.h"

namespace pelorin {

class LPProject;

// The activity-area entry of the model controller's batches.
struct ModelSpinnerItem {
    std::string message;
    bool canCancel = false;
    bool isFinished = false;
};

// An application message for the log: a title, the message, the project,
// and how grave it is (a notice carries no result).
struct ModelAppMessage {
    enum class Severity { notice, warning, error };
    std::string title;
    std::string message;
    std::string projectName;
    Severity severity = Severity::notice;
};

// A modal question of the model controller (AlertService answers it).
using ModelAlert = AlertRequest;

// The help pages the controller's alerts can open.
enum class ModelHelpTopic { hooks, indexing };

class ApplicationInterface {
public:
    virtual ~ApplicationInterface() = default;

    // Activity area: make the item the active one; take it away at once, or
    // after showing it finished for about a second.
    virtual void pushSpinnerItem(ModelSpinnerItem& item) = 0;
    virtual void popSpinnerItem(ModelSpinnerItem& item, bool removeImmediately) = 0;

    // An application message was added to the log: bring the log forward
    // and beep.
    virtual void showAppMessage(const ModelAppMessage& message) = 0;

    virtual void presentError(const std::string& description) = 0;
    virtual void openHelpPage(ModelHelpTopic topic) = 0;
    virtual void terminateApplication() = 0;

    // The window shown while the store migrates.
    virtual void beginDataMigrationProgress() = 0;
    virtual void endDataMigrationProgress() = 0;

    // The project and file trees, and the application-wide selection: the
    // core asks for a project (or framework) to be selected, and reads what
    // is selected (null when nothing is).
    virtual void selectProjectOrFramework(LPProject* project) = 0;
    virtual void rearrangeProjectAndFileTrees() = 0;
    virtual LPProject* selectedProjectOrFramework() = 0;

    // A text field being edited in the main window, and ending that edit
    // (which stores the typed value into the model).
    virtual bool isTextEditInProgress() = 0;
    virtual void endTextEditing() = 0;
};

}  // namespace pelorin
