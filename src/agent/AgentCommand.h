// One decoded agent request: which endpoint was asked for and its request
// record. The transport passes it to the command layer without looking inside.
// The command kinds and their records come from AgentEndpointTable.inc.
#pragma once

#include "agent/wire/AgentCollectionRecords.h"
#include "agent/wire/AgentFileRecords.h"
#include "agent/wire/AgentGroupRecords.h"
#include "agent/wire/AgentProjectRequests.h"
#include "agent/wire/AgentSettingsRecords.h"
#include "agent/wire/AgentVerbRequests.h"
#include "agent/wire/AgentWorkRequests.h"
#include "log/agentlog/AgentLogQuery.h"

#include <string_view>
#include <type_traits>
#include <variant>

namespace pelorin {

// One case per endpoint, in the order of the endpoint table.
enum class AgentCommandKind {
#define PELORIN_ENDPOINT(Name, Method, Path, Kind, Request, Summary) Kind,
#define PELORIN_CLIENT_VERB(Word, Parser)
#include "agent/AgentEndpointTable.inc"
};

std::string_view name(AgentCommandKind kind);

// The request record of each kind of command (std::monostate: none).
template <AgentCommandKind kind>
struct AgentCommandRequestOf;
#define PELORIN_ENDPOINT(Name, Method, Path, Kind, Request, Summary) \
    template <>                                                      \
    struct AgentCommandRequestOf<AgentCommandKind::Kind> {           \
        using type = Request;                                        \
    };
#define PELORIN_CLIENT_VERB(Word, Parser)
#include "agent/AgentEndpointTable.inc"
template <AgentCommandKind kind>
using AgentCommandRequest = typename AgentCommandRequestOf<kind>::type;

namespace agentcommand {
// A variant of the types given, each once, in the order first given.
template <class Variant, class... Types>
struct OnceEach {
    using type = Variant;
};
template <class... Held, class T, class... Rest>
struct OnceEach<std::variant<Held...>, T, Rest...>
    : OnceEach<std::conditional_t<(std::is_same_v<T, Held> || ...), std::variant<Held...>, std::variant<Held..., T>>,
               Rest...> {};
} // namespace agentcommand

struct AgentCommand {
    // Every request record of the table, each once.
    using Request = typename agentcommand::OnceEach<std::variant<std::monostate>
#define PELORIN_ENDPOINT(Name, Method, Path, Kind, Request, Summary) , Request
#define PELORIN_CLIENT_VERB(Word, Parser)
#include "agent/AgentEndpointTable.inc"
                                                    >::type;

    AgentCommandKind kind = AgentCommandKind::status;
    // std::monostate for the commands without a body.
    Request request;

    // The request record; throws std::bad_variant_access when the command
    // carries another record.
    template <class T>
    const T& record() const { return std::get<T>(request); }

    bool operator==(const AgentCommand&) const = default;
};

} // namespace pelorin
