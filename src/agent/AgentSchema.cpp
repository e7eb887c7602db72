/*
 * Pairs each field of the schema records with its JSON key, the schema's table taking in the
 * endpoint's for its list.
 */
#include "agent/AgentSchema.h"

#include "agent/AgentSchemaJson.h"
#include "agent/wire/AgentWireMembers.h"

namespace pelorin {

using namespace wirejson;

namespace {

auto membersOf(const AgentSchemaEndpoint*) {
    using R = AgentSchemaEndpoint;
    return std::tuple{required("method", &R::method), required("path", &R::path), required("summary", &R::summary)};
}

auto membersOf(const AgentSchema*) {
    using R = AgentSchema;
    // The null pointer only picks the overload by its type; the parameter is unnamed, so it is
    // never dereferenced.
    const auto endpoint = objectCoding<AgentSchemaEndpoint>(membersOf(static_cast<const AgentSchemaEndpoint*>(nullptr)));
    return std::tuple{required("version", &R::version), required("endpoints", &R::endpoints, listOf(endpoint)),
                      required("notes", &R::notes)};
}

} // namespace

PELORIN_WIRE_RECORD(AgentSchema)

} // namespace pelorin
