/*
 * Turns build and processing results into desktop notifications, beeps and window focus. Each
 * occurrence becomes an event mask, which is tested against three masks read from the preferences
 * and kept up to date by observers: one for notifying, one for beeping, one for focusing. Single
 * files only beep and focus, finished task groups only notify, and a whole build does both.
 * Windows, sound and console output go through optional hooks, and notifications are posted only
 * after authorization has been confirmed.
 */
#include "app/UserNotifier.h"

#include <iostream>
#include <memory>

#include "log/NotificationAuthorization.h"
#include "log/StandardResult.h"
#include "pipeline/BuildTaskGroup.h"
#include "platform/DesktopNotifications.h"
#include "platform/UserDefaults.h"

namespace pelorin {

using E = UserNotificationEvent;

// The group type picks a family of three events and the severity picks one of them. A package
// action that ended with a warning gives packageActionWithWarnings, for example.
UserNotificationEvent::Mask UserNotificationEvent::forFinishedTaskGroup(BuildTaskGroupType type,
                                                                        LPCompilerResultType severity) {
    // Left unset here: every branch of the switch must either assign all three or return.
    Mask success, warnings, failure;
    switch (type) {
        case BuildTaskGroupType::processFiles:
        case BuildTaskGroupType::optimizeImages:
        case BuildTaskGroupType::checkSyntax:
        case BuildTaskGroupType::kitCompileStatement:
            success = processingSuccess, warnings = processingWithWarnings, failure = processingFailure;
            break;
        // These two have no finish event of their own, whatever their severity.
        case BuildTaskGroupType::runBuildStep:
        case BuildTaskGroupType::cleanBuildFolder:
            return undefined;
        default:
            if (isFrameworkInstall(type)) {
                success = frameworkActionSuccess, warnings = frameworkActionWithWarnings,
                failure = frameworkActionFailure;
            } else if (isPackageAction(type)) {
                success = packageActionSuccess, warnings = packageActionWithWarnings,
                failure = packageActionFailure;
            } else {
                return undefined;
            }
    }
    switch (severity) {
        // A group without any result counts as a success.
        case LPCompilerResultType::none:
        case LPCompilerResultType::success:
            return success;
        case LPCompilerResultType::warning:
            return warnings;
        case LPCompilerResultType::error:
            return failure;
    }
    // Reached only by a severity value outside the enumeration.
    return undefined;
}

// Loads each mask once and then watches its key, so a changed preference takes effect without a
// restart.
UserNotifier::UserNotifier(UserDefaults& defaults, Hooks hooks)
    : defaults_(defaults), hooks_(std::move(hooks)) {
    // Ties a preference key to the member it fills. The table is gone once the constructor ends,
    // so the observers capture the name and the member pointer by value, not the row.
    struct Key {
        const char* name;
        E::Mask* mask;
    } keys[] = {{notifyMaskKey, &notifyMask_}, {beepMaskKey, &beepMask_}, {focusMaskKey, &focusMask_}};
    for (const auto& key : keys) {
        readMask(key.name, *key.mask, true);
        observations_.push_back(defaults_.observe(
            key.name, [this, name = key.name, mask = key.mask](const std::string&, const Value&) {
                readMask(name, *mask, false);
            }));
    }
}

// Clears the flag that notification clicks check, so a click that arrives later does not call into
// this object.
UserNotifier::~UserNotifier() { *alive_ = false; }

void UserNotifier::notificationClicked() {
    if (hooks_.bringAppToFront) hooks_.bringAppToFront();
    if (hooks_.bringLogForward) hooks_.bringLogForward();
}

// Only an integer is accepted. At the start any other value selects the default for that key; on a
// later change it leaves the current mask as it is.
void UserNotifier::readMask(const char* key, E::Mask& mask, bool atStart) {
    const Value value = defaults_.objectForKey(key);
    if (value.isInteger()) {
        mask = *value.toInteger();
    } else if (atStart) {
        // Building a string makes this a comparison of text instead of pointer addresses.
        mask = key == std::string(notifyMaskKey) ? E::defaultNotifyMask
               : key == std::string(beepMaskKey) ? E::defaultBeepMask
                                                 : E::defaultFocusMask;
    }
}

// Falls back to standard output when no console hook is set.
void UserNotifier::console(const std::string& line) const {
    if (hooks_.console)
        hooks_.console(line);
    else
        std::cout << line << std::endl;
}

// Returns whether the event passed the notify mask, not whether something appeared: the
// authorization answer comes through a callback and does not alter the result.
bool UserNotifier::notifyUser(E::Mask event, const std::string& title, const std::string& message) {
    if (!E::passes(event, notifyMask_)) return false;
    // A notifications object set on this notifier takes precedence over the shared one. Its
    // address is kept in the callback, so it must still exist when the answer comes.
    DesktopNotifications& notifications = notifications_ ? *notifications_ : DesktopNotifications::shared();
    // The desktop answers whether notifying is possible at all; only then
    // is the notification posted. Nothing is reported either way.
    NotificationAuthorization::requestAuthorizationIfPossible(
        notifications, [this, alive = std::weak_ptr<bool>(alive_), notifications = &notifications, title,
                        message](NotificationAuthorizationState state) {
            if (state != NotificationAuthorizationState::authorized) return;
            // A click on it comes while this notifier may be gone.
            notifications->post(title, message, [this, alive] {
                // Both conditions are needed: the lock fails once the flag itself is gone, and the
                // flag is false once the destructor has run.
                if (auto a = alive.lock(); a && *a) notificationClicked();
            });
        });
    return true;
}

// Focus and beep are tested against separate masks, so an event may trigger either, both or
// neither.
void UserNotifier::beepAndFocusApp(E::Mask event) {
    if (E::passes(event, focusMask_)) {
        if (hooks_.bringLogForward) hooks_.bringLogForward();
        if (hooks_.bringAppToFront) hooks_.bringAppToFront();
    }
    if (E::passes(event, beepMask_) && hooks_.beep) hooks_.beep();
}

void UserNotifier::fileProcessed(const BuildTaskGroup& group, const StandardResult& result) {
    // A syntax check reports its outcome in a field of its own, so the general result type is not
    // used for it.
    const LPCompilerResultType severity = group.groupType() == BuildTaskGroupType::checkSyntax
                                              ? result.syntaxCheckerResultType()
                                              : result.resultType();
    switch (severity) {
        case LPCompilerResultType::none:
        case LPCompilerResultType::success:
            beepAndFocusApp(E::processingSuccess);
            return;
        case LPCompilerResultType::warning:
            // Warnings and errors bring the log forward whatever the focus mask says; the mask
            // still decides whether the application comes to the front.
            if (hooks_.bringLogForward) hooks_.bringLogForward();
            beepAndFocusApp(E::processingWithWarnings);
            return;
        case LPCompilerResultType::error:
            if (hooks_.bringLogForward) hooks_.bringLogForward();
            beepAndFocusApp(E::processingFailure);
            return;
    }
    // The cases above all return, so only a value outside the enumeration gets here.
    console("Unknown LPCompilerResultType in compilerProcessedFile(fromTaskGroup:withResult:)");
    beepAndFocusApp(E::undefined);
}

bool UserNotifier::taskGroupFinished(BuildTaskGroup& group) {
    if (group.parentBuild()) return false;  // the build reports its own end
    // Must come before the severity, title and subtitle are read below, as it prepares them from
    // the group's results.
    group.coalesceResultsForUserNotification();
    const int type = toInt(group.groupType());
    const LPCompilerResultType severity = group.userNotificationResultType();
    const int raw = toInt(severity);
    E::Mask event;
    // The raw numbers are checked before the mapping, so that an unknown type or severity is
    // written to the console and becomes the undefined event.
    if (type > 15) {
        console("Unknown BuildTaskGroupType in compilerFinishedProcessingTaskGroup(_:)");
        event = E::undefined;
    } else if (raw != -1 && (raw < 1 || raw > 3) && group.groupType() != BuildTaskGroupType::runBuildStep &&
               group.groupType() != BuildTaskGroupType::cleanBuildFolder) {
        console("Unknown LPCompilerResultType in compilerFinishedProcessingTaskGroup(_:)");
        event = E::undefined;
    } else {
        event = E::forFinishedTaskGroup(group.groupType(), severity);
    }
    // A group without both texts is not announced, even when its event would pass the mask.
    if (group.userNotificationTitle().empty() || group.userNotificationSubtitle().empty()) return false;
    return notifyUser(event, group.userNotificationTitle(), group.userNotificationSubtitle());
}

// The count is singular only for 1, so an empty build reads "0 items to process". Without a
// project name the title is "Building Project".
void UserNotifier::buildWillBegin(const std::optional<std::string>& projectName, std::int64_t itemsTotal) {
    const std::string title = "Building " + projectName.value_or("Project");
    const std::string message =
        itemsTotal == 1 ? std::string("1 item to process") : std::to_string(itemsTotal) + " items to process";
    notifyUser(E::buildStart, title, message);
    beepAndFocusApp(E::buildStart);
}

void UserNotifier::buildAborted(const std::optional<std::string>& projectName) {
    const std::string message =
        projectName ? "For \"" + *projectName + "\"" : std::string("For an unknown project");
    notifyUser(E::buildAbort, "Build Aborted", message);
    beepAndFocusApp(E::buildAbort);
    // Happens after every abort, independent of the focus mask.
    if (hooks_.bringLogForward) hooks_.bringLogForward();
}

// With 1 item and a project named Site the message reads: Processed 1 item for "Site". Any other
// count, 0 included, takes the plural.
void UserNotifier::buildFinished(const std::optional<std::string>& projectName, std::int64_t itemsCompleted) {
    const std::string message =
        "Processed " + std::to_string(itemsCompleted) + " item" + (itemsCompleted == 1 ? "" : "s") + " for " +
        (projectName ? "\"" + *projectName + "\"" : std::string("an unknown project"));
    notifyUser(E::buildCompletion, "Build Complete", message);
    beepAndFocusApp(E::buildCompletion);
}

}  // namespace pelorin
