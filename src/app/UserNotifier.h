#pragma once
// What the user hears of build results: a desktop notification, a beep, the
// log brought forward, the application brought to the front. Which of these
// happen is decided per event by three masks the user sets in the
// preferences ("notifyEventsMask", "beepEventsMask", "focusEventsMask"),
// followed as they change. A finished task group outside a whole-project
// build is summed up in one notification; single files only beep and focus.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/LPCompilerResultType.h"
#include "pipeline/BuildTaskGroupType.h"
#include "platform/Subscription.h"

namespace pelorin {

class BuildTaskGroup;
class DesktopNotifications;
class StandardResult;
class UserDefaults;

// An option set: one bit per event.
struct UserNotificationEvent {
    using Mask = std::int64_t;
    static constexpr Mask undefined = 0x1;
    static constexpr Mask processingSuccess = 0x2;
    static constexpr Mask processingFailure = 0x4;
    static constexpr Mask processingWithWarnings = 0x8;
    static constexpr Mask buildStart = 0x10;
    static constexpr Mask buildCompletion = 0x20;
    static constexpr Mask buildAbort = 0x40;
    static constexpr Mask fileWatchingPaused = 0x80;
    static constexpr Mask fileWatchingResumed = 0x100;
    static constexpr Mask packageActionSuccess = 0x200;
    static constexpr Mask packageActionFailure = 0x400;
    static constexpr Mask packageActionWithWarnings = 0x800;
    static constexpr Mask frameworkActionSuccess = 0x1000;
    static constexpr Mask frameworkActionFailure = 0x2000;
    static constexpr Mask frameworkActionWithWarnings = 0x4000;
    static constexpr Mask customLogMessageSuccess = 0x8000;
    static constexpr Mask customLogMessageWarning = 0x10000;
    static constexpr Mask customLogMessageError = 0x20000;

    // Every event up to the framework actions but the undefined one and a
    // build's start.
    static constexpr Mask defaultNotifyMask =
        processingSuccess | processingFailure | processingWithWarnings | buildCompletion | buildAbort |
        fileWatchingPaused | fileWatchingResumed | packageActionSuccess | packageActionFailure |
        packageActionWithWarnings | frameworkActionSuccess | frameworkActionFailure |
        frameworkActionWithWarnings;
    // Failures and warnings, and an aborted build.
    static constexpr Mask defaultBeepMask = processingFailure | processingWithWarnings | buildAbort |
                                            packageActionFailure | packageActionWithWarnings |
                                            frameworkActionFailure | frameworkActionWithWarnings |
                                            customLogMessageWarning | customLogMessageError;
    static constexpr Mask defaultFocusMask = defaultBeepMask;

    // An event passes a mask when it has no bit outside it.
    static constexpr bool passes(Mask event, Mask mask) { return (event & ~mask) == 0; }

    // The event of a finished group of `type` whose summary has `severity`.
    static Mask forFinishedTaskGroup(BuildTaskGroupType type, LPCompilerResultType severity);
};
static_assert(UserNotificationEvent::defaultNotifyMask == 0x7FEE);
static_assert(UserNotificationEvent::defaultBeepMask == 0x36C4C);
static_assert(UserNotificationEvent::defaultFocusMask == 0x36C4C);

class UserNotifier {
  public:
    // What the notifier asks of the application; each may be empty
    // (headless: there is no window to bring forward).
    struct Hooks {
        std::function<void()> bringLogForward;
        std::function<void()> bringAppToFront;
        std::function<void()> beep;
        // Lines that are not for the user (unknown severities).
        std::function<void(const std::string&)> console;
    };

    static constexpr const char* notifyMaskKey = "notifyEventsMask";
    static constexpr const char* beepMaskKey = "beepEventsMask";
    static constexpr const char* focusMaskKey = "focusEventsMask";

    UserNotifier(UserDefaults& defaults, Hooks hooks = {});
    ~UserNotifier();
    UserNotifier(const UserNotifier&) = delete;
    UserNotifier& operator=(const UserNotifier&) = delete;

    Hooks& hooks() { return hooks_; }
    // Where notifications go; the session bus's service unless set.
    void setDesktopNotifications(DesktopNotifications* notifications) { notifications_ = notifications; }

    // Posts a notification when the event passes the notify mask and the
    // desktop lets the application notify; returns whether it was asked
    // for (delivery happens later).
    bool notifyUser(UserNotificationEvent::Mask event, const std::string& title, const std::string& message);
    // The user clicked one of the notifications: the application comes to
    // the front with the log forward.
    void notificationClicked();
    // Brings the log and the application forward when the event passes the
    // focus mask, then beeps when it passes the beep mask.
    void beepAndFocusApp(UserNotificationEvent::Mask event);

    // One processed file: beep and focus by its severity (no notification).
    void fileProcessed(const BuildTaskGroup& group, const StandardResult& result);
    // A finished group: outside a build, its summary as one notification
    // (when it has a title and a text). Returns whether one was asked for.
    bool taskGroupFinished(BuildTaskGroup& group);
    // Whole-project builds. A missing project name reads as in the texts.
    void buildWillBegin(const std::optional<std::string>& projectName, std::int64_t itemsTotal);
    void buildAborted(const std::optional<std::string>& projectName);
    void buildFinished(const std::optional<std::string>& projectName, std::int64_t itemsCompleted);

  private:
    void readMask(const char* key, UserNotificationEvent::Mask& mask, bool atStart);
    void console(const std::string& line) const;

    UserDefaults& defaults_;
    Hooks hooks_;
    DesktopNotifications* notifications_ = nullptr;
    UserNotificationEvent::Mask notifyMask_ = UserNotificationEvent::defaultNotifyMask;
    UserNotificationEvent::Mask beepMask_ = UserNotificationEvent::defaultBeepMask;
    UserNotificationEvent::Mask focusMask_ = UserNotificationEvent::defaultFocusMask;
    std::vector<Subscription> observations_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
