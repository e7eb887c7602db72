/*
 * Ties the fields of the settings and defaults records to their JSON member names. Each membersOf
 * overload returns a tuple of entries pairing a name with a member pointer and marking it
 * required, optional or defaulted. The pointer parameter has no name and is never read; its type
 * alone selects the overload. The macro lines at the end take up the same records.
 */
#include "agent/wire/AgentSettingsRecords.h"

#include "agent/wire/AgentWireRecords.h"

namespace pelorin {

using namespace wirejson;

namespace {

auto membersOf(const AgentSettingsSnapshot*) {
    using R = AgentSettingsSnapshot;
    return std::tuple{required("projectPath", &R::projectPath), required("project", &R::project),
                      required("languages", &R::languages)};
}

// Path, values and literals are marked defaulted, whereas the fields that narrow the target are
// optional. Path alone also carries filePath().
auto membersOf(const AgentSettingsPatch*) {
    using R = AgentSettingsPatch;
    return std::tuple{defaulted("path", &R::path, filePath()),
                      optional("language", &R::language),
                      optional("fileExtension", &R::fileExtension),
                      optional("group", &R::group),
                      optional("row", &R::row),
                      defaulted("values", &R::values),
                      defaulted("literals", &R::literals)};
}

// Language and fileExtension are optional because a project-wide patch has neither to report.
auto membersOf(const AgentSettingsOutcome*) {
    using R = AgentSettingsOutcome;
    return std::tuple{required("projectPath", &R::projectPath),
                      required("applied", &R::applied),
                      required("propagatedSettings", &R::propagatedSettings),
                      required("outputPathsStale", &R::outputPathsStale),
                      optional("language", &R::language),
                      optional("fileExtension", &R::fileExtension)};
}

auto membersOf(const AgentDefaultsSnapshot*) {
    using R = AgentDefaultsSnapshot;
    return std::tuple{required("project", &R::project), required("languages", &R::languages)};
}

auto membersOf(const AgentDefaultsPatch*) {
    using R = AgentDefaultsPatch;
    return std::tuple{optional("language", &R::language), defaulted("values", &R::values),
                      defaulted("literals", &R::literals)};
}

// The braces deduce a one-element tuple, so this record has the same shape as the larger ones.
auto membersOf(const AgentDefaultsSchemaRequest*) {
    using R = AgentDefaultsSchemaRequest;
    return std::tuple{optional("language", &R::language)};
}

auto membersOf(const AgentDefaultsOutcome*) {
    using R = AgentDefaultsOutcome;
    return std::tuple{required("applied", &R::applied), optional("language", &R::language)};
}

} // namespace

// These lines must follow the overloads, since a function returning auto cannot be used before its
// body is seen. The overloads are local to this source file, so a new record needs both its
// membersOf and its line here.
PELORIN_WIRE_RECORD(AgentSettingsSnapshot)
PELORIN_WIRE_RECORD(AgentSettingsPatch)
PELORIN_WIRE_TEXT_RECORD(AgentSettingsOutcome)
PELORIN_WIRE_RECORD(AgentDefaultsSnapshot)
PELORIN_WIRE_RECORD(AgentDefaultsPatch)
PELORIN_WIRE_RECORD(AgentDefaultsSchemaRequest)
PELORIN_WIRE_RECORD(AgentDefaultsOutcome)

} // namespace pelorin
