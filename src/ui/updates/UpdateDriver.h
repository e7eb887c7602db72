#pragma once
// The screens of an update. The update checker (UpdateChecker) calls the
// driver at each step; most steps hand over a reply that waits for the
// user's answer. The driver keeps each pending reply in its own slot,
// keeps the figures of a download, shows the update window when an update
// is found and the status window for every other step, and turns button
// presses and window closes into the numbers the checker expects:
//
//   slot                      occasion                         answer
//   userInitiatedCheck        Cancel while checking            1
//                             the checker dismisses the check  0
//   downloadStatus            Cancel while downloading         1
//   foundUpdate               update window closed: install    0
//                                               remind later   1
//   error, updateNotFound     any button                       acknowledged
//
// The verified archive is saved for the user, never installed over the
// running program, so nothing waits on the ready and installing screens.
// Storing a reply replaces the one there without calling it; answering calls it
// once and empties the slot; answering an empty slot does nothing. Work of
// the callbacks is put on the main loop, so windows change after the
// callback returns, in the order the callbacks came. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/UpdateFeed.h"

namespace pelorin {

enum class UpdateStatusWindowMode {
    checkingForUpdate = 0,
    downloadingUpdate = 1,
    extractingUpdate = 2,
    readyToInstall = 3,
    installing = 4,
    error = 5,
    noUpdateAvailable = 6,
};
const char* caseName(UpdateStatusWindowMode mode);

enum class UpdateStatusWindowButton { primary = 0, secondary = 1 };
enum class UpdateWindowCloseAction { install = 0, remindLater = 1 };

// What went wrong, with what caused it when known.
struct UpdateError {
    std::string description;
    std::string underlyingDescription;
};

// What the driver shows and does outside itself: the two windows of the
// update controller, its check flag, and the maker's website.
class UpdateScreens {
public:
    virtual ~UpdateScreens() = default;
    virtual void setCanCheckForUpdates(bool can) = 0;
    virtual void showStatus(UpdateStatusWindowMode mode) = 0;
    virtual void closeStatus() = 0;
    virtual void showUpdate(const UpdateItem& item) = 0;
    virtual void closeUpdate() = 0;
    virtual void openWebsite() = 0;
    // Whether checks may run on their own; asked once, never sending
    // anything about this machine.
    virtual void askAutomaticChecks(std::function<void(bool automatic)> answer) = 0;
};

class UpdateDriver {
public:
    using Reply = std::function<void(int)>;
    using Acknowledgement = std::function<void()>;
    // What the user allowed: checks on their own; no profile is ever sent.
    struct Permission {
        bool automaticChecks = false;
        bool sendsSystemProfile = false;
    };

    explicit UpdateDriver(UpdateScreens& screens);
    ~UpdateDriver();
    UpdateDriver(const UpdateDriver&) = delete;
    UpdateDriver& operator=(const UpdateDriver&) = delete;

    // The checker's calls.
    void showCanCheckForUpdates(bool can);
    void showUpdatePermissionRequest(std::function<void(Permission)> reply);
    void showUserInitiatedUpdateCheck(Reply reply);
    void dismissUserInitiatedUpdateCheck();
    void showUpdateFound(const UpdateItem& item, bool userInitiated, Reply reply);
    void showUpdateNotFound(Acknowledgement acknowledgement);
    void showUpdaterError(const UpdateError& error, Acknowledgement acknowledgement);
    void showDownloadInitiated(Reply reply);
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length);
    void showDownloadDidReceiveData(std::uint64_t length);
    void showDownloadDidStartExtractingUpdate();
    void showExtractionReceivedProgress(double progress);
    // The downloaded archive was kept: the status window goes.
    void closeDownloadStatus();

    // The windows' calls.
    void didCloseUpdateInfoWindow(UpdateWindowCloseAction action);
    void didClickStatusWindowButton(UpdateStatusWindowButton button, UpdateStatusWindowMode mode);

    std::uint64_t downloadContentLength() const { return downloadContentLength_; }
    std::uint64_t downloadedLength() const { return downloadedLength_; }
    double extractionProgress() const { return extractionProgress_; }
    const std::optional<UpdateError>& updaterError() const { return updaterError_; }

private:
    void later(std::function<void()> work);
    static void answer(Reply& slot, int value);
    static void acknowledge(Acknowledgement& slot);

    UpdateScreens& screens_;
    std::uint64_t downloadContentLength_ = 0;
    std::uint64_t downloadedLength_ = 0;
    double extractionProgress_ = 0;
    std::optional<UpdateError> updaterError_;
    Reply userInitiatedUpdateCheckReply_;
    Reply downloadStatusReply_;
    Acknowledgement errorReply_;
    Acknowledgement updateNotFoundReply_;
    Reply foundUpdateReply_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
