/*
 * Pins the exact JSON text that commands turn into, the refusal to serialise text that is not
 * UTF-8, and the code behind each refresh type. The serialisation test compares whole strings, so
 * key order, spacing and the escaped slash all count; it then parses one result back to show that
 * the escape leaves the path itself unchanged.
 */
#include "preview/BrowserCommand.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(BrowserCommandTest, SerialisesEveryCommandAsOneCompactObject) {
    struct Case {
        BrowserCommand command;
        const char* json;
    };
    // The raw strings keep the backslash of "docs\/a b" as written. The smallest 32-bit mask is
    // spelled -2147483647 - 1 because 2147483648 does not fit an int before the minus sign is
    // applied.
    const std::vector<Case> cases = {
        {BrowserCommand(BrowserRefreshType::inject), R"({"c":"ina"})"},
        {BrowserCommand(BrowserRefreshType::injectWithAnimation), R"({"c":"ia"})"},
        {BrowserCommand(BrowserRefreshType::full), R"({"c":"r"})"},
        {BrowserCommand(BrowserRefreshType::full, std::string("a")), R"({"c":"r","rtrppa":"a"})"},
        {BrowserCommand(BrowserRefreshType::resetToRoot), R"({"c":"rtr"})"},
        {BrowserCommand(BrowserRefreshType::resetToRoot, std::string("docs/a b")),
         R"({"c":"rtr","rtrppa":"docs\/a b"})"},
        {BrowserCommand::heartbeat(), R"({"c":"pnhb"})"},
        {BrowserCommand::browserSyncEventsChange(5), R"({"c":"sUP","pnSEF":5})"},
        {BrowserCommand::browserSyncEventsChange(-2147483647 - 1), R"({"c":"sUP","pnSEF":-2147483648})"},
        // The command code wins over a payload "c".
        {BrowserCommand("r", std::map<std::string, BrowserCommand::Payload>{{"c", std::string("BS")}}),
         R"({"c":"r"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.command.jsonData(), c.json);

    // A path with "/" reads back as itself.
    auto parsed = parseJson(BrowserCommand(BrowserRefreshType::resetToRoot, std::string("/a/b")).jsonData());
    // Must stop the test on failure, since the next line dereferences the result.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed->find("rtrppa")->stringPtr(), "/a/b");
}

TEST(BrowserCommandTest, TextThatIsNotUTF8CannotBeSerialised) {
    // The byte 0xFF occurs in no UTF-8 sequence, so it alone makes the path unserialisable.
    EXPECT_THROW(BrowserCommand(BrowserRefreshType::resetToRoot, std::string("\xff")).jsonData(),
                 std::invalid_argument);
}

// The code each refresh is sent to the page as.
TEST(BrowserCommandTest, RefreshTypesAreSentAsTheirRawValues) {
    const std::pair<BrowserRefreshType, std::string_view> cases[] = {
        {BrowserRefreshType::inject, "ina"},
        {BrowserRefreshType::injectWithAnimation, "ia"},
        {BrowserRefreshType::full, "r"},
        {BrowserRefreshType::resetToRoot, "rtr"},
    };
    for (const auto& [type, raw] : cases) EXPECT_EQ(rawValue(type), raw);
}

}  // namespace
}  // namespace pelorin
