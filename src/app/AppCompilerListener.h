#pragma once
// The application's side of the compiler: file results and build notes go
// into the log, the ends of whole-project builds reach the agent activity
// monitor (before the log hears of them) and the user's notifications (after
// it), and the activity area is handed on to whoever provides it. Main
// thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/CompilerListener.h"

namespace pelorin {

class AgentActivityMonitor;
class LogModel;
class UserNotifier;

class AppCompilerListener : public CompilerListener {
public:
    struct Hooks {
        // The activity area; nothing when empty.
        std::function<void(const std::shared_ptr<SpinnerItem>&)> pushSpinnerItem;
        std::function<void(const std::shared_ptr<SpinnerItem>&, bool removeImmediately)> popSpinnerItem;
        // The agent activity monitor, made on first use by the controller.
        std::function<AgentActivityMonitor*()> monitor;
        // A file's result; the log alone when empty.
        std::function<void(BuildTaskGroup&, const std::shared_ptr<StandardResult>&)> processedFile;
        // After a group has finished (notifications).
        std::function<void(BuildTaskGroup&)> taskGroupFinished;
        // Foundation was installed into the project at the path (after the
        // log has the result); only for installs that did not fail.
        std::function<void(const std::string& projectPath, FoundationInstallType installType)> foundationInstalled;
        // Diagnostic lines (standard error when empty).
        std::function<void(const std::string&)> console;
    };

    AppCompilerListener(LogModel& log, Hooks hooks);
    Hooks& hooks() { return hooks_; }
    // Told of the start and end of each whole-project build; none when null.
    // Must outlive the listener.
    void setUserNotifier(UserNotifier* notifier) { notifier_ = notifier; }

    void compilerFinishedProcessingTaskGroup(BuildTaskGroup& group) override;
    void compilerWillBeginBuild(Build& build) override;
    void compilerDidAbortBuild(Build& build) override;
    void compilerFinishedBuild(Build& build) override;
    void compilerProcessedFile(BuildTaskGroup& group, const std::shared_ptr<StandardResult>& result) override;
    void pushSpinnerItem(const std::shared_ptr<SpinnerItem>& item) override;
    void popSpinnerItem(const std::shared_ptr<SpinnerItem>& item, bool removeImmediately) override;
    void logAppMessage(const std::shared_ptr<AppMessageEntry>& entry, bool bringLogForward,
                       bool beep) override;
    void compilerPerformedFrameworkAction(const std::shared_ptr<FrameworkActionResult>& result) override;
    void compilerInstalledZurbFoundation(const std::shared_ptr<FrameworkActionResult>& result,
                                         FoundationInstallType installType) override;

private:
    void console(const std::string& line) const;

    LogModel& log_;
    Hooks hooks_;
    UserNotifier* notifier_ = nullptr;
};

}  // namespace pelorin
