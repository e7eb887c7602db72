#include "agent/AgentRequestRouter.h"

#include "agent/wire/AgentCoding.h"
#include "agent/wire/AgentWorkReport.h"

#include <cctype>

namespace pelorin {

namespace {

using E = AgentRequestRouter::Endpoint;
using K = AgentCommandKind;

struct EndpointRow {
    std::string_view path;
    bool readOnly;
    K command;
};

// In the order of Endpoint.
constexpr EndpointRow kRows[] = {
    {"/v1/status", true, K::status},
    {"/v1/projects", true, K::projects},
    {"/v1/schema", true, K::schema},
    {"/v1/log", false, K::log},
    {"/v1/process", false, K::process},
    {"/v1/build", false, K::build},
    {"/v1/refresh", false, K::refresh},
    {"/v1/wait", false, K::waitForQuiet},
    {"/v1/projects/add", false, K::addProject},
    {"/v1/projects/remove", false, K::removeProject},
    {"/v1/projects/enabled", false, K::setProjectEnabled},
    {"/v1/watching", false, K::setWatching},
    {"/v1/settings", false, K::settings},
    {"/v1/settings/set", false, K::setSettings},
    {"/v1/settings/schema", false, K::settingsSchema},
    {"/v1/settings/apply-output-paths", false, K::applyOutputPaths},
    {"/v1/defaults", true, K::defaults},
    {"/v1/defaults/set", false, K::setDefaults},
    {"/v1/defaults/schema", false, K::defaultsSchema},
    {"/v1/files", false, K::files},
    {"/v1/files/settings", false, K::fileSettings},
    {"/v1/files/set", false, K::setFile},
    {"/v1/files/schema", false, K::fileSchema},
    {"/v1/files/skip", false, K::skipFolders},
    {"/v1/groups", true, K::groups},
    {"/v1/groups/add", false, K::addGroup},
    {"/v1/groups/remove", false, K::removeGroup},
    {"/v1/groups/rename", false, K::renameGroup},
    {"/v1/projects/move", false, K::moveProject},
    {"/v1/projects/rename", false, K::renameProject},
    {"/v1/collections", false, K::collections},
    {"/v1/collections/add", false, K::addToCollection},
    {"/v1/collections/remove", false, K::removeFromCollection},
    {"/v1/collections/reorder", false, K::reorderCollection},
    {"/v1/collections/set", false, K::setCollectionRow},
    {"/v1/collections/schema", false, K::collectionSchema},
    {"/v1/optimize", false, K::optimize},
    {"/v1/check", false, K::checkSyntax},
    {"/v1/packages", false, K::packages},
    {"/v1/preview", false, K::preview},
};
static_assert(std::size(kRows) == AgentRequestRouter::endpointCount);

constexpr std::string_view kCommandNames[] = {
    "status", "projects", "schema", "log", "process", "build", "refresh", "waitForQuiet", "addProject",
    "removeProject", "setProjectEnabled", "setWatching", "settings", "setSettings", "settingsSchema",
    "applyOutputPaths", "defaults", "setDefaults", "defaultsSchema", "files", "fileSettings", "setFile",
    "fileSchema", "skipFolders", "groups", "addGroup", "removeGroup", "renameGroup", "moveProject",
    "renameProject", "collections", "addToCollection", "removeFromCollection", "reorderCollection",
    "setCollectionRow", "collectionSchema", "optimize", "checkSyntax", "packages", "preview"};

const EndpointRow& row(E e) { return kRows[static_cast<int>(e)]; }

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string explanation(const AgentDecodingError& error) {
    switch (error.kind()) {
    case AgentDecodingError::Kind::typeMismatch: return "The field " + quoted(error.joinedPath()) + " is the wrong type.";
    case AgentDecodingError::Kind::valueNotFound: return "The field " + quoted(error.joinedPath()) + " was null.";
    case AgentDecodingError::Kind::keyNotFound: {
        const auto& path = error.codingPath();
        return "The field " + quoted(path.empty() ? std::string() : path.back()) + " is required.";
    }
    case AgentDecodingError::Kind::dataCorrupted:
        if (error.codingPath().empty()) return "The body is not valid JSON.";
        return "The field " + quoted(error.joinedPath()) + " could not be read.";
    }
    return "The body could not be read.";
}

template <class T>
AgentRequestRouter::Outcome decode(K kind, std::string_view body) {
    try {
        T record = decodeAgentJson<T>(body.empty() ? std::string_view("{}") : body);
        return AgentRequestRouter::Outcome::makeCommand(AgentCommand{kind, std::move(record)});
    } catch (const AgentDecodingError& error) {
        return AgentRequestRouter::Outcome::refuse(AgentTransportErrorCode::malformedBody, explanation(error));
    } catch (...) {
        // Any other failure while reading (a library's own exception among
        // them) has no text meant for people: the router's words stand.
        return AgentRequestRouter::Outcome::refuse(AgentTransportErrorCode::malformedBody, "The body could not be read.");
    }
}

AgentRequestRouter::Outcome commandFor(E endpoint, std::string_view body) {
    switch (endpoint) {
    case E::status: return AgentRequestRouter::Outcome::makeCommand(AgentCommand{K::status, {}});
    case E::projects: return AgentRequestRouter::Outcome::makeCommand(AgentCommand{K::projects, {}});
    case E::schema: return AgentRequestRouter::Outcome::makeCommand(AgentCommand{K::schema, {}});
    case E::defaults: return AgentRequestRouter::Outcome::makeCommand(AgentCommand{K::defaults, {}});
    case E::groups: return AgentRequestRouter::Outcome::makeCommand(AgentCommand{K::groups, {}});
    case E::log: return decode<AgentLogQuery>(K::log, body);
    case E::process: return decode<AgentProcessRequest>(K::process, body);
    case E::build: return decode<AgentBuildRequest>(K::build, body);
    case E::refresh: return decode<AgentRefreshRequest>(K::refresh, body);
    case E::wait: return decode<AgentWaitRequest>(K::waitForQuiet, body);
    case E::addProject: return decode<AgentAddProjectRequest>(K::addProject, body);
    case E::removeProject: return decode<AgentPathRequest>(K::removeProject, body);
    case E::projectEnabled: return decode<AgentEnabledRequest>(K::setProjectEnabled, body);
    case E::watching: return decode<AgentWatchingRequest>(K::setWatching, body);
    case E::settings: return decode<AgentSettingsListRequest>(K::settings, body);
    case E::settingsSet: return decode<AgentSettingsPatch>(K::setSettings, body);
    case E::settingsSchema: return decode<AgentSettingsSchemaRequest>(K::settingsSchema, body);
    case E::applyOutputPaths: return decode<AgentApplyOutputPathsRequest>(K::applyOutputPaths, body);
    case E::defaultsSet: return decode<AgentDefaultsPatch>(K::setDefaults, body);
    case E::defaultsSchema: return decode<AgentDefaultsSchemaRequest>(K::defaultsSchema, body);
    case E::files: return decode<AgentFileListRequest>(K::files, body);
    case E::fileSettings: return decode<AgentPathRequest>(K::fileSettings, body);
    case E::fileSet: return decode<AgentFilePatch>(K::setFile, body);
    case E::fileSchema: return decode<AgentFileSchemaRequest>(K::fileSchema, body);
    case E::fileSkip: return decode<AgentSkipFoldersRequest>(K::skipFolders, body);
    case E::groupAdd: return decode<AgentGroupAddRequest>(K::addGroup, body);
    case E::groupRemove: return decode<AgentGroupRemoveRequest>(K::removeGroup, body);
    case E::groupRename: return decode<AgentGroupRenameRequest>(K::renameGroup, body);
    case E::projectMove: return decode<AgentProjectMoveRequest>(K::moveProject, body);
    case E::projectRename: return decode<AgentProjectRenameRequest>(K::renameProject, body);
    case E::collections: return decode<AgentCollectionListRequest>(K::collections, body);
    case E::collectionAdd: return decode<AgentCollectionAddRequest>(K::addToCollection, body);
    case E::collectionRemove: return decode<AgentCollectionRemoveRequest>(K::removeFromCollection, body);
    case E::collectionReorder: return decode<AgentCollectionReorderRequest>(K::reorderCollection, body);
    case E::collectionSet: return decode<AgentCollectionPatch>(K::setCollectionRow, body);
    case E::collectionSchema: return decode<AgentCollectionSchemaRequest>(K::collectionSchema, body);
    case E::optimize: return decode<AgentOptimizeRequest>(K::optimize, body);
    case E::check: return decode<AgentSyntaxCheckRequest>(K::checkSyntax, body);
    case E::packages: return decode<AgentPackageRequest>(K::packages, body);
    case E::preview: return decode<AgentPreviewRequest>(K::preview, body);
    }
    return AgentRequestRouter::Outcome::refuse(AgentTransportErrorCode::unknownEndpoint, "");
}

} // namespace

std::string_view name(AgentCommandKind kind) { return kCommandNames[static_cast<int>(kind)]; }

const std::array<E, AgentRequestRouter::endpointCount>& AgentRequestRouter::allEndpoints() {
    static const std::array<E, endpointCount> all = [] {
        std::array<E, endpointCount> a{};
        for (std::size_t i = 0; i < endpointCount; ++i) a[i] = static_cast<E>(i);
        return a;
    }();
    return all;
}

std::string_view AgentRequestRouter::rawValue(Endpoint e) { return row(e).path; }

std::optional<E> AgentRequestRouter::endpointFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < endpointCount; ++i)
        if (kRows[i].path == raw) return static_cast<E>(i);
    return std::nullopt;
}

