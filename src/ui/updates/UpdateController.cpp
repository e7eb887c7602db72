/*
 * Connects the update checker to the user: it gathers the settings, builds the checker and shows
 * its progress in two windows and a few alerts. Control goes in a circle, since the checker
 * reports to the driver, the driver calls back into this class to show a screen, and a button
 * press returns through the driver to the waiting reply. Without a key no checker is made and no
 * timer is armed. Callbacks that can outlive the object hold a weak reference to a shared flag,
 * which the destructor turns off.
 */
#include "ui/updates/UpdateController.h"

#include <QString>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "platform/AlertService.h"
#include "platform/DesktopServices.h"
#include "platform/MainLoop.h"
#include "platform/PathContainment.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "shared/Version.h"
#include "ui/updates/UpdateStatusWindow.h"
#include "ui/updates/UpdateWindow.h"

namespace pelorin {

namespace {

// An unset variable and one set to nothing both come back as an empty string, so callers give them
// the same default. The text is copied at once because a later change to the environment may
// invalidate the pointer.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Strips the end first, then counts past the blanks in front: " ab\n" loses the newline, start
// becomes 1 and "ab" is left. Text of blanks alone is emptied by the first loop.
std::string trimmed(std::string text) {
    const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!text.empty() && space(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && space(text[start])) ++start;
    return text.substr(start);
}

}  // namespace

bool UpdateController::isPackageManaged(const std::filesystem::path& executable,
                                        const std::filesystem::path& packageDatabase) {
    // The package lists are compared as plain text, so "." and ".." parts have to go first:
    // "/usr/bin/../bin/pelorin" becomes "/usr/bin/pelorin". Symbolic links are not resolved by
    // this.
    const std::string path = executable.lexically_normal().string();
    // dpkg keeps the files of the package "pelorin" in pelorin.list (or
    // pelorin:<architecture>.list for a package of another architecture).
    std::error_code error;
    // The error_code forms keep a missing or unreadable database from throwing. The loop then
    // ends, and the location alone decides.
    for (std::filesystem::directory_iterator entry(packageDatabase, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // "pelorin:arm64.list" passes both tests, while "pelorin-data.list" fails here and
        // "pelorin:arm64.md5sums" fails on the next line.
        if (name != "pelorin.list" && name.rfind("pelorin:", 0) != 0) continue;
        // The length test has to come first, since size() - 5 would wrap around for a shorter
        // name.
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".list") != 0) continue;
        std::ifstream list(entry->path());
        for (std::string line; std::getline(list, line);)
            if (line == path) return true;
    }
    // With no list naming the program, "/usr/bin/pelorin" still counts as packaged and
    // "/usr/local/bin/pelorin" does not.
    return liesBelow(path, "/usr") && !liesIn(path, "/usr/local");
}

std::optional<UpdateController::Options> UpdateController::optionsFromEnvironment() {
    Options options;
    options.feedAddress = environment(feedAddressVariable);
    // Just the exact word "off" turns updates off; an empty address means the default feed.
    if (options.feedAddress == "off") return std::nullopt;
    if (options.feedAddress.empty()) options.feedAddress = defaultFeedAddress;
    options.trustedCertificate = environment(trustedCertificateVariable);
    options.publicKey = trimmed(environment(publicKeyVariable));
    // The environment wins over the installed file. A file that cannot be opened reads as empty
    // text, so the key stays empty and the constructor makes no checker.
    if (options.publicKey.empty()) {
        std::ifstream file(resourcesDirectory() / publicKeyFileName);
        options.publicKey = trimmed(std::string(std::istreambuf_iterator<char>(file), {}));
    }
    const std::string firstCheck = environment(firstCheckDelayVariable);
    std::int64_t milliseconds = 0;
    // The number must fill the whole text: "500" sets 500 ms and "0" is allowed, but "5s" stops at
    // the "s", so end falls short and the default delay stays. Negative and overflowing values are
    // refused too.
    if (const auto [end, error] = std::from_chars(firstCheck.data(), firstCheck.data() + firstCheck.size(), milliseconds);
        !firstCheck.empty() && error == std::errc() && end == firstCheck.data() + firstCheck.size() && milliseconds >= 0)
        options.firstAutomaticCheck = std::chrono::milliseconds(milliseconds);
    options.runningBuild = kPelorinBuild;
    options.runningVersion = kPelorinVersion;
    std::error_code error;
    options.updatesFolder = applicationSupportDirectoryPath() / "Updates";
    // The link names the running program's own file. Passing error makes a failed read give an
    // empty path instead of an exception.
    options.packageManaged = isPackageManaged(std::filesystem::read_symlink("/proc/self/exe", error));
    return options;
}

