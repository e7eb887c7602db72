// JSON coders of the schema records; for source files only.
#pragma once

#include "agent/AgentSchema.h"
#include "agent/wire/AgentWireJson.h"

namespace pelorin {

wirejson::Json toJson(const AgentSchema& schema);
AgentSchema fromJson(const wirejson::Json& j, const wirejson::CodingPath& path, AgentSchema*);

} // namespace pelorin
