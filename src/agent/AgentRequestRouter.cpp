/*
 * Takes a request through a fixed series of steps, in which the first problem becomes a refusal
 * with a sentence for people to read: body size, endpoint, method, then decoding of the body. The
 * endpoint table is included three times under different macros, giving the commands, their names
 * and the decoding switch, so these follow the table without being edited. Decoding yields a typed
 * record that travels inside the command.
 */
#include "agent/AgentRequestRouter.h"

#include "agent/wire/AgentCoding.h"
#include "agent/wire/AgentWorkReport.h"

#include <cctype>

namespace pelorin {

namespace {

using E = AgentRequestRouter::Endpoint;
using K = AgentCommandKind;

// The command of each endpoint, in the order of Endpoint.
constexpr K kCommands[] = {
#define PELORIN_ENDPOINT(Name, Method, Path, Kind, Request, Summary) K::Kind,
#define PELORIN_CLIENT_VERB(Word, Parser)
#include "agent/AgentEndpointTable.inc"
};
// Checks only the number of rows. commandKind indexes the array by the endpoint's value, so the
// order has to match as well.
static_assert(std::size(kCommands) == AgentRequestRouter::endpointCount);

// In the order of AgentCommandKind.
constexpr std::string_view kCommandNames[] = {
#define PELORIN_ENDPOINT(Name, Method, Path, Kind, Request, Summary) #Kind,
#define PELORIN_CLIENT_VERB(Word, Parser)
#include "agent/AgentEndpointTable.inc"
};

const AgentEndpointRow& row(E e) { return agentEndpointRow(e); }

// An object rather than a function, so that a call never finds std::quoted
// (which a std::string argument brings in wherever <iomanip> is included).
const auto quoted = [](std::string_view s) { return "\"" + std::string(s) + "\""; };

// Turns a decoding error into the sentence sent to the client. An empty coding path means the body
// itself is at fault; otherwise the field is named by its joined path, such as "paths.1" for the
// second item of paths.
std::string explanation(const AgentDecodingError& error) {
    switch (error.kind()) {
        case AgentDecodingError::Kind::typeMismatch:
            if (error.codingPath().empty())
                return "The body is not a JSON object, which every request's body is.";
            return "The field " + quoted(error.joinedPath()) + " is the wrong type.";
        case AgentDecodingError::Kind::valueNotFound:
            return "The field " + quoted(error.joinedPath()) + " was null.";
        case AgentDecodingError::Kind::keyNotFound: {
            const auto& path = error.codingPath();
            // Names just the last part of the path, unlike the other cases. The test for an empty
            // path is needed because back() on an empty container is undefined.
            return "The field " + quoted(path.empty() ? std::string() : path.back()) + " is required.";
        }
    case AgentDecodingError::Kind::dataCorrupted:
        if (error.codingPath().empty()) {
            // Words of the reader's own about the whole body stand.
            const std::string_view what = error.what();
            // Lets through a message such as "The body nests arrays or objects more than 512
            // levels deep." Anything else is replaced by the general sentence.
            return what.starts_with("The body ") ? std::string(what) : "The body is not valid JSON.";
        }
        return "The field " + quoted(error.joinedPath()) + " could not be read.";
    }
    return "The body could not be read.";
}

template <class T>
AgentRequestRouter::Outcome decode(K kind, std::string_view body) {
    try {
        // An empty body is read as an empty object, so a request whose fields are optional may be
        // sent without one.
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

// A read-only endpoint's body is not read.
template <>
AgentRequestRouter::Outcome decode<std::monostate>(K kind, std::string_view) {
    return AgentRequestRouter::Outcome::makeCommand(AgentCommand{kind, {}});
}

// Each table row becomes a case that decodes its own request type. PELORIN_ENDPOINT is defined
// anew for each inclusion, so the table has to undefine it at its end.
AgentRequestRouter::Outcome commandFor(E endpoint, std::string_view body) {
    switch (endpoint) {
#define PELORIN_ENDPOINT(Name, Method, Path, Kind, Request, Summary) \
    case E::Name: return decode<Request>(K::Kind, body);
#define PELORIN_CLIENT_VERB(Word, Parser)
#include "agent/AgentEndpointTable.inc"
    }
    // Reached only with a value that is not in the table; the return also covers the path after
    // the switch.
    return AgentRequestRouter::Outcome::refuse(AgentTransportErrorCode::unknownEndpoint, "");
}

} // namespace

// Indexes names listed in table order, so AgentCommandKind has to have one enumerator per row, in
// that same order.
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
    // The row's index is the endpoint's value, so rows and enumerators must stay in the same
    // order. The match is exact, letter case included.
    for (std::size_t i = 0; i < endpointCount; ++i)
        if (kAgentEndpointRows[i].path == raw) return static_cast<E>(i);
    return std::nullopt;
}

std::optional<E> AgentRequestRouter::endpointForPath(std::string_view path) {
    // The length test keeps "/" from becoming empty. Since one slash goes, "/v1/status//" becomes
    // "/v1/status/" and matches nothing.
    if (path.size() >= 2 && path.back() == '/') path.remove_suffix(1);
    return endpointFromRaw(path);
}

bool AgentRequestRouter::isReadOnly(Endpoint e) { return row(e).readOnly; }
std::string_view AgentRequestRouter::methodName(Endpoint e) { return row(e).readOnly ? "GET" : "POST"; }
bool AgentRequestRouter::allows(Endpoint e, std::string_view method) {
    return row(e).readOnly ? (method == "GET" || method == "HEAD") : method == "POST";
}
AgentCommandKind AgentRequestRouter::commandKind(Endpoint e) { return kCommands[static_cast<int>(e)]; }

std::string AgentRequestRouter::pathFromTarget(std::string_view target) {
    // Without the mark, find returns npos and substr keeps the whole target.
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
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string path = pathFromTarget(target);
    auto endpoint = endpointForPath(path);
    // The refusal quotes the path as it was sent, with its trailing slash. This comes before the
    // method test, which needs a known endpoint.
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
