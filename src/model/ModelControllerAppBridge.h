#pragma once
// What the model controller needs of the application around it: the
// activity area, the log, alerts, the compiler's folder watcher and the
// project trees. The application implements this interface and hands the
// controller a weak reference; a controller without one (an isolated
// controller, or after the application has gone) does nothing, or writes a
// log line instead of asking. HeadlessAppBridge is the implementation for
// runs without a window.
#include <string>
#include <vector>

namespace pelorin {

class LPFilesystemItem;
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

// A modal question. runModalAlert answers kAlertFirstButtonReturn for the
// first button, one more for each following one.
struct ModelAlert {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;
    // Bring the application to the front before asking.
    bool activateApplication = false;
};
inline constexpr int kAlertFirstButtonReturn = 1000;
inline constexpr int kAlertSecondButtonReturn = 1001;

// The help pages the controller's alerts can open.
enum class ModelHelpTopic { hooks, indexing };

class ModelControllerAppBridge {
public:
    virtual ~ModelControllerAppBridge() = default;

    // Activity area: make the item the active one; take it away at once, or
    // after showing it finished for about a second.
    virtual void pushSpinnerItem(ModelSpinnerItem& item) = 0;
    virtual void popSpinnerItem(ModelSpinnerItem& item, bool removeImmediately) = 0;

    // Adds the message to the log, brings the log forward and beeps.
    virtual void showAppMessage(const ModelAppMessage& message) = 0;

    // Alerts and errors.
    virtual int runModalAlert(const ModelAlert& alert) = 0;
    virtual void presentError(const std::string& description) = 0;
    virtual void openHelpPage(ModelHelpTopic topic) = 0;
    virtual void terminateApplication() = 0;

    // The window shown while the store migrates.
    virtual void beginDataMigrationProgress() = 0;
    virtual void endDataMigrationProgress() = 0;

    // The compiler and its folder watcher.
    virtual void skipNextChange(const std::string& path) = 0;
    // The same for a configuration file just written with content of the
    // given SHA-256 digest, so that the file need not be read back.
    virtual void skipNextChange(const std::string& path, const std::string& /*contentDigest*/) { skipNextChange(path); }
    virtual void watchFolder(const std::string& path) = 0;
    virtual void stopWatchingFolders(const std::vector<std::string>& paths) = 0;
    // A refresh of the folder begins: its changes are kept until the
    // refresh watches it again. Without a compiler it stops being watched.
    virtual void holdChangesDuringRefresh(const std::string& path) { stopWatchingFolders({path}); }
    // The refreshes ended: folders they did not watch again stop being
    // watched.
    virtual void endRefreshHolds() {}
    virtual void autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>& items) = 0;
    virtual LPProject* projectCurrentlyBuilding() = 0;
    virtual void invalidateCachedWebpPreset(const std::string& uuid) = 0;

    // The project and file trees, and the application-wide selection.
    virtual void selectProjectOrFramework(LPProject* project) = 0;
    virtual void rearrangeProjectAndFileTrees() = 0;
    virtual LPProject* selectedProjectOrFramework() = 0;

    // A text field being edited in the main window, and ending that edit
    // (which stores the typed value into the model). Without a window both
    // do nothing.
    virtual bool isTextEditInProgress() = 0;
    virtual void endTextEditing() = 0;
};

}  // namespace pelorin
