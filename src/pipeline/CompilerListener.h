#pragma once
// What the compiler tells the application, and the few services of the
// application it uses (the activity area, the log), and the listener that
// hears which changed files browsers should follow. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/PackageFrameworkActions.h"

namespace pelorin {

class AppMessageEntry;
class Build;
class FrameworkActionResult;
class BuildTaskGroup;
class SpinnerItem;
class StandardResult;

// Told when connected browsers should follow files that changed: after a
// build task group whose end refreshes them (the outputs it wrote), as soon
// as a stylesheet that pages show is built in a group of stylesheets, and
// after saves that need no build (the saved files). `allowInjection` is true
// when every changed source was a stylesheet, so pages may be restyled in
// place. The application implements it and gives it to the compiler; main
// thread only.
class BrowserRefreshListener {
public:
    virtual ~BrowserRefreshListener() = default;
    virtual void changedFilesShouldReachBrowsers(const std::vector<std::string>& changedPaths,
                                                 bool allowInjection) = 0;
    // Whether pages were sent the stylesheet at this path (they link it, or
    // import it from one they link).
    virtual bool pagesShowStylesheet(const std::string& path) const = 0;
    // Calls `fetched` on the main thread once pages have fetched again these
    // stylesheets they were just sent, unless the returned wait was let go
    // first. No wait (and no call) while no page listens.
    using FetchWait = std::shared_ptr<void>;
    virtual FetchWait whenPagesFetched(const std::vector<std::string>& stylesheets,
                                       std::function<void()> fetched) = 0;
};

class CompilerListener {
public:
    virtual ~CompilerListener() = default;

    virtual void compilerFinishedProcessingTaskGroup(BuildTaskGroup& group) = 0;
    virtual void compilerWillBeginBuild(Build& build) = 0;
    // The build stopped early: a file or step failed in a build that stops on
    // the first error, or the user cancelled it.
    virtual void compilerDidAbortBuild(Build& build) = 0;
    virtual void compilerFinishedBuild(Build& build) = 0;
    virtual void compilerProcessedFile(BuildTaskGroup& group,
                                       const std::shared_ptr<StandardResult>& result) = 0;

    // The activity area.
    virtual void pushSpinnerItem(const std::shared_ptr<SpinnerItem>& item) = 0;
    virtual void popSpinnerItem(const std::shared_ptr<SpinnerItem>& item, bool removeImmediately) = 0;
    // A message for the log; bring the log forward and beep as asked.
    virtual void logAppMessage(const std::shared_ptr<AppMessageEntry>& entry, bool bringLogForward,
                               bool beep) = 0;
    // A Sass library install has ended (its result goes into the log).
    virtual void compilerPerformedFrameworkAction(const std::shared_ptr<FrameworkActionResult>& result) {
        (void)result;
    }
    // A Foundation install has ended; `installType` is the kind that was
    // asked for.
    virtual void compilerInstalledZurbFoundation(const std::shared_ptr<FrameworkActionResult>& result,
                                                 FoundationInstallType installType) {
        (void)result;
        (void)installType;
    }
};

}  // namespace pelorin
