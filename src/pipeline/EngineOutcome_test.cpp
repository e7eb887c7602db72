/*
 * Checks how an outcome is built and what applying it does to a StandardResult. The apply cases
 * start from a result that already holds a severity, so they can tell raising from overwriting;
 * the others look at the outcome alone, for plain failures and for service replies with missing or
 * mistyped values.
 */
#include "pipeline/EngineOutcome.h"

#include <gtest/gtest.h>

#include "log/StandardResult.h"

namespace pelorin {
namespace {

using R = LPCompilerResultType;

// Sets the severity an earlier step would have left behind.
std::shared_ptr<StandardResult> makeResult(R type) {
    auto result = StandardResult::create("/p/a.scss", "/p", "P", 0);
    result->setResultType(type);
    return result;
}

TEST(EngineOutcome, ApplyRaisesSeverityAndAppendsMessages) {
    // The pairs cover a higher, a lower and an equal outcome. Warning followed by success stays a
    // warning, while success followed by error becomes an error.
    struct Case {
        R stored;
        R outcome;
        R expected;
    } cases[] = {
        {R::none, R::none, R::none},      {R::warning, R::success, R::warning},
        {R::success, R::error, R::error}, {R::none, R::success, R::success},
        {R::error, R::none, R::error},
    };
    for (const Case& c : cases) {
        auto result = makeResult(c.stored);
        // Placed before apply to show that the outcome's messages are appended and do not replace
        // what is there.
        result->addResultMessage("earlier");
        EngineOutcome::withResult(c.outcome, {"one", "two"}).apply(*result);
        EXPECT_EQ(result->resultType(), c.expected);
        EXPECT_EQ(result->resultMessages(), (std::vector<std::string>{"earlier", "one", "two"}));
    }
}

TEST(EngineOutcome, AnEmptyOutcomeLeavesTheResultAsItWas) {
    auto result = makeResult(R::warning);
    EngineOutcome outcome;
    // Filled in on purpose: these figures must leave no trace on the result, since apply does not
    // read them.
    outcome.imageResult = ImageOptimizationResult{std::int64_t{120}, true, true};
    outcome.apply(*result);
    EXPECT_EQ(result->resultType(), R::warning);
    EXPECT_TRUE(result->resultMessages().empty());
    EXPECT_TRUE(result->children().empty());
}

TEST(EngineOutcome, ApplyAppliesTheSyntaxReport) {
    auto result = makeResult(R::none);
    // Carries no messages of its own, so the text checked below can only come from the report.
    EngineOutcome outcome = EngineOutcome::withResult(R::warning);
    SyntaxCheckReport report;
    report.resultType = R::warning;
    report.message = "2 problems";
    report.reportedIssueCount = 2;
    report.files.push_back({"/p/a.js", true, 10, {{"bad", "x", 1, 1, 2, 2, "semi"}, {"worse", "y", 3, 3, 4, 4, {}}}});
    outcome.syntaxReport = report;
    outcome.apply(*result);
    EXPECT_EQ(result->syntaxCheckerResultType(), R::warning);
    EXPECT_EQ(result->numberOfSyntaxErrors(), 2);
    EXPECT_EQ(result->coalescedResultMessagesForUI(), "2 problems");
    // The report lists one file with two issues, and there is one child for the file, not one for
    // each issue.
    ASSERT_EQ(result->children().size(), 1u);
}

TEST(EngineOutcome, FailureHasExactlyOneMessage) {
    EngineOutcome f = EngineOutcome::failure("It broke.");
    EXPECT_EQ(f.resultType, R::error);
    EXPECT_EQ(f.messages, std::vector<std::string>{"It broke."});
    EXPECT_FALSE(f.imageResult);
    EXPECT_FALSE(f.syntaxReport);
}

// Severity and messages are checked separately in each row: a type sent as text loses the severity
// but keeps the messages, and a stray 5 in the list loses the messages but keeps the severity.
TEST(EngineOutcome, ServiceReplyIsReadForgivingly) {
    struct Case {
        const char* name;
        Value::Dictionary reply;
        R type;
        std::vector<std::string> messages;
    } cases[] = {
        {"both", {{"resultType", 2}, {"resultMessages", Value::Array{"a", "b"}}}, R::warning, {"a", "b"}},
        {"type as text", {{"resultType", "3"}, {"resultMessages", Value::Array{"a"}}}, R::none, {"a"}},
        {"messages missing", {{"resultType", 1}}, R::success, {}},
        {"a message not text", {{"resultType", 3}, {"resultMessages", Value::Array{"a", 5}}}, R::error, {}},
        {"messages not a list", {{"resultMessages", "a"}}, R::none, {}},
        {"empty", {}, R::none, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineOutcome o = EngineOutcome::fromServiceReply(c.reply);
        EXPECT_EQ(o.resultType, c.type);
        EXPECT_EQ(o.messages, c.messages);
    }
}

}  // namespace
}  // namespace pelorin
