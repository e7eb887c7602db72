// Defines decodeAgentJson/encodeAgentJson for a record from its toJson and
// fromJson overloads. Include after those overloads are declared, then
// instantiate with PELORIN_AGENT_CODING(Type).
#pragma once

#include "agent/wire/AgentWireJson.h"

#define PELORIN_AGENT_CODING(Type)                                                      \
    template <>                                                                         \
    Type decodeAgentJson<Type>(std::string_view text) {                                 \
        return fromJson(wirejson::parseBody(text), wirejson::CodingPath{}, (Type*)nullptr); \
    }                                                                                   \
    template <>                                                                         \
    std::string encodeAgentJson<Type>(const Type& record) {                             \
        return wirejson::dump(toJson(record));                                          \
    }
