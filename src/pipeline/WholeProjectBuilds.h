#pragma once
// The compiler's whole-project builds, one at a time: the running build's
// bookkeeping, its project folder left unwatched while it writes (and
// watched again a moment after it ends, when what was edited meanwhile is
// built), the marker file that tells a build
// cut short by the application's end at the next start, and the build's
// end reported to the compiler's listener. Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/LivenessToken.h"

namespace pelorin {

class Build;
class FolderWatch;
class CompilerListener;
class TaskGroupRunner;

class WholeProjectBuilds {
public:
    // Fills in the runner's hooks for builds. `watch` stops and resumes
    // watching the project folder; the listener (the compiler's, read when
    // needed) hears of each build's start and end; diagnostic lines go to
    // `console`. Callbacks run only while `alive` holds.
    WholeProjectBuilds(FolderWatch& watch, CompilerListener* const& listener,
                       std::function<void(const std::string&)> console, LivenessToken::Watch alive,
                       TaskGroupRunner& runner);

    bool start(const std::shared_ptr<Build>& build);
    void destroyActiveBuild();
    const std::shared_ptr<Build>& activeBuild() const { return activeBuild_; }
    // A build has ended and its project folder is not watched again yet.
    bool isRewatchPending() const { return rewatchesPending_ > 0; }
    void setBuildMarkerPath(std::string path) { buildMarkerPath_ = std::move(path); }

private:
    void installBuildHooks();

    FolderWatch& watch_;
    CompilerListener* const& listener_;
    std::function<void(const std::string&)> console_;
    LivenessToken::Watch alive_;
    TaskGroupRunner& runner_;
    std::shared_ptr<Build> activeBuild_;
    std::string buildMarkerPath_;
    std::size_t rewatchesPending_ = 0;
};

}  // namespace pelorin