std::optional<E> AgentRequestRouter::endpointForPath(std::string_view path) {
    if (path.size() >= 2 && path.back() == '/') path.remove_suffix(1);
    return endpointFromRaw(path);
}

bool AgentRequestRouter::isReadOnly(Endpoint e) { return row(e).readOnly; }
std::string_view AgentRequestRouter::methodName(Endpoint e) { return row(e).readOnly ? "GET" : "POST"; }
bool AgentRequestRouter::allows(Endpoint e, std::string_view method) {
    return row(e).readOnly ? (method == "GET" || method == "HEAD") : method == "POST";
}
AgentCommandKind AgentRequestRouter::commandKind(Endpoint e) { return row(e).command; }

std::string AgentRequestRouter::pathFromTarget(std::string_view target) {
    target = target.substr(0, target.find('#'));
    target = target.substr(0, target.find('?'));
    return std::string(target);
}

AgentRequestRouter::Outcome AgentRequestRouter::route(std::string_view method, std::string_view target,
                                                      std::string_view body) const {
    if (body.size() > maximumBodyBytes)
        return Outcome::refuse(AgentTransportErrorCode::bodyTooLarge,
                               "A request body may be at most " + std::to_string(maximumBodyBytes) + " bytes.");
    std::string upper(method);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string path = pathFromTarget(target);
    auto endpoint = endpointForPath(path);
    if (!endpoint)
        return Outcome::refuse(AgentTransportErrorCode::unknownEndpoint,
                               "There is no endpoint at " + quoted(path) + ". Ask GET /v1/schema for the ones there are.");
    if (!allows(*endpoint, upper))
        return Outcome::refuse(AgentTransportErrorCode::methodNotAllowed,
                               upper + " is not accepted at " + quoted(path) + "; use " +
                                   std::string(methodName(*endpoint)) + ".");
    return commandFor(*endpoint, body);
}

} // namespace pelorin
