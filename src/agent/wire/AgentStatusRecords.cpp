/*
 * Turns the application's status, its running build and project summaries into JSON and back. Each
 * record has one member list, and the macros at the end build its coders from that list, so
 * writing and reading share keys and order. Build identifiers pass through agentCanonicalUuid both
 * ways.
 */
#include "agent/wire/AgentStatusRecords.h"

#include "agent/wire/AgentWireRecords.h"

#include <cctype>

namespace pelorin {

std::optional<std::string> agentCanonicalUuid(const std::string& text) {
    // With the length fixed at 36 first, the loop needs to test only which character stands where.
    if (text.size() != 36) return std::nullopt;
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The first group fills 0 to 7, so a dash stands at 8; four digits fill 9 to 12, so the
        // next stands at 13.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash) {
            if (out[i] != '-') return std::nullopt;
        } else {
            // The cast is needed because the character functions are undefined for negative
            // values, which a plain char holds for bytes above 127.
            if (!std::isxdigit(static_cast<unsigned char>(out[i]))) return std::nullopt;
            out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
        }
    }
    return out;
}

using namespace wirejson;

namespace {

// A build's UUID: written upper-case; read only in the 8-4-4-4-12 form.
struct UuidCoding : PlainCoding<std::string> {
    // Writing never fails: an identifier that is not in UUID form goes out unchanged, though
    // read() would refuse it.
    Json tree(const std::string& v) const { return Json(agentCanonicalUuid(v).value_or(v)); }
    void text(std::string& out, const std::string& v) const { appendString(out, agentCanonicalUuid(v).value_or(v)); }
    std::string read(const Json& j, const CodingPath& path) const {
        auto uuid = agentCanonicalUuid(readString(j, path));
        if (!uuid) throwDataCorrupted(path, "Attempted to decode UUID from invalid UUID string.");
        return *uuid;
    }
};

// The unnamed pointer only selects the overload; the macros pass null. Keys not listed here are
// ignored on reading.
auto membersOf(const AgentProjectSummary*) {
    using R = AgentProjectSummary;
    return std::tuple{required("path", &R::path),
                      required("name", &R::name),
                      required("isFramework", &R::isFramework),
                      required("isEnabled", &R::isEnabled),
                      required("usesBuildFolder", &R::usesBuildFolder),
                      optional("buildFolderName", &R::buildFolderName),
                      optional("group", &R::group)};
}

auto membersOf(const AgentActiveBuild*) {
    using R = AgentActiveBuild;
    return std::tuple{required("identifier", &R::identifier, UuidCoding{}),
                      required("projectPath", &R::projectPath),
                      required("projectName", &R::projectName),
                      required("itemsTotal", &R::itemsTotal),
                      required("itemsCompleted", &R::itemsCompleted)};
}

// The counts are signed, so a negative one still reads, while a negative logCursor raises
// dataCorrupted.
auto membersOf(const AgentStatus*) {
    using R = AgentStatus;
    return std::tuple{required("isIndexing", &R::isIndexing),
                      required("isCompiling", &R::isCompiling),
                      required("isFileWatchingPaused", &R::isFileWatchingPaused),
                      optional("activeBuild", &R::activeBuild),
                      required("projectCount", &R::projectCount),
                      required("frameworkCount", &R::frameworkCount),
                      required("logCursor", &R::logCursor),
                      optional("toolsNotKeptFrom", &R::toolsNotKeptFrom)};
}

} // namespace

// The status's text writer reaches the active build through RecordCoding, which uses the build's
// writeJson and would fall back to dumping its tree without one.
PELORIN_WIRE_RECORD(AgentProjectSummary)
PELORIN_WIRE_CODING(AgentProjectSummaryList, DefaultCoding<AgentProjectSummaryList>{})
PELORIN_WIRE_TEXT_RECORD(AgentActiveBuild)
PELORIN_WIRE_TEXT_RECORD(AgentStatus)

} // namespace pelorin