UpdateController::UpdateController(UserDefaults& defaults, Options options)
    : defaults_(defaults), options_(std::move(options)), driver_(*this) {
    // Returning here leaves checker_ null and canCheckForUpdates_ false, which the other methods
    // rely on to do nothing.
    if (options_.publicKey.empty()) {
        std::cout << "Updates are not checked: no key to verify them is installed." << std::endl;
        return;
    }
    UpdateChecker::Options checking;
    checking.feedAddress = options_.feedAddress;
    checking.trustedCertificate = options_.trustedCertificate;
    checking.publicKey = options_.publicKey;
    checking.runningBuild = options_.runningBuild;
    checking.updatesFolder = options_.updatesFolder;
    checking.packageManaged = options_.packageManaged;
    checking.installed = [this](const UpdateItem& item, const std::filesystem::path& archive) {
        installed(item, archive);
    };
    checker_ = std::make_unique<UpdateChecker>(driver_, checking);
    canCheckForUpdates_ = true;
    // A failed start keeps checker_ and the enabled command but arms no automatic checks.
    if (!checker_->start()) {
        // Told once, a little after launch; checks asked for later are
        // still passed on (and refused) while the command is enabled.
        MainLoop::after(std::chrono::seconds(startFailureAlertDelaySeconds), [alive = std::weak_ptr<bool>(alive_)] {
            // This timer is not kept in timers_, so the destructor cannot cancel it; the flag is
            // what drops the alert once the controller is gone.
            if (auto a = alive.lock(); !a || !*a) return;
            AlertRequest request;
            request.messageText = "Unable to Check For Updates";
            request.informativeText =
                "Pelorin's update checker failed to start correctly. You may be stranded on an old version of the "
                "app. Visit the website to verify that you have the latest version.";
            request.buttons = {"Open Website", "Cancel"};
            request.headlessAnswer = kAlertSecondButtonReturn;
            AlertService::post(request, [](const AlertAnswer& answer) {
                if (answer.button == kAlertFirstButtonReturn) DesktopServices::shared().openURL(websiteAddress);
            });
        });
        return;
    }
    armAutomaticChecks();
}

// The flag goes down before the timers are cancelled, so a callback that still manages to lock it
// reads false and stops.
UpdateController::~UpdateController() {
    *alive_ = false;
    for (std::uint64_t timer : timers_) MainLoop::cancel(timer);
}

// The request goes through the driver and comes back to askAutomaticChecks. A stored choice is
// answered at once, otherwise the timers wait for the user, and the first delay counts from that
// answer.
void UpdateController::armAutomaticChecks() {
    driver_.showUpdatePermissionRequest([this](UpdateDriver::Permission permission) {
        if (!permission.automaticChecks) return;
        const auto check = [this, alive = std::weak_ptr<bool>(alive_)] {
            if (auto a = alive.lock(); a && *a && checker_) checker_->checkInBackground();
        };
        timers_.push_back(MainLoop::after(options_.firstAutomaticCheck, check));
        timers_.push_back(MainLoop::every(std::chrono::hours(24), check));
    });
}

void UpdateController::askAutomaticChecks(std::function<void(bool)> answer) {
    const Value stored = defaults_.objectForKey(automaticChecksKey);
    // A missing value, or one of another type, counts as not yet asked.
    if (stored.isBool()) {
        answer(defaults_.boolForKey(automaticChecksKey));
        return;
    }
    AlertRequest request;
    request.messageText = "Check for updates automatically?";
    request.informativeText =
        "Pelorin can look for a new version once a day. Nothing about this computer is sent. You can check at any "
        "time from the Pelorin menu.";
    request.buttons = {"Check Automatically", "Don't Check"};
    request.style = AlertStyle::informational;
    // Should this answer reach the callback below, it is stored as false like a click on the
    // second button, and the question is not put again.
    request.headlessAnswer = kAlertSecondButtonReturn;
    AlertService::post(request, [this, alive = std::weak_ptr<bool>(alive_), answer = std::move(answer)](
                                    const AlertAnswer& reply) {
        // Has to come before defaults_ and answer are used, as both may belong to a controller
        // that no longer exists.
        if (auto a = alive.lock(); !a || !*a) return;
        const bool automatic = reply.button == kAlertFirstButtonReturn;
        defaults_.set(automaticChecksKey, Value(automatic));
        answer(automatic);
    });
}

