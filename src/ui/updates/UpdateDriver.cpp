#include "ui/updates/UpdateDriver.h"

#include <iostream>
#include <utility>

#include "platform/MainLoop.h"

namespace pelorin {

const char* caseName(UpdateStatusWindowMode mode) {
    switch (mode) {
        case UpdateStatusWindowMode::checkingForUpdate: return "checkingForUpdate";
        case UpdateStatusWindowMode::downloadingUpdate: return "downloadingUpdate";
        case UpdateStatusWindowMode::extractingUpdate: return "extractingUpdate";
        case UpdateStatusWindowMode::readyToInstall: return "readyToInstall";
        case UpdateStatusWindowMode::installing: return "installing";
        case UpdateStatusWindowMode::error: return "error";
        case UpdateStatusWindowMode::noUpdateAvailable: return "noUpdateAvailable";
    }
    return "unknown";
}

UpdateScreens::~UpdateScreens() = default;

UpdateDriver::UpdateDriver(UpdateScreens& screens) : screens_(screens) {}

UpdateDriver::~UpdateDriver() { *alive_ = false; }

void UpdateDriver::later(std::function<void()> work) {
    MainLoop::post([alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (auto a = alive.lock(); a && *a) work();
    });
}

void UpdateDriver::answer(Reply& slot, int value) {
    if (!slot) return;
    Reply reply = std::exchange(slot, nullptr);
    reply(value);
}

void UpdateDriver::acknowledge(Acknowledgement& slot) {
    if (!slot) return;
    Acknowledgement reply = std::exchange(slot, nullptr);
    reply();
}

double UpdateDriver::downloadProgress() const {
    if (downloadContentLength_ == 0 || downloadedLength_ == 0) return 0;
    return static_cast<double>(downloadedLength_) / static_cast<double>(downloadContentLength_) * 100.0;
}

void UpdateDriver::showCanCheckForUpdates(bool can) {
    later([this, can] { screens_.setCanCheckForUpdates(can); });
}

void UpdateDriver::showUpdatePermissionRequest(std::function<void(Permission)> reply) {
    screens_.askAutomaticChecks([reply = std::move(reply)](bool automatic) {
        if (reply) reply(Permission{automatic, false});
    });
}

void UpdateDriver::showUserInitiatedUpdateCheck(Reply reply) {
    later([this, reply = std::move(reply)]() mutable {
        userInitiatedUpdateCheckReply_ = std::move(reply);
        screens_.showStatus(UpdateStatusWindowMode::checkingForUpdate);
    });
}

void UpdateDriver::dismissUserInitiatedUpdateCheck() {
    later([this] {
        if (!userInitiatedUpdateCheckReply_) return;
        screens_.closeStatus();
        screens_.closeUpdate();
        answer(userInitiatedUpdateCheckReply_, 0);
    });
}

void UpdateDriver::showUpdateFound(const UpdateItem& item, bool, Reply reply) {
    later([this, item, reply = std::move(reply)]() mutable {
        foundUpdateReply_ = std::move(reply);
        screens_.showUpdate(item);
    });
}

void UpdateDriver::showDownloadedUpdateFound(const UpdateItem& item, bool, Reply reply) {
    later([this, item, reply = std::move(reply)]() mutable {
        foundDownloadedUpdateReply_ = std::move(reply);
        screens_.showUpdate(item);
    });
}

void UpdateDriver::showResumableUpdateFound(const UpdateItem& item, bool, Reply reply) {
    later([this, item, reply = std::move(reply)]() mutable {
        foundResumableUpdateReply_ = std::move(reply);
        screens_.showUpdate(item);
    });
}

void UpdateDriver::showInformationalUpdateFound(const UpdateItem& item, bool, Reply reply) {
    later([this, item, reply = std::move(reply)]() mutable {
        foundInformationalUpdateReply_ = std::move(reply);
        screens_.showUpdate(item);
    });
}

void UpdateDriver::showUpdateNotFound(Acknowledgement acknowledgement) {
    later([this, acknowledgement = std::move(acknowledgement)]() mutable {
        updateNotFoundReply_ = std::move(acknowledgement);
        screens_.showStatus(UpdateStatusWindowMode::noUpdateAvailable);
    });
}

void UpdateDriver::showUpdaterError(const UpdateError& error, Acknowledgement acknowledgement) {
    later([this, error, acknowledgement = std::move(acknowledgement)]() mutable {
        updaterError_ = error;
        errorReply_ = std::move(acknowledgement);
        screens_.showStatus(UpdateStatusWindowMode::error);
    });
}

void UpdateDriver::showDownloadInitiated(Reply reply) {
    later([this, reply = std::move(reply)]() mutable {
        downloadedLength_ = 0;
        downloadContentLength_ = 0;
        downloadStatusReply_ = std::move(reply);
        screens_.showStatus(UpdateStatusWindowMode::downloadingUpdate);
    });
}

void UpdateDriver::showDownloadDidReceiveExpectedContentLength(std::uint64_t length) {
    later([this, length] {
        downloadContentLength_ = length;
        screens_.showStatus(UpdateStatusWindowMode::downloadingUpdate);
    });
}

void UpdateDriver::showDownloadDidReceiveData(std::uint64_t length) {
    later([this, length] {
        downloadedLength_ += length;  // unsigned: wraps
        screens_.showStatus(UpdateStatusWindowMode::downloadingUpdate);
    });
}

void UpdateDriver::showDownloadDidStartExtractingUpdate() {
    later([this] {
        extractionProgress_ = 0;
        screens_.showStatus(UpdateStatusWindowMode::extractingUpdate);
    });
}

void UpdateDriver::showExtractionReceivedProgress(double progress) {
    later([this, progress] {
        extractionProgress_ = progress * 100.0;
        screens_.showStatus(UpdateStatusWindowMode::extractingUpdate);
    });
}

void UpdateDriver::showReadyToInstallAndRelaunch(Reply reply) {
    later([this, reply = std::move(reply)]() mutable {
        installationReadyReply_ = std::move(reply);
        screens_.showStatus(UpdateStatusWindowMode::readyToInstall);
    });
}

void UpdateDriver::showInstallingUpdate() {
    later([this] { screens_.showStatus(UpdateStatusWindowMode::installing); });
}

void UpdateDriver::showSendingTerminationSignal() {}

void UpdateDriver::showUpdateInstalledAndRelaunched(const Acknowledgement& acknowledgement) {
    if (acknowledgement) acknowledgement();
}

void UpdateDriver::dismissUpdateInstallation() {
    later([this] {
        answer(userInitiatedUpdateCheckReply_, 0);
        answer(downloadStatusReply_, 0);
        answer(installationReadyReply_, 2);
        acknowledge(updateNotFoundReply_);
        acknowledge(errorReply_);
        answer(foundUpdateReply_, 1);
        answer(foundDownloadedUpdateReply_, 1);
        answer(foundResumableUpdateReply_, 2);
        answer(foundInformationalUpdateReply_, 0);
        updaterError_.reset();
        downloadContentLength_ = 0;
        downloadedLength_ = 0;
        extractionProgress_ = 0;
    });
}

void UpdateDriver::didCloseUpdateInfoWindow(UpdateWindowCloseAction action) {
    const bool install = action == UpdateWindowCloseAction::install;
    if (foundUpdateReply_)
        answer(foundUpdateReply_, install ? 0 : 1);
    else if (foundDownloadedUpdateReply_)
        answer(foundDownloadedUpdateReply_, install ? 0 : 1);
    else if (foundResumableUpdateReply_)
        answer(foundResumableUpdateReply_, install ? 1 : 2);
    else if (foundInformationalUpdateReply_)
        answer(foundInformationalUpdateReply_, 0);
}

void UpdateDriver::didClickStatusWindowButton(UpdateStatusWindowButton button, UpdateStatusWindowMode mode) {
    switch (mode) {
        case UpdateStatusWindowMode::checkingForUpdate: answer(userInitiatedUpdateCheckReply_, 1); break;
        case UpdateStatusWindowMode::downloadingUpdate: answer(downloadStatusReply_, 1); break;
        case UpdateStatusWindowMode::extractingUpdate:
        case UpdateStatusWindowMode::installing:
            std::cout << "UpdateStatusWindowController set a button press event for an invalid mode: "
                      << caseName(mode) << std::endl;
            break;
        case UpdateStatusWindowMode::readyToInstall:
            answer(installationReadyReply_, button == UpdateStatusWindowButton::primary ? 1 : 2);
            break;
        case UpdateStatusWindowMode::error:
            acknowledge(errorReply_);
            if (button == UpdateStatusWindowButton::secondary) screens_.openWebsite();
            break;
        case UpdateStatusWindowMode::noUpdateAvailable: acknowledge(updateNotFoundReply_); break;
    }
}

}  // namespace pelorin
