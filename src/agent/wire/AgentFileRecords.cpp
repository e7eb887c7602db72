#include "agent/wire/AgentFileRecords.h"

#include "agent/wire/AgentJsonText.h"
#include "agent/wire/AgentWireCodingImpl.h"
#include "agent/wire/AgentWireRecords.h"

namespace pelorin {

PELORIN_RAW_ENUM(AgentOutputAction, agentOutputActionFromRaw, "compile", "ignore", "copy")

std::int64_t AgentFileListRequest::clampedLimit(std::int64_t limit) {
    if (limit < 1) return 1;
    if (limit > maximumLimit) return maximumLimit;
    return limit;
}

std::int64_t AgentFileListRequest::clampedOffset(std::int64_t offset) { return offset < 1 ? 0 : offset; }

AgentFileListRequest::AgentFileListRequest(std::string path_, std::optional<std::string> language_,
                                           std::optional<AgentOutputAction> outputAction_, bool includeFolders_,
                                           bool includeShadowItems_, std::int64_t limit_, std::int64_t offset_)
    : path(std::move(path_)), language(std::move(language_)), outputAction(outputAction_),
      includeFolders(includeFolders_), includeShadowItems(includeShadowItems_), limit(clampedLimit(limit_)),
      offset(clampedOffset(offset_)) {}

using namespace wirejson;

template <class Members>
void jsonMembers(const AgentFileSummary& s, Members& m) {
    m("path", s.path);
    m("relativePath", s.relativePath);
    m("isFolder", s.isFolder);
    m.optional("language", presentValue(s.language));
    m("outputAction", rawValue(s.outputAction));
    // An empty output path is left out, like an absent one.
    m.optional("outputPath", s.outputPath && !s.outputPath->empty() ? &*s.outputPath : nullptr);
    m("outputPathIsChosen", s.outputPathIsChosen);
    m("outputActionIsChosen", s.outputActionIsChosen);
    m("outputIsOutsideProject", s.outputIsOutsideProject);
    m("isShadowItem", s.isShadowItem);
    m("isSkipped", s.isSkipped);
    m("exists", s.exists);
}
Json toJson(const AgentFileSummary& s) { return treeOf(s); }
void writeJson(std::string& out, const AgentFileSummary& s) { writeObject(out, s); }
AgentFileSummary fromJson(const Json& j, const CodingPath& path, AgentFileSummary*) {
    ObjectReader r(j, path);
    AgentFileSummary s;
    s.path = r.requiredString("path");
    s.relativePath = r.requiredString("relativePath");
    s.isFolder = r.requiredBool("isFolder");
    s.language = r.string("language");
    s.outputAction = r.required<AgentOutputAction>("outputAction", enumReader(agentOutputActionFromRaw));
    s.outputPath = r.string("outputPath");
    s.outputPathIsChosen = r.requiredBool("outputPathIsChosen");
    s.outputActionIsChosen = r.requiredBool("outputActionIsChosen");
    s.outputIsOutsideProject = r.requiredBool("outputIsOutsideProject");
    s.isShadowItem = r.requiredBool("isShadowItem");
    s.isSkipped = r.requiredBool("isSkipped");
    s.exists = r.requiredBool("exists");
    return s;
}

namespace {
AgentFileSummary readSummary(const Json& v, const CodingPath& p) { return fromJson(v, p, (AgentFileSummary*)nullptr); }
} // namespace

template <class Members>
void jsonMembers(const AgentFileList& l, Members& m) {
    m("projectPath", l.projectPath);
    m("files", l.files);
    m("total", l.total);
    m("offset", l.offset);
    m("truncated", l.truncated);
}
Json toJson(const AgentFileList& l) { return treeOf(l); }
void writeJson(std::string& out, const AgentFileList& l) { writeObject(out, l); }
AgentFileList fromJson(const Json& j, const CodingPath& path, AgentFileList*) {
    ObjectReader r(j, path);
    AgentFileList l;
    l.projectPath = r.requiredString("projectPath");
    l.files = r.required<std::vector<AgentFileSummary>>(
        "files", [](const Json& v, const CodingPath& p) { return readArray<AgentFileSummary>(v, p, readSummary); });
    l.total = r.requiredInt("total");
    l.offset = r.requiredInt("offset");
    l.truncated = r.requiredBool("truncated");
    return l;
}

Json toJson(const AgentFileSettingsSnapshot& s) {
    Json j = Json::object();
    j["file"] = toJson(s.file);
    j["values"] = valueMapToJson(s.values);
    return j;
}
AgentFileSettingsSnapshot fromJson(const Json& j, const CodingPath& path, AgentFileSettingsSnapshot*) {
    ObjectReader r(j, path);
    AgentFileSettingsSnapshot s;
    s.file = r.required<AgentFileSummary>("file", readSummary);
    s.values = r.requiredValueMap("values");
    return s;
}

Json toJson(const AgentSkipFoldersOutcome& o) {
    Json j = Json::object();
    j["projectPath"] = o.projectPath;
    j["skippedFolders"] = o.skippedFolders;
    j["refreshed"] = o.refreshed;
    return j;
}
AgentSkipFoldersOutcome fromJson(const Json& j, const CodingPath& path, AgentSkipFoldersOutcome*) {
    ObjectReader r(j, path);
    AgentSkipFoldersOutcome o;
    o.projectPath = r.requiredString("projectPath");
    o.skippedFolders = r.requiredStringList("skippedFolders");
    o.refreshed = r.requiredBool("refreshed");
    return o;
}

Json toJson(const AgentFileListRequest& q) {
    Json j = Json::object();
    j["path"] = q.path;
    if (q.language) j["language"] = *q.language;
    if (q.outputAction) j["outputAction"] = rawValue(*q.outputAction);
    j["includeFolders"] = q.includeFolders;
    j["includeShadowItems"] = q.includeShadowItems;
    j["limit"] = q.limit;
    j["offset"] = q.offset;
    return j;
}
AgentFileListRequest fromJson(const Json& j, const CodingPath& path, AgentFileListRequest*) {
    ObjectReader r(j, path);
    auto p = r.pathString("path").value_or("");
    auto language = r.string("language");
    auto action = r.optional<AgentOutputAction>("outputAction", enumReader(agentOutputActionFromRaw));
    auto folders = r.boolean("includeFolders").value_or(false);
    auto shadows = r.boolean("includeShadowItems").value_or(false);
    auto limit = r.integer("limit").value_or(AgentFileListRequest::defaultLimit);
    auto offset = r.integer("offset").value_or(0);
    return AgentFileListRequest(std::move(p), std::move(language), action, folders, shadows, limit, offset);
}

Json toJson(const AgentFilePatch& p) {
    Json j = Json::object();
    j["path"] = p.path;
    if (p.outputAction) j["outputAction"] = rawValue(*p.outputAction);
    if (p.outputFolder) j["outputFolder"] = *p.outputFolder;
    if (p.outputFilename) j["outputFilename"] = *p.outputFilename;
    j["values"] = valueMapToJson(p.values);
    j["literals"] = stringMapToJson(p.literals);
    return j;
}
AgentFilePatch fromJson(const Json& j, const CodingPath& path, AgentFilePatch*) {
    ObjectReader r(j, path);
    AgentFilePatch p;
    p.path = r.pathString("path").value_or("");
    p.outputAction = r.optional<AgentOutputAction>("outputAction", enumReader(agentOutputActionFromRaw));
    p.outputFolder = r.pathString("outputFolder");
    p.outputFilename = r.pathString("outputFilename");
    p.values = r.valueMap("values").value_or(AgentSettingValueMap{});
    p.literals = r.stringMap("literals").value_or(std::map<std::string, std::string>{});
    return p;
}

Json toJson(const AgentFileSchemaRequest& q) {
    Json j = Json::object();
    if (q.path) j["path"] = *q.path;
    if (q.language) j["language"] = *q.language;
    return j;
}
AgentFileSchemaRequest fromJson(const Json& j, const CodingPath& path, AgentFileSchemaRequest*) {
    ObjectReader r(j, path);
    auto p = r.pathString("path");
    return AgentFileSchemaRequest{std::move(p), r.string("language")};
}

Json toJson(const AgentSkipFoldersRequest& q) {
    Json j = Json::object();
    j["paths"] = q.paths;
    j["skipped"] = q.skipped;
    j["wait"] = q.wait;
    j["timeoutSeconds"] = q.timeoutSeconds;
    return j;
}
AgentSkipFoldersRequest fromJson(const Json& j, const CodingPath& path, AgentSkipFoldersRequest*) {
    ObjectReader r(j, path);
    AgentSkipFoldersRequest q;
    q.paths = r.pathList("paths").value_or(std::vector<std::string>{});
    q.skipped = r.boolean("skipped").value_or(true);
    q.wait = r.boolean("wait").value_or(true);
    q.timeoutSeconds = r.number("timeoutSeconds").value_or(600);
    return q;
}

PELORIN_AGENT_CODING(AgentFileSummary)
PELORIN_AGENT_CODING(AgentFileList)
PELORIN_AGENT_CODING(AgentFileSettingsSnapshot)
PELORIN_AGENT_CODING(AgentSkipFoldersOutcome)
PELORIN_AGENT_CODING(AgentFileListRequest)
PELORIN_AGENT_CODING(AgentFilePatch)
PELORIN_AGENT_CODING(AgentFileSchemaRequest)
PELORIN_AGENT_CODING(AgentSkipFoldersRequest)

} // namespace pelorin
