#include "agent/wire/AgentWorkRequests.h"

#include "agent/wire/AgentWireCodingImpl.h"
#include "agent/wire/AgentWireRecords.h"

#include <algorithm>
#include <cmath>

namespace pelorin {

std::int64_t AgentWaitDefaults::clampedSettle(std::int64_t value) {
    if (value < 0) value = 0;
    if (value > maximumSettleMilliseconds) value = maximumSettleMilliseconds;
    return value;
}

double AgentWaitDefaults::clampedTimeout(double value) {
    if (std::isnan(value)) return 0;
    double v = std::min(value, maximumTimeoutSeconds);
    return v >= 0 ? v : 0;
}

PELORIN_RAW_ENUM(AgentProcessMode, agentProcessModeFromRaw, "asIfSaved", "exactly")

AgentProcessRequest::AgentProcessRequest(std::vector<std::string> paths_, AgentProcessMode mode_, bool wait_,
                                         std::int64_t settle, double timeout)
    : paths(std::move(paths_)), mode(mode_), wait(wait_),
      settleMilliseconds(AgentWaitDefaults::clampedSettle(settle)),
      timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

AgentBuildRequest::AgentBuildRequest(std::string path_, std::optional<bool> clean_, bool wait_, double timeout)
    : path(std::move(path_)), clean(clean_), wait(wait_), timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

AgentRefreshRequest::AgentRefreshRequest(std::optional<std::string> path_, bool wait_, std::int64_t settle, double timeout)
    : path(std::move(path_)), wait(wait_), settleMilliseconds(AgentWaitDefaults::clampedSettle(settle)),
      timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

AgentWaitRequest::AgentWaitRequest(std::optional<std::string> projectPath_, std::optional<std::uint64_t> since_,
                                   std::int64_t settle, double timeout)
    : projectPath(std::move(projectPath_)), since(since_), settleMilliseconds(AgentWaitDefaults::clampedSettle(settle)),
      timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

// ---- verbs ----

PELORIN_RAW_ENUM(AgentPackageAction, agentPackageActionFromRaw, "install", "forceInstall", "uninstall", "update", "prune")
PELORIN_RAW_ENUM(AgentDependencyList, agentDependencyListFromRaw, "production", "development", "optional", "bundle")
PELORIN_RAW_ENUM(AgentPreviewAddress, agentPreviewAddressFromRaw, "preferred", "bonjour", "lan", "loopback", "localhost")

int dependencyListBit(AgentDependencyList v) { return 1 << static_cast<int>(v); }

int dependencyListBits(const std::vector<AgentDependencyList>& lists) {
    int bits = 0;
    for (auto l : lists) bits |= dependencyListBit(l);
    return bits;
}

AgentPathsWorkRequest::AgentPathsWorkRequest(std::vector<std::string> paths_, bool wait_, std::int64_t settle,
                                             double timeout)
    : paths(std::move(paths_)), wait(wait_), settleMilliseconds(AgentWaitDefaults::clampedSettle(settle)),
      timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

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

AgentApplyOutputPathsRequest::AgentApplyOutputPathsRequest(std::string path_, std::string language_,
                                                           std::optional<std::string> fileExtension_, double timeout)
    : path(std::move(path_)), language(std::move(language_)), fileExtension(std::move(fileExtension_)),
      timeoutSeconds(AgentWaitDefaults::clampedTimeout(timeout)) {}

// ---- coding ----

using namespace wirejson;

namespace {
constexpr auto kSettle = AgentWaitDefaults::settleMilliseconds;
constexpr auto kTimeout = AgentWaitDefaults::timeoutSeconds;

Json dependencyListsToJson(const std::vector<AgentDependencyList>& lists) {
    Json a = Json::array();
    for (auto l : lists) a.push_back(rawValue(l));
    return a;
}
std::vector<AgentDependencyList> readDependencyLists(const Json& j, const CodingPath& path) {
    return readArray<AgentDependencyList>(j, path, enumReader(agentDependencyListFromRaw));
}

Json pathsWorkToJson(const AgentPathsWorkRequest& r) {
    Json j = Json::object();
    j["paths"] = r.paths;
    j["wait"] = r.wait;
    j["settleMilliseconds"] = r.settleMilliseconds;
    j["timeoutSeconds"] = r.timeoutSeconds;
    return j;
}
AgentPathsWorkRequest pathsWorkFromJson(const Json& j, const CodingPath& path) {
    ObjectReader r(j, path);
    return AgentPathsWorkRequest(r.pathList("paths").value_or(std::vector<std::string>{}), r.boolean("wait").value_or(true),
                                 r.integer("settleMilliseconds").value_or(kSettle), r.number("timeoutSeconds").value_or(kTimeout));
}
} // namespace

Json toJson(const AgentProcessRequest& r) {
    Json j = Json::object();
    j["paths"] = r.paths;
    j["mode"] = rawValue(r.mode);
    j["wait"] = r.wait;
    j["settleMilliseconds"] = r.settleMilliseconds;
    j["timeoutSeconds"] = r.timeoutSeconds;
    return j;
}
AgentProcessRequest fromJson(const Json& j, const CodingPath& path, AgentProcessRequest*) {
    ObjectReader r(j, path);
    auto paths = r.pathList("paths").value_or(std::vector<std::string>{});
    auto mode = r.optional<AgentProcessMode>("mode", enumReader(agentProcessModeFromRaw)).value_or(AgentProcessMode::asIfSaved);
    auto wait = r.boolean("wait").value_or(true);
    auto settle = r.integer("settleMilliseconds").value_or(kSettle);
    auto timeout = r.number("timeoutSeconds").value_or(kTimeout);
    return AgentProcessRequest(std::move(paths), mode, wait, settle, timeout);
}

Json toJson(const AgentBuildRequest& r) {
    Json j = Json::object();
    j["path"] = r.path;
    if (r.clean) j["clean"] = *r.clean;
    j["wait"] = r.wait;
    j["timeoutSeconds"] = r.timeoutSeconds;
    return j;
}
AgentBuildRequest fromJson(const Json& j, const CodingPath& path, AgentBuildRequest*) {
    ObjectReader r(j, path);
    auto p = r.pathString("path").value_or("");
    auto clean = r.boolean("clean");
    auto wait = r.boolean("wait").value_or(true);
    auto timeout = r.number("timeoutSeconds").value_or(kTimeout);
    return AgentBuildRequest(std::move(p), clean, wait, timeout);
}

Json toJson(const AgentRefreshRequest& r) {
    Json j = Json::object();
    if (r.path) j["path"] = *r.path;
    j["wait"] = r.wait;
    j["settleMilliseconds"] = r.settleMilliseconds;
    j["timeoutSeconds"] = r.timeoutSeconds;
    return j;
}
AgentRefreshRequest fromJson(const Json& j, const CodingPath& path, AgentRefreshRequest*) {
    ObjectReader r(j, path);
    auto p = r.pathString("path");
    auto wait = r.boolean("wait").value_or(true);
    auto settle = r.integer("settleMilliseconds").value_or(kSettle);
    auto timeout = r.number("timeoutSeconds").value_or(kTimeout);
    return AgentRefreshRequest(std::move(p), wait, settle, timeout);
}

Json toJson(const AgentWaitRequest& r) {
    Json j = Json::object();
    if (r.projectPath) j["projectPath"] = *r.projectPath;
    if (r.since) j["since"] = *r.since;
    j["settleMilliseconds"] = r.settleMilliseconds;
    j["timeoutSeconds"] = r.timeoutSeconds;
    return j;
}
AgentWaitRequest fromJson(const Json& j, const CodingPath& path, AgentWaitRequest*) {
    ObjectReader r(j, path);
    auto p = r.pathString("projectPath");
    auto since = r.unsignedInteger("since");
    auto settle = r.integer("settleMilliseconds").value_or(kSettle);
    auto timeout = r.number("timeoutSeconds").value_or(kTimeout);
    return AgentWaitRequest(std::move(p), since, settle, timeout);
}

Json toJson(const AgentOptimizeRequest& r) { return pathsWorkToJson(r); }
AgentOptimizeRequest fromJson(const Json& j, const CodingPath& path, AgentOptimizeRequest*) {
    AgentOptimizeRequest out;
    static_cast<AgentPathsWorkRequest&>(out) = pathsWorkFromJson(j, path);
    return out;
}
Json toJson(const AgentSyntaxCheckRequest& r) { return pathsWorkToJson(r); }
AgentSyntaxCheckRequest fromJson(const Json& j, const CodingPath& path, AgentSyntaxCheckRequest*) {
    AgentSyntaxCheckRequest out;
    static_cast<AgentPathsWorkRequest&>(out) = pathsWorkFromJson(j, path);
    return out;
}

Json toJson(const AgentPackageRequest& r) {
    Json j = Json::object();
    j["path"] = r.path;
    j["action"] = rawValue(r.action);
    j["packages"] = r.packages;
    if (r.install) j["install"] = dependencyListsToJson(*r.install);
    if (r.saveTo) j["saveTo"] = dependencyListsToJson(*r.saveTo);
    if (r.exactVersions) j["exactVersions"] = *r.exactVersions;
    if (r.updatePackageLock) j["updatePackageLock"] = *r.updatePackageLock;
    j["raiseVersionLimits"] = r.raiseVersionLimits;
    j["wait"] = r.wait;
    j["timeoutSeconds"] = r.timeoutSeconds;
    return j;
}
AgentPackageRequest fromJson(const Json& j, const CodingPath& path, AgentPackageRequest*) {
    ObjectReader r(j, path);
    auto p = r.pathString("path").value_or("");
    auto action = r.optional<AgentPackageAction>("action", enumReader(agentPackageActionFromRaw)).value_or(AgentPackageAction::install);
    auto packages = r.stringList("packages").value_or(std::vector<std::string>{});
    auto install = r.optional<std::vector<AgentDependencyList>>("install", readDependencyLists);
    auto saveTo = r.optional<std::vector<AgentDependencyList>>("saveTo", readDependencyLists);
    auto exact = r.boolean("exactVersions");
    auto lock = r.boolean("updatePackageLock");
    auto raise = r.boolean("raiseVersionLimits").value_or(false);
    auto wait = r.boolean("wait").value_or(true);
    auto timeout = r.number("timeoutSeconds").value_or(kTimeout);
    return AgentPackageRequest(std::move(p), action, std::move(packages), std::move(install), std::move(saveTo), exact, lock,
                               raise, wait, timeout);
}

Json toJson(const AgentPreviewRequest& r) {
    Json j = Json::object();
    j["address"] = rawValue(r.address);
    if (r.browserBundleID) j["browserBundleID"] = *r.browserBundleID;
    if (r.relativePath) j["relativePath"] = *r.relativePath;
    return j;
}
AgentPreviewRequest fromJson(const Json& j, const CodingPath& path, AgentPreviewRequest*) {
    ObjectReader r(j, path);
    AgentPreviewRequest out;
    out.address = r.optional<AgentPreviewAddress>("address", enumReader(agentPreviewAddressFromRaw)).value_or(AgentPreviewAddress::preferred);
    out.browserBundleID = r.string("browserBundleID");
    out.relativePath = r.pathString("relativePath");
    return out;
}

Json toJson(const AgentPreviewOutcome& r) {
    Json j = Json::object();
    j["url"] = r.url;
    return j;
}
AgentPreviewOutcome fromJson(const Json& j, const CodingPath& path, AgentPreviewOutcome*) {
    ObjectReader r(j, path);
    return AgentPreviewOutcome{r.requiredString("url")};
}

Json toJson(const AgentAddProjectRequest& r) {
    Json j = Json::object();
    j["path"] = r.path;
    j["asFramework"] = r.asFramework;
    j["timeoutSeconds"] = r.timeoutSeconds;
    return j;
}
AgentAddProjectRequest fromJson(const Json& j, const CodingPath& path, AgentAddProjectRequest*) {
    ObjectReader r(j, path);
    auto p = r.pathString("path").value_or("");
    auto fw = r.boolean("asFramework").value_or(false);
    auto timeout = r.number("timeoutSeconds").value_or(kTimeout);
    return AgentAddProjectRequest(std::move(p), fw, timeout);
}

Json toJson(const AgentPathRequest& r) {
    Json j = Json::object();
    j["path"] = r.path;
    return j;
}
AgentPathRequest fromJson(const Json& j, const CodingPath& path, AgentPathRequest*) {
    ObjectReader r(j, path);
    return AgentPathRequest{r.pathString("path").value_or("")};
}

Json toJson(const AgentEnabledRequest& r) {
    Json j = Json::object();
    j["path"] = r.path;
    j["enabled"] = r.enabled;
    return j;
}
AgentEnabledRequest fromJson(const Json& j, const CodingPath& path, AgentEnabledRequest*) {
    ObjectReader r(j, path);
    return AgentEnabledRequest{r.pathString("path").value_or(""), r.boolean("enabled").value_or(true)};
}

Json toJson(const AgentWatchingRequest& r) {
    Json j = Json::object();
    j["paused"] = r.paused;
    return j;
}
AgentWatchingRequest fromJson(const Json& j, const CodingPath& path, AgentWatchingRequest*) {
    ObjectReader r(j, path);
    return AgentWatchingRequest{r.boolean("paused").value_or(false)};
}

Json toJson(const AgentSettingsListRequest& r) {
    Json j = Json::object();
    j["path"] = r.path;
    if (r.language) j["language"] = *r.language;
    return j;
}
AgentSettingsListRequest fromJson(const Json& j, const CodingPath& path, AgentSettingsListRequest*) {
    ObjectReader r(j, path);
    return AgentSettingsListRequest{r.pathString("path").value_or(""), r.string("language")};
}

Json toJson(const AgentSettingsSchemaRequest& r) {
    Json j = Json::object();
    j["path"] = r.path;
    if (r.language) j["language"] = *r.language;
    return j;
}
AgentSettingsSchemaRequest fromJson(const Json& j, const CodingPath& path, AgentSettingsSchemaRequest*) {
    ObjectReader r(j, path);
    return AgentSettingsSchemaRequest{r.pathString("path").value_or(""), r.string("language")};
}

Json toJson(const AgentApplyOutputPathsRequest& r) {
    Json j = Json::object();
    j["path"] = r.path;
    j["language"] = r.language;
    if (r.fileExtension) j["fileExtension"] = *r.fileExtension;
    j["timeoutSeconds"] = r.timeoutSeconds;
    return j;
}
AgentApplyOutputPathsRequest fromJson(const Json& j, const CodingPath& path, AgentApplyOutputPathsRequest*) {
    ObjectReader r(j, path);
    auto p = r.pathString("path").value_or("");
    auto language = r.string("language").value_or("");
    auto ext = r.string("fileExtension");
    auto timeout = r.number("timeoutSeconds").value_or(kTimeout);
    return AgentApplyOutputPathsRequest(std::move(p), std::move(language), std::move(ext), timeout);
}

PELORIN_AGENT_CODING(AgentProcessRequest)
PELORIN_AGENT_CODING(AgentBuildRequest)
PELORIN_AGENT_CODING(AgentRefreshRequest)
PELORIN_AGENT_CODING(AgentWaitRequest)
PELORIN_AGENT_CODING(AgentOptimizeRequest)
PELORIN_AGENT_CODING(AgentSyntaxCheckRequest)
PELORIN_AGENT_CODING(AgentPackageRequest)
PELORIN_AGENT_CODING(AgentPreviewRequest)
PELORIN_AGENT_CODING(AgentPreviewOutcome)
PELORIN_AGENT_CODING(AgentAddProjectRequest)
PELORIN_AGENT_CODING(AgentPathRequest)
PELORIN_AGENT_CODING(AgentEnabledRequest)
PELORIN_AGENT_CODING(AgentWatchingRequest)
PELORIN_AGENT_CODING(AgentSettingsListRequest)
PELORIN_AGENT_CODING(AgentSettingsSchemaRequest)
PELORIN_AGENT_CODING(AgentApplyOutputPathsRequest)

} // namespace pelorin
