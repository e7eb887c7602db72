/*
 * Ties the file records to JSON and holds the bounds of a file listing. Each membersOf() overload
 * pairs JSON keys with fields, and the macros at the end name the records that get a coding. The
 * two clamp functions are shared: the listing request's constructor calls them and its member list
 * hands them to adjusted(), so a request built in code and one read from JSON meet the same
 * bounds.
 */
#include "agent/wire/AgentFileRecords.h"

#include "agent/wire/AgentWireRecords.h"

namespace pelorin {

// The strings go by position in the enum, so "compile" belongs to the case whose model number is
// 0.
PELORIN_RAW_ENUM(AgentOutputAction, agentOutputActionFromRaw, "compile", "ignore", "copy")

std::int64_t AgentFileListRequest::clampedLimit(std::int64_t limit) {
    // Moves a limit into the range 1 to maximumLimit instead of rejecting it: 0 and -5 give 1,
    // 9000 gives 5000, and 500 stays.
    if (limit < 1) return 1;
    if (limit > maximumLimit) return maximumLimit;
    return limit;
}

// There is no upper bound: -20 gives 0, while 40 stays 40 even if the listing is shorter than
// that.
std::int64_t AgentFileListRequest::clampedOffset(std::int64_t offset) { return offset < 1 ? 0 : offset; }

// Numbers out of range are corrected without an error, so the stored values can differ from the
// arguments: a limit of 0 and an offset of -1 are kept as 1 and 0.
AgentFileListRequest::AgentFileListRequest(std::string path_, std::optional<std::string> language_,
                                           std::optional<AgentOutputAction> outputAction_, bool includeFolders_,
                                           bool includeShadowItems_, std::int64_t limit_, std::int64_t offset_)
    : path(std::move(path_)), language(std::move(language_)), outputAction(outputAction_),
      includeFolders(includeFolders_), includeShadowItems(includeShadowItems_), limit(clampedLimit(limit_)),
      offset(clampedOffset(offset_)) {}

using namespace wirejson;

namespace {

const auto outputAction = rawEnum(agentOutputActionFromRaw);

// The flags are listed as required, so a missing one is not quietly taken for false.
auto membersOf(const AgentFileSummary*) {
    using R = AgentFileSummary;
    return std::tuple{required("path", &R::path),
                      required("relativePath", &R::relativePath),
                      required("isFolder", &R::isFolder),
                      optional("language", &R::language),
                      required("outputAction", &R::outputAction, outputAction),
                      // An empty output path is left out, like an absent one.
                      optional("outputPath", &R::outputPath).leftOutWhen([](const std::string& p) { return p.empty(); }),
                      required("outputPathIsChosen", &R::outputPathIsChosen),
                      required("outputActionIsChosen", &R::outputActionIsChosen),
                      required("outputIsOutsideProject", &R::outputIsOutsideProject),
                      required("isShadowItem", &R::isShadowItem),
                      required("isSkipped", &R::isSkipped),
                      required("exists", &R::exists)};
}

auto membersOf(const AgentFileList*) {
    using R = AgentFileList;
    return std::tuple{required("projectPath", &R::projectPath), required("files", &R::files), required("total", &R::total),
                      required("offset", &R::offset), required("truncated", &R::truncated)};
}

auto membersOf(const AgentFileSettingsSnapshot*) {
    using R = AgentFileSettingsSnapshot;
    // warnings is defaulted, not required, because an empty list is not written: a reply without
    // the key has to be readable as one with no warnings.
    return std::tuple{required("file", &R::file), required("values", &R::values),
                      defaulted("warnings", &R::warnings).leftOutWhen([](const std::vector<std::string>& w) {
                          return w.empty();
                      })};
}

auto membersOf(const AgentSkipFoldersOutcome*) {
    using R = AgentSkipFoldersOutcome;
    return std::tuple{required("projectPath", &R::projectPath), required("skippedFolders", &R::skippedFolders),
                      required("refreshed", &R::refreshed)};
}

auto membersOf(const AgentFileListRequest*) {
    using R = AgentFileListRequest;
    return std::tuple{defaulted("path", &R::path, filePath()),
                      optional("language", &R::language),
                      optional("outputAction", &R::outputAction, outputAction),
                      defaulted("includeFolders", &R::includeFolders),
                      defaulted("includeShadowItems", &R::includeShadowItems),
                      defaulted("limit", &R::limit).adjusted(AgentFileListRequest::clampedLimit),
                      defaulted("offset", &R::offset).adjusted(AgentFileListRequest::clampedOffset)};
}

auto membersOf(const AgentFilePatch*) {
    using R = AgentFilePatch;
    // The action, folder and file name are optional, so a patch can leave them unmentioned. An
    // empty string still counts as given here, unlike the summary's output path, which has a rule
    // to leave it out.
    return std::tuple{defaulted("path", &R::path, filePath()),
                      optional("outputAction", &R::outputAction, outputAction),
                      optional("outputFolder", &R::outputFolder, filePath()),
                      optional("outputFilename", &R::outputFilename, filePath()),
                      defaulted("values", &R::values),
                      defaulted("literals", &R::literals)};
}

auto membersOf(const AgentFileSchemaRequest*) {
    using R = AgentFileSchemaRequest;
    return std::tuple{optional("path", &R::path, filePath()), optional("language", &R::language)};
}

auto membersOf(const AgentSkipFoldersRequest*) {
    using R = AgentSkipFoldersRequest;
    // The timeout has no adjusted() rule, so this list lets zero or a negative number through as
    // given.
    return std::tuple{defaulted("paths", &R::paths, filePathList()), defaulted("skipped", &R::skipped),
                      defaulted("wait", &R::wait), defaulted("timeoutSeconds", &R::timeoutSeconds)};
}

} // namespace

PELORIN_WIRE_TEXT_RECORD(AgentFileSummary)
PELORIN_WIRE_TEXT_RECORD(AgentFileList)
PELORIN_WIRE_RECORD(AgentFileSettingsSnapshot)
PELORIN_WIRE_RECORD(AgentSkipFoldersOutcome)
PELORIN_WIRE_RECORD(AgentFileListRequest)
PELORIN_WIRE_RECORD(AgentFilePatch)
PELORIN_WIRE_RECORD(AgentFileSchemaRequest)
PELORIN_WIRE_RECORD(AgentSkipFoldersRequest)

} // namespace pelorin
