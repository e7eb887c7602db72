/*
 * Ties the collection records to their JSON form. Each membersOf() overload pairs a record's JSON
 * keys with its fields, and the macros at the end name the types that get a coding. Enums go
 * through two shared coders for their raw strings, while the map of rows per kind has a coder of
 * its own because its keys are enum values. The floor of 0 for a reorder position stands both in
 * the constructor and in the member list, so the two have to change together.
 */
#include "agent/wire/AgentCollectionRecords.h"

#include "agent/wire/AgentWireRecords.h"

namespace pelorin {

// The strings are passed without the enumerators, so each belongs to the case at the same position
// in the header: "buildSteps" is second in both.
PELORIN_RAW_ENUM(AgentCollectionKind, agentCollectionKindFromRaw, "hooks", "buildSteps", "webpPresets", "userLanguages")
PELORIN_RAW_ENUM(AgentBuildStepType, agentBuildStepTypeFromRaw, "processItems", "processRemainingItems", "runScript")

AgentCollectionReorderRequest::AgentCollectionReorderRequest(std::string path_, AgentCollectionKind kind_, std::string id_,
                                                             std::int64_t position_)
    : path(std::move(path_)), kind(kind_), id(std::move(id_)), position(position_ < 0 ? 0 : position_) {}

using namespace wirejson;

namespace {

const auto collectionKind = rawEnum(agentCollectionKindFromRaw);
const auto buildStepType = rawEnum(agentBuildStepTypeFromRaw);

// The rows of each kind, under the kind's raw value, in the kinds' order.
struct CollectionsCoding {
    using Value = std::map<AgentCollectionKind, std::vector<AgentCollectionRow>>;
    DefaultCoding<std::vector<AgentCollectionRow>> rows;

    // std::map walks its keys in enum order, so hooks come before buildSteps whatever the order of
    // insertion. A kind without an entry is not written, while one with an empty list is.
    Json tree(const Value& collections) const {
        Json out = Json::object();
        for (const auto& [kind, list] : collections) out[std::string(rawValue(kind))] = rows.tree(list);
        return out;
    }
    // An empty object gives an empty map. One unknown key rejects the whole object: for "foo" the
    // error's path ends in foo, which shows the caller the key at fault.
    Value read(const Json& j, const CodingPath& path) const {
        if (!j.is_object()) throwTypeMismatch(path);
        Value out;
        for (auto it = j.begin(); it != j.end(); ++it) {
            auto kind = agentCollectionKindFromRaw(it.key());
            if (!kind) throwDataCorrupted(appending(path, it.key()), "Unknown collection kind.");
            // throwDataCorrupted() has to leave by exception, as kind is dereferenced here without
            // another test. The key joins the path so that an error inside the rows names its
            // kind.
            out[*kind] = rows.read(it.value(), appending(path, it.key()));
        }
        return out;
    }
};

// The pointer parameter has no name and is not read; its type alone picks the overload for a
// record. Fields held in std::optional are listed as optional, so a row can do without a position.
auto membersOf(const AgentCollectionRow*) {
    using R = AgentCollectionRow;
    return std::tuple{required("id", &R::id),
                      required("name", &R::name),
                      optional("position", &R::position),
                      optional("buildStepType", &R::buildStepType, buildStepType),
                      optional("matches", &R::matches),
                      required("values", &R::values)};
}

auto membersOf(const AgentCollectionList*) {
    using R = AgentCollectionList;
    return std::tuple{required("projectPath", &R::projectPath), required("collections", &R::collections, CollectionsCoding{})};
}

auto membersOf(const AgentCollectionListRequest*) {
    using R = AgentCollectionListRequest;
    return std::tuple{defaulted("path", &R::path, filePath()), optional("kind", &R::kind, collectionKind)};
}

auto membersOf(const AgentCollectionAddRequest*) {
    using R = AgentCollectionAddRequest;
    return std::tuple{defaulted("path", &R::path, filePath()),
                      defaulted("kind", &R::kind, collectionKind),
                      optional("buildStepType", &R::buildStepType, buildStepType),
                      optional("fileExtension", &R::fileExtension),
                      defaulted("values", &R::values),
                      defaulted("literals", &R::literals)};
}

auto membersOf(const AgentCollectionRemoveRequest*) {
    using R = AgentCollectionRemoveRequest;
    return std::tuple{defaulted("path", &R::path, filePath()), defaulted("kind", &R::kind, collectionKind),
                      defaulted("id", &R::id)};
}

auto membersOf(const AgentCollectionReorderRequest*) {
    using R = AgentCollectionReorderRequest;
    // adjusted() gets the constructor's rule because this list names the field itself, past the
    // constructor: -3 becomes 0 and 4 stays 4.
    return std::tuple{defaulted("path", &R::path, filePath()), defaulted("kind", &R::kind, collectionKind),
                      defaulted("id", &R::id),
                      defaulted("position", &R::position).adjusted([](std::int64_t p) { return p < 0 ? std::int64_t{0} : p; })};
}

auto membersOf(const AgentCollectionPatch*) {
    using R = AgentCollectionPatch;
    return std::tuple{defaulted("path", &R::path, filePath()), defaulted("kind", &R::kind, collectionKind),
                      defaulted("id", &R::id), defaulted("values", &R::values), defaulted("literals", &R::literals)};
}

auto membersOf(const AgentCollectionSchemaRequest*) {
    return std::tuple{optional("kind", &AgentCollectionSchemaRequest::kind, collectionKind)};
}

} // namespace

// The row list is a plain vector with no membersOf() of its own, so it is given its coder
// directly.
PELORIN_WIRE_RECORD(AgentCollectionRow)
PELORIN_WIRE_CODING(AgentCollectionRowList, DefaultCoding<AgentCollectionRowList>{})
PELORIN_WIRE_RECORD(AgentCollectionList)
PELORIN_WIRE_RECORD(AgentCollectionListRequest)
PELORIN_WIRE_RECORD(AgentCollectionAddRequest)
PELORIN_WIRE_RECORD(AgentCollectionRemoveRequest)
PELORIN_WIRE_RECORD(AgentCollectionReorderRequest)
PELORIN_WIRE_RECORD(AgentCollectionPatch)
PELORIN_WIRE_RECORD(AgentCollectionSchemaRequest)

} // namespace pelorin
