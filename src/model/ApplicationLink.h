#pragma once
// The model controller's way to the application: the bridge (none for an
// isolated controller, whose alerts and errors go to the log), the spinner,
// messages and alerts, the file watcher, and what the application knows
// about selection, builds and text editing.
//
// Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ModelControllerAppBridge.h"

namespace pelorin {

class ModelController;
class LPProject;
class ManagedObject;

// An error the controller reports to the user (or, isolated, to the log).
struct ModelControllerError {
    std::string domain;
    long code = 0;
    std::string description;
    std::string failureReason;
};

class ApplicationLink {
public:
    ApplicationLink(ModelController& controller, std::weak_ptr<ModelControllerAppBridge> bridge)
        : c_(controller), bridge_(std::move(bridge)) {}

    void setBridge(std::weak_ptr<ModelControllerAppBridge> bridge) { bridge_ = std::move(bridge); }
    std::shared_ptr<ModelControllerAppBridge> bridge() const { return bridge_.lock(); }

    // Presents the error (isolated: logs it).
    void report(const ModelControllerError& error);

    const ModelSpinnerItem& spinnerItem() const { return spinner_; }
    void showSpinnerMessage(const std::string& message) { showSpinner(message, false); }
    void showCancellableSpinnerMessage(const std::string& message) { showSpinner(message, true); }
    void finishSpinner(const std::string& message);
    void dismissSpinnerImmediately();
    void showAppMessage(const ModelAppMessage& message);
    void presentIndexingAlert(const std::string& message, const std::optional<std::string>& details,
                              bool offeringHelp);

    void tellWatcherToSkipNextChange(const std::string& path);
    void startWatchingFolder(const std::optional<std::string>& path);
    void stopWatchingFolder(const std::optional<std::string>& path);
    // Hands the filesystem items among `objects` to the application's builds.
    void autoBuildItemsFound(const std::vector<ManagedObject*>& objects);
    void buildImportersOf(const std::vector<LPFilesystemItem*>& items);
    LPProject* projectCurrentlyBuilding();
    void selectProjectOrFramework(LPProject* project);
    void rearrangeProjectAndFileTrees();
    // Ends a text edit in progress; the selected project's configuration
    // file is written again when one was in progress.
    void captureAnyTextEditInProgress();
    // Drops the application's copy of a preset the user made.
    void invalidateCachedWebpPreset(const std::string& uuid);

private:
    void showSpinner(const std::string& message, bool cancellable);

    ModelController& c_;
    std::weak_ptr<ModelControllerAppBridge> bridge_;
    ModelSpinnerItem spinner_;
};

}  // namespace pelorin
