#include "agent/AgentReply.h"
#include "agent/AgentSchema.h"
#include "agent/wire/AgentSettingValue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

namespace pelorin {
namespace {

using Json = nlohmann::json;

TEST(AgentReply, TransportRefusals) {
    auto r = AgentReply::failure(AgentTransportErrorCode::unknownEndpoint, std::nullopt);
    EXPECT_EQ(r.statusCode, 404);
    EXPECT_EQ(r.body, R"({"ok":false,"error":{"code":"unknownEndpoint","message":"unknownEndpoint"}})");
    r = AgentReply::failure(AgentTransportErrorCode::bodyTooLarge, std::string("too big"));
    EXPECT_EQ(r.statusCode, 413);
    EXPECT_EQ(Json::parse(r.body)["error"]["message"], "too big");
    EXPECT_FALSE(Json::parse(r.body).contains("result"));
}

TEST(AgentReply, Successes) {
    auto r = AgentReply::success(AgentEmptyResult{});
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_EQ(r.body, R"({"ok":true,"result":{}})");
    auto schema = Json::parse(AgentReply::success(AgentSchema::current()).body);
    EXPECT_EQ(schema["result"]["version"], "1");
    EXPECT_EQ(schema["result"]["endpoints"].size(), 40u);
    EXPECT_FALSE(schema.contains("error"));
}

TEST(AgentReply, NonFiniteNumbersGiveTheFixedBody) {
    AgentSettingValueMap values{{"x", AgentSettingValue::decimal(NAN)}};
    auto r = AgentReply::success(values);
    EXPECT_EQ(r.statusCode, 500);
    EXPECT_EQ(r.body, R"({"ok":false,"error":{"code":"encodingFailed","message":"Pelorin could not encode its reply."}})");
    EXPECT_EQ(r.body.size(), 94u);
    EXPECT_EQ(std::strlen(AgentReply::encodingFailedBody), 94u);
}

} // namespace
} // namespace pelorin
