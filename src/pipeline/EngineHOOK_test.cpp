/*
 * Covers the request built for a shell hook, one real run of it, the wording of its results and
 * the cap on reported output.
 */
#include "pipeline/EngineHOOK.h"

#include <gtest/gtest.h>

#include "pipeline/EngineTesting.h"

namespace pelorin {
namespace {

using testing::awaitOutcome;

TEST(EngineHOOKTest, TheShellGetsThePathsAsEnvironmentValuesOnly) {
    // Quotes, a command substitution and backticks would break or run if the path were pasted into
    // the script. Passed as an environment value, it must come back unchanged.
    const std::string tricky = "/tmp/it's \"$(touch nope)\"; `x`.json";
    ToolRunner::Request request =
        EngineHOOK::makeShellRequest("printf '%s' \"$PN_INPUT_PATH\"", EngineHOOK::shellSh, "/", tricky, std::nullopt,
                                     {{"PN_PROJECT_ROOT", "/user/set"}, {"KEEP", "1"}});
    EXPECT_EQ(request.executablePath, "/bin/sh");
    EXPECT_EQ(request.arguments, (std::vector<std::string>{"-c", "printf '%s' \"$PN_INPUT_PATH\""}));
    EXPECT_EQ(request.workingDirectory, std::optional<std::string>("/"));
    EXPECT_EQ(request.environment.at("PN_INPUT_PATHS"), tricky);
    // A missing output path still sets the variable, to an empty string.
    EXPECT_EQ(request.environment.at("PN_OUTPUT_PATH"), "");
    EXPECT_EQ(request.environment.at("PN_PROJECT_ROOT"), "/") << "the real root replaces the user's value";
    EXPECT_EQ(request.environment.at("KEEP"), "1");
    EXPECT_EQ(request.timeLimit, EngineHOOK::timeLimit);
    EXPECT_EQ(EngineHOOK::makeShellRequest("", EngineHOOK::shellZsh, "/", {}, {}, {}).executablePath, "/bin/zsh");

    // This starts a real shell; printf writes no newline, so the result is exactly the path.
    const EngineOutcome ran = awaitOutcome(EngineHOOK::runShellHook(request, std::string("Echo")));
    EXPECT_EQ(ran, EngineOutcome::withResult(LPCompilerResultType::none, {"\"Echo\" Result: " + tricky}));
}

TEST(EngineHOOKTest, OutcomesAreWordedForHooksAndForBuildSteps) {
    struct Case {
        int status;
        std::string out, err;
        std::optional<std::string> name;
        EngineOutcome expected;
    };
    using R = LPCompilerResultType;
    // A name selects the hook wording and no name the build step wording. Surrounding whitespace
    // is trimmed, so blank output counts as none. Text on StdErr makes the run a failure even with
    // exit code 0.
    const std::vector<Case> cases = {
        {0, "done\n", "", std::nullopt, EngineOutcome::withResult(R::none, {"Output: done"})},
        {0, "  \n", "", std::string("H"),
         EngineOutcome::withResult(R::none,
                                   {"The Hook \"H\" ran normally (exit code 0), but did not write anything to StdOut."})},
        {2, "", "", std::nullopt,
         EngineOutcome::failure("This step exited with code 2, but did not write anything to StdErr.")},
        {0, "", "oops\n", std::string("H"),
         EngineOutcome::failure("The Hook \"H\" exited with code 0 and wrote this to StdErr:\n\noops")},
    };
    for (const Case& c : cases) {
        ToolRunner::Result result;
        result.terminationStatus = c.status;
        result.standardOutput = c.out;
        result.standardError = c.err;
        EXPECT_EQ(EngineHOOK::outcomeOfRun(result, c.name), c.expected) << c.out << c.err;
    }
    EXPECT_EQ(EngineHOOK::appleScriptUnavailable(std::string("A")).resultType, R::error);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(EngineHOOK::appleScriptUnavailable(std::string("A")).messages.front().rfind(
                  "The AppleScript Hook \"A\" failed to compile.\n\nReason:     AppleScript does not exist", 0),
              0u);
}

TEST(EngineHOOKTest, LongOutputIsCappedAtACharacterBoundary) {
    const std::string shortText(100, 'a');
    EXPECT_EQ(EngineHOOK::capped(shortText), shortText);
    // With a limit of N, the a's fill N-1 bytes and the two-byte character takes bytes N and N+1.
    // Cutting at N would split it, so the whole character goes: 2 + 500 b's = 502 bytes left out.
    std::string longText(EngineHOOK::maxReportedOutput - 1, 'a');
    longText += "\xC3\xA9";  // a two-byte character across the limit
    longText += std::string(500, 'b');
    const std::string capped = EngineHOOK::capped(longText);
    EXPECT_EQ(capped.substr(0, EngineHOOK::maxReportedOutput - 1), std::string(EngineHOOK::maxReportedOutput - 1, 'a'));
    EXPECT_EQ(capped.substr(EngineHOOK::maxReportedOutput - 1, 6), "\n[... ");
    EXPECT_NE(capped.find("502 more bytes of output were left out"), std::string::npos) << capped.substr(capped.size() - 60);
}

}  // namespace
}  // namespace pelorin
