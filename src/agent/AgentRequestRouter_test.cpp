/*
 * Pins how requests become commands or refusals, down to the wording of the refusals. One table
 * lists requests that must be refused, another those that must be accepted, and further tests
 * cover empty bodies, the size limit and a walk over the endpoint table. The walk shows that
 * endpoints, paths, methods and commands agree with one another, and the last test holds the
 * published schema against the same table.
 */
#include "agent/AgentRequestRouter.h"
#include "agent/AgentSchema.h"

#include <gtest/gtest.h>

#include <set>

namespace pelorin {
namespace {

using Code = AgentTransportErrorCode;
using Outcome = AgentRequestRouter::Outcome;

// The body defaults to empty, which POST endpoints read as {} and read-only ones ignore. A fresh
// router per call is enough, as it keeps no state.
Outcome route(const std::string& method, const std::string& target, const std::string& body = "") {
    return AgentRequestRouter().route(method, target, body);
}

struct RefusalCase {
    const char* method;
    const char* target;
    // A std::string and not a literal like its neighbours, because some bodies are built at run
    // time and one is over a megabyte long.
    std::string body;
    Code code;
    const char* detail;
};

TEST(AgentRequestRouter, RefusalsAndTheirExactTexts) {
    // One byte over the limit, the smallest body that must be refused.
    const std::string big(AgentRequestRouter::maximumBodyBytes + 1, 'x');
    // 600 levels of arrays; an object holding 512 levels, one too many; and
    // one holding 511, the deepest a body may be.
    const std::string deepArrays = std::string(2000, '[') + std::string(2000, ']');
    // The object counts as a level too: 1 + 512 makes 513, one more than allowed.
    const std::string deepMember = "{\"values\":" + std::string(512, '[') + std::string(512, ']') + "}";
    // Here 1 + 511 makes exactly 512, so the depth test passes and the refusal is about the type
    // of "limit" instead. That difference shows on which side of the limit the body fell.
    const std::string shallowEnough = "{\"limit\":" + std::string(511, '[') + std::string(511, ']') + "}";
    const RefusalCase cases[] = {
        {"GET", "/v1/status//", "", Code::unknownEndpoint,
         "There is no endpoint at \"/v1/status//\". Ask GET /v1/schema for the ones there are."},
        {"GET", "/v1/Status", "", Code::unknownEndpoint,
         "There is no endpoint at \"/v1/Status\". Ask GET /v1/schema for the ones there are."},
        {"GET", "/V1/status", "", Code::unknownEndpoint,
         "There is no endpoint at \"/V1/status\". Ask GET /v1/schema for the ones there are."},
        {"GET", "/", "", Code::unknownEndpoint,
         "There is no endpoint at \"/\". Ask GET /v1/schema for the ones there are."},
        {"GET", "", "", Code::unknownEndpoint,
         "There is no endpoint at \"\". Ask GET /v1/schema for the ones there are."},
        {"GET", "/v1/nothing/?x=1", "", Code::unknownEndpoint,
         "There is no endpoint at \"/v1/nothing/\". Ask GET /v1/schema for the ones there are."},
        {"GET", "/v1/statu%73", "", Code::unknownEndpoint,
         "There is no endpoint at \"/v1/statu%73\". Ask GET /v1/schema for the ones there are."},
        {"DELETE", "/v1/nowhere", "", Code::unknownEndpoint,
         "There is no endpoint at \"/v1/nowhere\". Ask GET /v1/schema for the ones there are."},
        {"POST", "/v1/status", "", Code::methodNotAllowed,
         "POST is not accepted at \"/v1/status\"; use GET."},
        {"HEAD", "/v1/log", "", Code::methodNotAllowed, "HEAD is not accepted at \"/v1/log\"; use POST."},
        {"delete", "/v1/log/?q", "", Code::methodNotAllowed,
         "DELETE is not accepted at \"/v1/log/\"; use POST."},
        // Size comes before everything, even an unknown path or a wrong method.
        {"GET", "/v1/status", big, Code::bodyTooLarge, "A request body may be at most 1048576 bytes."},
        {"GET", "/v1/nowhere", big, Code::bodyTooLarge, "A request body may be at most 1048576 bytes."},
        // A wrong method comes before the body, and so does an unknown path.
        {"GET", "/v1/log", "not json", Code::methodNotAllowed,
         "GET is not accepted at \"/v1/log\"; use POST."},
        {"POST", "/v1/nowhere", "not json", Code::unknownEndpoint,
         "There is no endpoint at \"/v1/nowhere\". Ask GET /v1/schema for the ones there are."},
        {"POST", "/v1/log", "not json", Code::malformedBody, "The body is not valid JSON."},
        {"POST", "/v1/log", "[1]", Code::malformedBody,
         "The body is not a JSON object, which every request's body is."},
        {"POST", "/v1/log", "\"text\"", Code::malformedBody,
         "The body is not a JSON object, which every request's body is."},
        {"POST", "/v1/log", deepArrays, Code::malformedBody,
         "The body nests arrays or objects more than 512 levels deep."},
        {"POST", "/v1/settings/set", deepArrays, Code::malformedBody,
         "The body nests arrays or objects more than 512 levels deep."},
        {"POST", "/v1/settings/set", deepMember, Code::malformedBody,
         "The body nests arrays or objects more than 512 levels deep."},
        {"POST", "/v1/log", shallowEnough, Code::malformedBody, "The field \"limit\" is the wrong type."},
        {"POST", "/v1/projects/enabled", R"({"enabled":"yes"})", Code::malformedBody,
         "The field \"enabled\" is the wrong type."},
        {"POST", "/v1/process", R"({"paths":["a",1]})", Code::malformedBody,
         "The field \"paths.1\" is the wrong type."},
        {"POST", "/v1/process", R"({"mode":"Exactly"})", Code::malformedBody,
         "The field \"mode\" could not be read."},
        {"POST", "/v1/settings/set", R"({"values":{"x":{"y":1}}})", Code::malformedBody,
         "The field \"values.x\" could not be read."},
        {"POST", "/v1/groups/add", R"({"name":5})", Code::malformedBody,
         "The field \"name\" is the wrong type."},
        // A path with a NUL would be cut there and name another file.
        {"POST", "/v1/projects/enabled", R"({"path":"/x/site1\u0000zzz","enabled":false})",
         Code::malformedBody, "The field \"path\" could not be read."},
        {"POST", "/v1/process", R"({"paths":["/x/a.scss","/x/site1\u0000/b.scss"]})", Code::malformedBody,
         "The field \"paths.1\" could not be read."},
        {"POST", "/v1/files/set", R"({"path":"/x/a.scss","outputFolder":"/x/out\u0000"})",
         Code::malformedBody, "The field \"outputFolder\" could not be read."},
        {"POST", "/v1/wait", R"({"projectPath":"\u0000"})", Code::malformedBody,
         "The field \"projectPath\" could not be read."},
        // Numbers out of range are named at their member, in the router's words.
        {"POST", "/v1/log", R"({"limit":1e400})", Code::malformedBody,
         "The field \"limit\" could not be read."},
        {"POST", "/v1/settings/set", R"({"path":"/x","values":{"a":[1],"b":[2,-1e999]}})",
         Code::malformedBody, "The field \"values.b.1\" could not be read."},
        {"POST", "/v1/wait", R"({"since":123456789012345678901234567890})", Code::malformedBody,
         "The field \"since\" could not be read."},
        {"POST", "/v1/log", "1e400", Code::malformedBody, "The body is not valid JSON."},
        // A null inside a list or a map is a null, not a wrong type.
        {"POST", "/v1/process", R"({"paths":["/a",null]})", Code::malformedBody,
         "The field \"paths.1\" was null."},
        {"POST", "/v1/settings/set", R"({"literals":{"x":null}})", Code::malformedBody,
         "The field \"literals.x\" was null."},
        {"POST", "/v1/packages", R"({"saveTo":[null]})", Code::malformedBody,
         "The field \"saveTo.0\" was null."},
    };
    for (const auto& c : cases) {
        // The trace names method and target only, so rows that share both have to be told apart by
        // the detail in the failure.
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        auto outcome = route(c.method, c.target, c.body);
        // Ends the test at the first request wrongly accepted, as such an outcome has no refusal
        // to compare.
        ASSERT_FALSE(outcome.isCommand());
        EXPECT_EQ(outcome.refusal, c.code);
        // Compares the full sentence: clients see this text, so a change of wording has to be made
        // here as well.
        EXPECT_EQ(outcome.detail, std::optional<std::string>(c.detail));
    }
}

TEST(AgentRequestRouter, AcceptedTargetsAndMethods) {
    struct Case {
        const char* method;
        const char* target;
        AgentCommandKind kind;
    };
    // Covers a trailing slash, a query, a fragment with a question mark inside it, lower-case
    // methods, and HEAD where GET is accepted. Some commands are not named after their path:
    // "/v1/wait" gives waitForQuiet and "/v1/check" gives checkSyntax.
    const Case cases[] = {
        {"GET", "/v1/status/", AgentCommandKind::status},
        {"GET", "/v1/status?verbose=1#top", AgentCommandKind::status},
        {"GET", "/v1/status#x?y", AgentCommandKind::status},
        {"get", "/v1/status", AgentCommandKind::status},
        {"HEAD", "/v1/projects", AgentCommandKind::projects},
        {"HEAD", "/v1/schema", AgentCommandKind::schema},
        {"post", "/v1/log", AgentCommandKind::log},
        {"POST", "/v1/projects/remove", AgentCommandKind::removeProject},
        {"POST", "/v1/settings", AgentCommandKind::settings},
        {"POST", "/v1/files/settings", AgentCommandKind::fileSettings},
        {"POST", "/v1/wait", AgentCommandKind::waitForQuiet},
        {"POST", "/v1/check", AgentCommandKind::checkSyntax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto outcome = route(c.method, c.target);
        // The next line dereferences the command, so a refusal has to stop the test here; its
        // detail is printed as the reason.
        ASSERT_TRUE(outcome.isCommand()) << outcome.detail.value_or("");
        EXPECT_EQ(outcome.command->kind, c.kind);
    }
    // The settings listing may be narrowed to one language.
    EXPECT_EQ(route("POST", "/v1/settings", R"({"path":"/p"})").command->record<AgentSettingsListRequest>(),
              (AgentSettingsListRequest{"/p", std::nullopt}));
    // The language is passed on as given; the request above, without one, must keep it absent and
    // not turn it into an empty string.
    EXPECT_EQ(route("POST", "/v1/settings", R"({"path":"/p","language":"sass"})").command->record<AgentSettingsListRequest>(),
              (AgentSettingsListRequest{"/p", "sass"}));
}

TEST(AgentRequestRouter, BodiesOfReadOnlyEndpointsAreNotRead) {
    // The same text is refused as malformed at "/v1/log". Here the command carries the empty
    // record, as no part of the body is looked at.
    EXPECT_EQ(route("GET", "/v1/status", "not json").command, (AgentCommand{AgentCommandKind::status, {}}));
}

TEST(AgentRequestRouter, EmptyBodyReadsAsEmptyObject) {
    // Compares whole outcomes, so the kind and the decoded record must both agree.
    EXPECT_EQ(route("POST", "/v1/log", ""), route("POST", "/v1/log", "{}"));
    // With no fields given, the record must hold its defaults: 0 and 500.
    EXPECT_EQ(route("POST", "/v1/log").command->record<AgentLogQuery>(), AgentLogQuery(0, 500));
    EXPECT_EQ(route("POST", "/v1/settings/set").command->record<AgentSettingsPatch>(), AgentSettingsPatch{});
    // A body of exactly the limit passes the size test (and is then read).
    std::string body = "{\"path\":\"" + std::string(AgentRequestRouter::maximumBodyBytes - 11, 'a') + "\"}";
    // The text around the value takes 11 bytes, 9 before it and 2 after, so the 1048565 letters
    // bring the body to exactly 1048576. This guards the sum, so that the next check really tests
    // the limit itself.
    ASSERT_EQ(body.size(), AgentRequestRouter::maximumBodyBytes);
    EXPECT_TRUE(route("POST", "/v1/settings", body).isCommand());
}

// Every POST endpoint decodes an empty body, and gets the command of its row.
TEST(AgentRequestRouter, EveryEndpointRoutes) {
    // Collects the kinds met on the way; the size check after the loop then shows that no two
    // endpoints give the same command.
    std::set<AgentCommandKind> kinds;
    for (auto endpoint : AgentRequestRouter::allEndpoints()) {
        std::string path(AgentRequestRouter::rawValue(endpoint));
        SCOPED_TRACE(path);
        // Uses the endpoint's own method name, so this also shows that allows accepts what
        // methodName tells a client to use.
        auto outcome = route(std::string(AgentRequestRouter::methodName(endpoint)), path);
        ASSERT_TRUE(outcome.isCommand()) << outcome.detail.value_or("");
        EXPECT_EQ(outcome.command->kind, AgentRequestRouter::commandKind(endpoint));
        kinds.insert(outcome.command->kind);
        // Going from endpoint to path and back must give the same endpoint, which would fail if
        // two rows had the same path.
        EXPECT_EQ(AgentRequestRouter::endpointFromRaw(path), endpoint);
        // HEAD is accepted exactly where the endpoint is read-only.
        EXPECT_EQ(AgentRequestRouter::allows(endpoint, "HEAD"), AgentRequestRouter::isReadOnly(endpoint));
    }
    EXPECT_EQ(kinds.size(), AgentRequestRouter::endpointCount);
}

TEST(AgentSchema, DescribesTheRouterTable) {
    const auto& schema = AgentSchema::current();
    EXPECT_EQ(schema.version, "1");
    // Stops the test if the count is wrong, because the lines below index into the list.
    ASSERT_EQ(schema.endpoints.size(), 40u);
    EXPECT_EQ(schema.notes.size(), 27u);
    // Pins the position of three neighbouring endpoints, counted from 0, so that reordering the
    // rows does not go unnoticed.
    EXPECT_EQ(schema.endpoints[5].path, "/v1/wait");
    EXPECT_EQ(schema.endpoints[6].path, "/v1/build");
    EXPECT_EQ(schema.endpoints[7].path, "/v1/refresh");
    std::set<std::string> paths;
    for (const auto& row : schema.endpoints) {
        // The schema's paths have to be known to the router, and the methods must match, so
        // clients are not told of a request that would be refused.
        auto endpoint = AgentRequestRouter::endpointFromRaw(row.path);
        ASSERT_TRUE(endpoint) << row.path;
        EXPECT_EQ(row.method, AgentRequestRouter::methodName(*endpoint));
        paths.insert(row.path);
    }
    // The set drops duplicates, so 40 here means that no path is listed twice.
    EXPECT_EQ(paths.size(), 40u);
    // One note with the socket's path is enough; |= keeps a match found earlier while the
    // remaining notes are read.
    bool namesLinuxSocket = false;
    for (const auto& note : schema.notes)
        namesLinuxSocket |= note.find("~/.local/share/com.mirrowdale.Pelorin3/agent.sock") != std::string::npos;
    EXPECT_TRUE(namesLinuxSocket);
}

} // namespace
} // namespace pelorin
