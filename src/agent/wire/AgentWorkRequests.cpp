/*
 * Gives the work and project requests their constructors and JSON members, and keeps their times
 * within limits. The limits apply on both ways in: constructors call the clamp functions directly,
 * and the tables attach the same functions through the settle and timeout helpers. A field
 * assigned after construction passes through neither. Members of requests are marked defaulted or
 * optional, and optional is used where leaving a value out has to stay distinct from giving one.
 */
#include "agent/wire/AgentWorkRequests.h"

#include "agent/wire/AgentWireRecords.h"

#include <algorithm>
#include <cmath>

namespace pelorin {

// For example, -5 becomes 0, 400 stays as it is and 90000 becomes 60000.
std::int64_t AgentWaitDefaults::clampedSettle(std::int64_t value) {
    if (value < 0) value = 0;
    if (value > maximumSettleMilliseconds) value = maximumSettleMilliseconds;
    return value;
}

double AgentWaitDefaults::clampedTimeout(double value) {
    // States the rule outright; comparisons with not a number are false, so it must not be left to
    // look like an ordinary value below.
    if (std::isnan(value)) return 0;
    // The upper limit is applied first and the lower one on return, so infinity becomes 86400 and
    // -3 becomes 0.
    double v = std::min(value, maximumTimeoutSeconds);
    return v >= 0 ? v : 0;
}

// The texts follow the enumerators of AgentProcessMode in spelling and order, so a new mode has to
// be added in both places.
PELORIN_RAW_ENUM(AgentProcessMode, agentProcessModeFromRaw, "asIfSaved", "exactly")

AgentProcessRequest::AgentProcessRequest(std::vector<std::string> paths_, AgentProcessMode mode_, bool wait_,
                                         std::int64_t settle, double timeout)
    : paths(std::move(paths_)), mode(mode_), wait(wait_),
      settleMilliseconds(AgentWaitDefaults::clampedSettle(settle)),
      timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

// A build has no settle time, so the time-out is the one value limited here.
AgentBuildRequest::AgentBuildRequest(std::string path_, std::optional<bool> clean_, bool wait_, double timeout)
    : path(std::move(path_)), clean(clean_), wait(wait_), timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

AgentRefreshRequest::AgentRefreshRequest(std::optional<std::string> path_, bool wait_, std::int64_t settle, double timeout)
    : path(std::move(path_)), wait(wait_), settleMilliseconds(AgentWaitDefaults::clampedSettle(settle)),
      timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

// The cursor in since is stored as given; just the two times are limited.
AgentWaitRequest::AgentWaitRequest(std::optional<std::string> projectPath_, std::optional<std::uint64_t> since_,
                                   std::int64_t settle, double timeout)
    : projectPath(std::move(projectPath_)), since(since_), settleMilliseconds(AgentWaitDefaults::clampedSettle(settle)),
      timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

// ---- verbs ----

PELORIN_RAW_ENUM(AgentPackageAction, agentPackageActionFromRaw, "install", "forceInstall", "uninstall", "update", "prune")
PELORIN_RAW_ENUM(AgentDependencyList, agentDependencyListFromRaw, "production", "development", "optional", "bundle")
PELORIN_RAW_ENUM(AgentPreviewAddress, agentPreviewAddressFromRaw, "preferred", "bonjour", "lan", "loopback", "localhost")

AgentPathsWorkRequest::AgentPathsWorkRequest(std::vector<std::string> paths_, bool wait_, std::int64_t settle,
                                             double timeout)
    : paths(std::move(paths_)), wait(wait_), settleMilliseconds(AgentWaitDefaults::clampedSettle(settle)),
      timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

// The JSON table below also has runScripts, which is not a parameter here, so code that builds
// this request has to set it afterwards.
AgentPackageRequest::AgentPackageRequest(std::string path_, AgentPackageAction action_, std::vector<std::string> packages_,
                                         std::optional<std::vector<AgentDependencyList>> install_,
                                         std::optional<std::vector<AgentDependencyList>> saveTo_,
                                         std::optional<bool> exactVersions_, std::optional<bool> updatePackageLock_,
                                         bool raiseVersionLimits_, bool wait_, double timeout)
    : path(std::move(path_)), action(action_), packages(std::move(packages_)), install(std::move(install_)),
      saveTo(std::move(saveTo_)), exactVersions(exactVersions_), updatePackageLock(updatePackageLock_),
      raiseVersionLimits(raiseVersionLimits_), wait(wait_), timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

// ---- project requests ----

AgentAddProjectRequest::AgentAddProjectRequest(std::string path_, bool asFramework_, double timeout)
    : path(std::move(path_)), asFramework(asFramework_), timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

// The language and extension are stored without any check, so an unknown language is not noticed
// at this point.
AgentApplyOutputPathsRequest::AgentApplyOutputPathsRequest(std::string path_, std::string language_,
                                                           std::optional<std::string> fileExtension_, double timeout)
    : path(std::move(path_)), language(std::move(language_)), fileExtension(std::move(fileExtension_)),
      timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

// ---- coding ----

using namespace wirejson;

namespace {

// Ties the member name to its limit in one place, so no table can list a settle time and forget
// the clamp. A value of 90000 is adjusted to 60000, as in the constructors.
template <class R>
auto settle(std::int64_t R::*field) {
    return defaulted("settleMilliseconds", field).adjusted(AgentWaitDefaults::clampedSettle);
}
// The counterpart for time-outs, used alone by requests that have no settle time, such as a build.
template <class R>
auto timeout(double R::*field) {
    return defaulted("timeoutSeconds", field).adjusted(AgentWaitDefaults::clampedTimeout);
}

// The mode is coded as its text through agentProcessModeFromRaw, not as a number, so reordering
// the enumerators does not alter the JSON.
auto membersOf(const AgentProcessRequest*) {
    using R = AgentProcessRequest;
    return std::tuple{defaulted("paths", &R::paths, filePathList()),
                      defaulted("mode", &R::mode, rawEnum(agentProcessModeFromRaw)),
                      optional("runProjectCode", &R::runProjectCode),
                      defaulted("wait", &R::wait),
                      settle(&R::settleMilliseconds),
                      timeout(&R::timeoutSeconds)};
}

// Leaving clean out is a third state besides true and false, which a defaulted member could not
// express.
auto membersOf(const AgentBuildRequest*) {
    using R = AgentBuildRequest;
    return std::tuple{defaulted("path", &R::path, filePath()), optional("clean", &R::clean), defaulted("wait", &R::wait),
                      timeout(&R::timeoutSeconds)};
}

// The path is optional here but defaulted for a build, so a refresh can tell a missing path from
// an empty one.
auto membersOf(const AgentRefreshRequest*) {
    using R = AgentRefreshRequest;
    return std::tuple{optional("path", &R::path, filePath()), defaulted("wait", &R::wait), settle(&R::settleMilliseconds),
                      timeout(&R::timeoutSeconds)};
}

// An absent since stays distinct from cursor 0. There is no wait member, as the struct has no such
// field.
auto membersOf(const AgentWaitRequest*) {
    using R = AgentWaitRequest;
    return std::tuple{optional("projectPath", &R::projectPath, filePath()), optional("since", &R::since),
                      settle(&R::settleMilliseconds), timeout(&R::timeoutSeconds)};
}

// Optimising images and checking scripts take the same members.
auto membersOf(const AgentPathsWorkRequest*) {
    using R = AgentPathsWorkRequest;
    // The optimise and syntax check records registered at the end have no table of their own, so a
    // change here reaches both.
    return std::tuple{defaulted("paths", &R::paths, filePathList()), defaulted("wait", &R::wait),
                      settle(&R::settleMilliseconds), timeout(&R::timeoutSeconds)};
}

auto membersOf(const AgentPackageRequest*) {
    using R = AgentPackageRequest;
    // One coding serves install and saveTo, so both accept the same list names.
    const auto lists = listOf(rawEnum(agentDependencyListFromRaw));
    return std::tuple{defaulted("path", &R::path, filePath()),
                      defaulted("action", &R::action, rawEnum(agentPackageActionFromRaw)),
                      defaulted("packages", &R::packages),
                      optional("install", &R::install, lists),
                      optional("saveTo", &R::saveTo, lists),
                      optional("exactVersions", &R::exactVersions),
                      optional("updatePackageLock", &R::updatePackageLock),
                      defaulted("raiseVersionLimits", &R::raiseVersionLimits),
                      optional("runScripts", &R::runScripts),
                      defaulted("wait", &R::wait),
                      timeout(&R::timeoutSeconds)};
}

// Both paths go through the filePath coding, while the browser identifier is plain text.
auto membersOf(const AgentPreviewRequest*) {
    using R = AgentPreviewRequest;
    return std::tuple{defaulted("address", &R::address, rawEnum(agentPreviewAddressFromRaw)),
                      optional("browserBundleID", &R::browserBundleID), optional("relativePath", &R::relativePath, filePath()),
                      optional("path", &R::path, filePath())};
}

// An answer and not a request, hence required: decoding an outcome without its url fails where a
// request would accept a missing member.
auto membersOf(const AgentPreviewOutcome*) { return std::tuple{required("url", &AgentPreviewOutcome::url)}; }

auto membersOf(const AgentAddProjectRequest*) {
    using R = AgentAddProjectRequest;
    return std::tuple{defaulted("path", &R::path, filePath()), defaulted("asFramework", &R::asFramework),
                      timeout(&R::timeoutSeconds)};
}

auto membersOf(const AgentPathRequest*) { return std::tuple{defaulted("path", &AgentPathRequest::path, filePath())}; }

// Both members are defaulted, so a body that leaves enabled out reads the same as one that gives
// its default value.
auto membersOf(const AgentEnabledRequest*) {
    using R = AgentEnabledRequest;
    return std::tuple{defaulted("path", &R::path, filePath()), defaulted("enabled", &R::enabled)};
}

auto membersOf(const AgentWatchingRequest*) { return std::tuple{defaulted("paused", &AgentWatchingRequest::paused)}; }

auto membersOf(const AgentSettingsListRequest*) {
    using R = AgentSettingsListRequest;
    return std::tuple{defaulted("path", &R::path, filePath()), optional("language", &R::language)};
}

// Has the same members as the settings list request but its own table, so a member added to one
// does not appear in the other.
auto membersOf(const AgentSettingsSchemaRequest*) {
    using R = AgentSettingsSchemaRequest;
    return std::tuple{defaulted("path", &R::path, filePath()), optional("language", &R::language)};
}

// Here the language is defaulted, unlike in the two settings requests above, so the struct does
// not record whether it was given.
auto membersOf(const AgentApplyOutputPathsRequest*) {
    using R = AgentApplyOutputPathsRequest;
    return std::tuple{defaulted("path", &R::path, filePath()), defaulted("language", &R::language),
                      optional("fileExtension", &R::fileExtension), timeout(&R::timeoutSeconds)};
}

} // namespace

// The registrations come after the tables, and each record named here needs one above, its own or
// the shared one for path work.
PELORIN_WIRE_RECORD(AgentProcessRequest)
PELORIN_WIRE_RECORD(AgentBuildRequest)
PELORIN_WIRE_RECORD(AgentRefreshRequest)
PELORIN_WIRE_RECORD(AgentWaitRequest)
PELORIN_WIRE_RECORD(AgentOptimizeRequest)
PELORIN_WIRE_RECORD(AgentSyntaxCheckRequest)
PELORIN_WIRE_RECORD(AgentPackageRequest)
PELORIN_WIRE_RECORD(AgentPreviewRequest)
PELORIN_WIRE_RECORD(AgentPreviewOutcome)
PELORIN_WIRE_RECORD(AgentAddProjectRequest)
PELORIN_WIRE_RECORD(AgentPathRequest)
PELORIN_WIRE_RECORD(AgentEnabledRequest)
PELORIN_WIRE_RECORD(AgentWatchingRequest)
PELORIN_WIRE_RECORD(AgentSettingsListRequest)
PELORIN_WIRE_RECORD(AgentSettingsSchemaRequest)
PELORIN_WIRE_RECORD(AgentApplyOutputPathsRequest)

} // namespace pelorin
