/*
 * Relays between the update checker and the screens. Calls that report progress are posted to the
 * main loop, where they store their figures and any reply, then ask the screens to show the new
 * state. A button press or closed window comes back later and answers the stored reply, at most
 * once. Fields are set before the screen call because the screens read them back from here.
 */
#include "ui/updates/UpdateDriver.h"

#include <iostream>
#include <utility>

#include "platform/MainLoop.h"

namespace pelorin {

// The switch has no default, so a compiler can warn when a new mode is left out; a value outside
// the enum falls through to "unknown".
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

UpdateDriver::UpdateDriver(UpdateScreens& screens) : screens_(screens) {}

UpdateDriver::~UpdateDriver() { *alive_ = false; }

// The flag is tested when the work runs, not when it is posted, so work that captured this is
// dropped after the driver is destroyed.
void UpdateDriver::later(std::function<void()> work) {
    MainLoop::post([alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (auto a = alive.lock(); a && *a) work();
    });
}

// The slot is emptied before the call. A reply that leads back here finds nothing to answer twice,
// and one that stores a new reply does not have it wiped afterwards.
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

void UpdateDriver::showCanCheckForUpdates(bool can) {
    later([this, can] { screens_.setCanCheckForUpdates(can); });
}

// Not posted like the others: with a stored choice the reply runs before this returns.
void UpdateDriver::showUpdatePermissionRequest(std::function<void(Permission)> reply) {
    screens_.askAutomaticChecks([reply = std::move(reply)](bool automatic) {
        if (reply) reply(Permission{automatic, false});
    });
}

void UpdateDriver::showUserInitiatedUpdateCheck(Reply reply) {
    // The lambda is mutable so that the captured reply can be moved out into the slot.
    later([this, reply = std::move(reply)]() mutable {
        userInitiatedUpdateCheckReply_ = std::move(reply);
        screens_.showStatus(UpdateStatusWindowMode::checkingForUpdate);
    });
}

void UpdateDriver::dismissUserInitiatedUpdateCheck() {
    later([this] {
        // Tested inside the posted work, so a click that has already answered 1 leaves the slot
        // empty and the windows are not touched.
        if (!userInitiatedUpdateCheckReply_) return;
        screens_.closeStatus();
        screens_.closeUpdate();
        answer(userInitiatedUpdateCheckReply_, 0);
    });
}

void UpdateDriver::showUpdateFound(const UpdateItem& item, bool, Reply reply) {
    // The item is captured by copy, since the caller's reference may have ended by the time this
    // runs.
    later([this, item, reply = std::move(reply)]() mutable {
        foundUpdateReply_ = std::move(reply);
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
        // Both counts restart, or a second download would add to the total of the first.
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
        // The length is that of one piece, not a running total: 4096 and then 1024 give 5120.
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
        // Turns a fraction into a percentage, so 0.25 is kept as 25.
        extractionProgress_ = progress * 100.0;
        screens_.showStatus(UpdateStatusWindowMode::extractingUpdate);
    });
}

void UpdateDriver::closeDownloadStatus() {
    later([this] {
        // Dropped without being answered, so a late click on the download's button finds an empty
        // slot and does nothing.
        downloadStatusReply_ = nullptr;
        screens_.closeStatus();
    });
}

void UpdateDriver::didCloseUpdateInfoWindow(UpdateWindowCloseAction action) {
    // Install answers 0 and every other way of closing answers 1; with no offer pending, nothing
    // happens.
    answer(foundUpdateReply_, action == UpdateWindowCloseAction::install ? 0 : 1);
}

// The mode picks which reply is answered, and the button matters only for an error.
void UpdateDriver::didClickStatusWindowButton(UpdateStatusWindowButton button, UpdateStatusWindowMode mode) {
    switch (mode) {
        case UpdateStatusWindowMode::checkingForUpdate: answer(userInitiatedUpdateCheckReply_, 1); break;
        case UpdateStatusWindowMode::downloadingUpdate: answer(downloadStatusReply_, 1); break;
        // Nothing waits on these: the verified archive is saved, never
        // installed over the running program.
        case UpdateStatusWindowMode::extractingUpdate:
        case UpdateStatusWindowMode::readyToInstall:
        case UpdateStatusWindowMode::installing:
            std::cout << "UpdateStatusWindowController set a button press event for an invalid mode: "
                      << caseName(mode) << std::endl;
            break;
        case UpdateStatusWindowMode::error:
            // Either button acknowledges the error; the secondary one opens the website as well.
            acknowledge(errorReply_);
            if (button == UpdateStatusWindowButton::secondary) screens_.openWebsite();
            break;
        case UpdateStatusWindowMode::noUpdateAvailable: acknowledge(updateNotFoundReply_); break;
    }
}

}  // namespace pelorin
