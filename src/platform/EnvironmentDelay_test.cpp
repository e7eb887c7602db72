/*
 * Checks the parser against a table of texts, then the lookup by giving one variable a series of
 * values in the test's own process.
 */
#include "platform/EnvironmentDelay.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace pelorin {
namespace {

using std::chrono::milliseconds;

TEST(EnvironmentDelay, OnlyAWholeNumberOfMillisecondsIsADelay) {
    // The refusals come from different checks: "-5" parses but is negative, "1.5", "12ms" and "12
    // " leave characters over, " 12" and "+3" do not begin as from_chars requires, and the long
    // run of nines overflows 64 bits.
    struct Case {
        const char* text;
        std::optional<milliseconds> delay;
    } cases[] = {
        {"250", milliseconds(250)}, {"0", milliseconds(0)},   {"007", milliseconds(7)},
        {"", std::nullopt},         {"-5", std::nullopt},     {"1.5", std::nullopt},
        {"12ms", std::nullopt},     {" 12", std::nullopt},    {"12 ", std::nullopt},
        {"abc", std::nullopt},      {"+3", std::nullopt},     {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDelayMilliseconds(c.text), c.delay) << '"' << c.text << '"';
}

TEST(EnvironmentDelay, TheVariableOverridesTheStandardDelayOnlyWithAValidValue) {
    const char* name = "PELORIN_ENVIRONMENT_DELAY_TEST";
    const milliseconds standard(3000);
    ::unsetenv(name);
    EXPECT_EQ(delayFromEnvironment(name, standard), standard);
    ::setenv(name, "", 1);
    EXPECT_EQ(delayFromEnvironment(name, standard), standard);
    ::setenv(name, "120", 1);
    EXPECT_EQ(delayFromEnvironment(name, standard), milliseconds(120));
    ::setenv(name, "0", 1);
    // Zero is a delay like another, not a sign that nothing was set.
    EXPECT_EQ(delayFromEnvironment(name, standard), milliseconds(0));
    ::setenv(name, "soon", 1);
    EXPECT_EQ(delayFromEnvironment(name, standard), standard);
    ::unsetenv(name);
}

}  // namespace
}  // namespace pelorin