void UpdateController::checkForUpdates() {
    if (canCheckForUpdates_ && checker_) checker_->checkForUpdates();
}

// Built on first use. The window's close action goes to the driver, which turns it into the reply
// the checker waits for.
UpdateWindow& UpdateController::updateInfoWindow() {
    if (!updateWindow_)
        updateWindow_ = std::make_unique<UpdateWindow>(
            options_.runningVersion, QString::number(options_.runningBuild),
            [this](UpdateWindowCloseAction action) { driver_.didCloseUpdateInfoWindow(action); });
    return *updateWindow_;
}

UpdateStatusWindow& UpdateController::updateStatusWindow() {
    if (!statusWindow_)
        statusWindow_ = std::make_unique<UpdateStatusWindow>(
            [this](UpdateStatusWindowButton button, UpdateStatusWindowMode mode) {
                driver_.didClickStatusWindowButton(button, mode);
            });
    return *statusWindow_;
}

// Keeps the rule that the command is enabled only while a checker exists, whatever the driver asks
// for.
void UpdateController::setCanCheckForUpdates(bool can) { canCheckForUpdates_ = can && checker_ != nullptr; }

// Takes a fresh copy of the driver's figures on each call, so the driver must update its fields
// before it calls this.
void UpdateController::showStatus(UpdateStatusWindowMode mode) {
    UpdateStatusWindow::Facts facts;
    facts.downloadContentLength = driver_.downloadContentLength();
    facts.downloadedLength = driver_.downloadedLength();
    facts.extractionProgress = driver_.extractionProgress();
    facts.error = driver_.updaterError();
    facts.shortVersion = options_.runningVersion;
    facts.build = QString::number(options_.runningBuild);
    updateStatusWindow().showOrUpdateWindow(mode, facts);
}

// Looks at the member rather than calling updateStatusWindow(), which would build a window just to
// hide it.
void UpdateController::closeStatus() {
    if (statusWindow_ && statusWindow_->isVisible()) statusWindow_->hide();
}

void UpdateController::showUpdate(const UpdateItem& item) {
    // The offer takes the place of the steps that led to it.
    closeStatus();
    updateInfoWindow().showWindow(item);
}

void UpdateController::closeUpdate() {
    if (updateWindow_ && updateWindow_->isVisible()) updateWindow_->close();
}

void UpdateController::openWebsite() { DesktopServices::shared().openURL(websiteAddress); }

// An empty archive path means there is nothing to unpack, so the user is sent to the package
// manager and the method ends there.
void UpdateController::installed(const UpdateItem& item, const std::filesystem::path& archive) {
    const std::string version = item.displayVersion.empty() ? item.versionString() : item.displayVersion;
    AlertRequest request;
    request.style = AlertStyle::informational;
    if (archive.empty()) {
        request.messageText = "Pelorin " + version + " is available";
        request.informativeText =
            "This copy of Pelorin was installed by your system's package manager. Update it there; Pelorin does "
            "not replace files the package manager installed.";
        AlertService::post(request);
        return;
    }
    request.messageText = "Pelorin " + version + " has been downloaded and verified";
    request.informativeText = "The archive is in " + archive.parent_path().string() +
                              ". Quit Pelorin and unpack it in place of this copy to finish the update.";
    request.buttons = {"Show in Folder", "OK"};
    request.headlessAnswer = kAlertSecondButtonReturn;
    // The archive path is captured by value because the parameter is a reference and may be gone
    // when the alert is answered.
    AlertService::post(request, [archive](const AlertAnswer& answer) {
        if (answer.button == kAlertFirstButtonReturn) DesktopServices::shared().revealFiles({archive.string()});
    });
}

}  // namespace pelorin
