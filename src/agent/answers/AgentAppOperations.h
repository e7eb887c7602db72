#pragma once
// What the agent command layer sees of the running application: what it is
// doing (AgentActivitySource) and what it may make it do
// (AgentAppOperations). The application controller implements both; the
// command layer never reaches it any other way. Main thread only.
#include <cstdint>
#include <functional>
#include <utility>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "agent/wire/AgentBuildOutcome.h"
#include "agent/wire/AgentStatusRecords.h"
#include "agent/wire/AgentWorkRequests.h"

namespace pelorin {

class LPFile;
class LPProject;
struct PackageAction;

class AgentActivitySource {
public:
    virtual ~AgentActivitySource() = default;

    // The model controller is adding, refreshing or indexing.
    virtual bool isModelBusy() const = 0;
    // The whole-project build in progress, if any.
    virtual std::optional<AgentActiveBuild> activeBuild() const = 0;
    // Some running task group belongs to the project at that root path
    // (compared without regard to case).
    virtual bool isCompiling(const std::string& projectRootPath) const = 0;
    virtual bool isCompilingAnything() const = 0;
    // Work is held back until the model controller is idle.
    virtual bool hasQueuedWork() const = 0;
    // Runs `then` on the main loop once the model controller is idle (on a
    // later turn of the loop, never inside this call).
    virtual void whenModelIdle(std::function<void()> then) = 0;
    // The refresh of every project that follows the start is scheduled and
    // has not begun yet. Runs `then` on the main loop once it has begun (or
    // was found to have nothing to do): never inside this call while it is
    // pending; at once when nothing is pending.
    virtual bool isStartRefreshPending() const { return false; }
    virtual void whenStartRefreshBegun(std::function<void()> then) {
        const std::function<void()> run = std::move(then);
        run();
    }
    // Folders the application started to watch do not all have their
    // watches yet (a change made there now might go unseen). Runs `then` on
    // the main loop once they have (or the folders are gone): never inside
    // this call while watches are being set up; at once otherwise.
    virtual bool isSettingUpWatches() const { return false; }
    virtual void whenWatchesSetUp(std::function<void()> then) {
        const std::function<void()> run = std::move(then);
        run();
    }

    // Task groups are numbered as they start: the number of the latest (0
    // where they are not counted).
    virtual std::uint64_t taskGroupMark() const { return 0; }
    // Whether work on the files at these paths is under way or still to
    // come: the model is busy, a task group numbered after `from` has not
    // finished and was started up to `until` or holds one of the files, or
    // the files are held back. Groups running before `from` do not count.
    // Without numbered groups: whether anything is compiling or queued.
    virtual bool isWorkingOnFiles(const std::vector<std::string>& /*paths*/, std::uint64_t /*from*/,
                                  std::uint64_t /*until*/) const {
        return isModelBusy() || hasQueuedWork() || isCompilingAnything();
    }
};

// The reason a build did not start, or the new build's identifier.
using AgentBuildStart = std::variant<std::string, AgentBuildRefusal>;

class AgentAppOperations : public AgentActivitySource {
public:
    // The application's single switch that stops reacting to file changes.
    virtual bool isFileWatchingPaused() const = 0;
    virtual void setFileWatchingPaused(bool paused) = 0;

    // Operations of the build pipeline. Each returns false when this build
    // of the application has no build pipeline to hand the work to.
    virtual bool canBuild() const = 0;
    virtual AgentBuildStart startBuild(LPProject* project, bool allowingInactiveBuildFolder,
                                       std::optional<bool> cleaning) = 0;
    virtual bool processFiles(const std::set<LPFile*>& files, AgentProcessMode mode) = 0;
    // Checks the scripts' syntax in a task group of its own, writing no
    // output; an empty set starts nothing.
    virtual bool checkSyntax(const std::set<LPFile*>& /*javascriptFiles*/) { return false; }
    // Optimises the images in place (a task group of its own).
    virtual bool optimizeImages(const std::set<LPFile*>& /*files*/) { return false; }

    // Operations of the project indexer (adding and refreshing projects go
    // through the model controller once it has one).
    virtual bool canIndexProjects() const = 0;
    // False when this build cannot remove projects yet.
    virtual bool removeProject(LPProject* project) = 0;
    // Nothing when this build cannot do it yet; false when the model
    // controller was busy and nothing changed.
    virtual std::optional<bool> setProjectEnabled(LPProject* project, bool enabled) = 0;

    // Starts an npm action in the project (it runs in the background and
    // ends with its entry in the log); false when this build has no npm
    // support.
    virtual bool performPackageAction(const PackageAction& /*action*/, LPProject* /*project*/) { return false; }

    // The preview address of a kind (0 the user's default, 1 the Bonjour
    // name, 2 the LAN address, 3 the loopback address, 4 localhost) with a
    // path below the site's root; nothing while no preview server runs.
    virtual std::optional<std::string> previewURL(int /*addressType*/,
                                                  const std::optional<std::string>& /*relativePath*/) {
        return std::nullopt;
    }
    // Makes the project the one the preview serves, as selecting it in the
    // window does.
    virtual void selectProjectToPreview(LPProject* /*project*/) {}
    // Opens that address in the named browser (the preferred one when
    // none is named); false when nothing was opened.
    virtual bool previewInBrowser(const std::optional<std::string>& /*browserID*/, int /*addressType*/,
                                  const std::optional<std::string>& /*relativePath*/) {
        return false;
    }
};

}  // namespace pelorin
