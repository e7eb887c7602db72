/*
 * Checks the ESLint step from planning to outcome. The first group feeds hand-made ESLint output
 * to the static functions and inspects issues, line mapping, clamping, sorting and summaries, so
 * it starts no process. The fixture group builds a small project model in a temporary folder, asks
 * an engine for requests or options, and inspects the targets and the JSON passed as the last node
 * argument. The last tests write real sources, take the job out of the plan and await it, so they
 * need a working node and eslint package. Expected lines there depend on how the joining step
 * separates files.
 */
#include "pipeline/ESLintEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pipeline/BuildTaskGroup.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/SmallStack.h"
#include "shared/LPConstants.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using R = LPCompilerResultType;
using V = std::vector<std::string>;
using File = SyntaxCheckReport::File;
using Issue = SyntaxCheckReport::Issue;
using testing::readAll;
using testing::writeAll;

// Figures too large for a signed 64-bit line number are expected to saturate at this value.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Builds one entry of ESLint's "messages" array. An absent line or column leaves its key out
// altogether instead of writing null, which is how the tests reach the fallback figures -99 and
// -1. Passing nullptr as the rule gives a JSON null, the form ESLint uses for parsing errors.
json message(std::optional<std::int64_t> line, std::optional<std::int64_t> column, const std::string& text = "m",
             json rule = "r") {
    json m{{"message", text}, {"ruleId", rule}};
    if (line) m["line"] = *line;
    if (column) m["column"] = *column;
    return m;
}

// --- Turning ESLint's output into a report.

TEST(ESLintEngineReportTest, IssuesTakeTheirEvidenceAndColumnsFromTheSource) {
    // The source has four lines: "first", an indented "foo()", a blank one and "last". Nine
    // messages go in and seven issues come out, because the last two entries carry no text to
    // report.
    const json result{{"source", "first\n    foo()\n\nlast"},
                      {"messages",
                       {message(2, 5, "Unexpected call."), message(std::nullopt, std::nullopt), message(3, 1),
                        message(9, 2), message(1, 1, "Parsing error: Unexpected token", nullptr),
                        message(1, 1, "oh, PARSING ERROR: here"), message(1, 1, "a parsing problem"),
                        json{{"message", ""}, {"line", 1}}, json{{"line", 1}}}}};
    const std::vector<Issue> issues = ESLintEngine::parseIssues(result);
    ASSERT_EQ(issues.size(), 7u);
    // Evidence is the source line without its indentation, and the adjusted column moves left by
    // the amount removed: four spaces turn column 5 into 1. The raw column keeps ESLint's own
    // figure.
    EXPECT_EQ(issues[0].evidence, "foo()");
    EXPECT_EQ(issues[0].rawColumn, 5);
    EXPECT_EQ(issues[0].adjustedColumn, 1);
    EXPECT_EQ(issues[0].rawLine, 2);
    EXPECT_EQ(issues[0].adjustedLine, 2);
    EXPECT_EQ(issues[0].ruleName, "r");
    // No line: -99, no evidence.
    EXPECT_EQ(issues[1].rawLine, -99);
    EXPECT_EQ(issues[1].evidence, ESLintEngine::noEvidence);
    EXPECT_EQ(issues[1].rawColumn, -1);
    EXPECT_EQ(issues[1].adjustedColumn, -1);
    // A blank line and a line beyond the source show no evidence either.
    EXPECT_EQ(issues[2].evidence, ESLintEngine::noEvidence);
    EXPECT_EQ(issues[2].rawColumn, -1);
    EXPECT_EQ(issues[3].evidence, ESLintEngine::noEvidence);
    // The parser's hint, in any letter case; no rule for a parsing error.
    EXPECT_NE(issues[4].reason.find("ECMA Version"), std::string::npos);
    EXPECT_EQ(issues[4].ruleName, std::nullopt);
    EXPECT_NE(issues[5].reason.find("ECMA Version"), std::string::npos);
    // The hint is tied to the words "parsing error", not to "parsing" alone, so this text must
    // come through unchanged.
    EXPECT_EQ(issues[6].reason, "a parsing problem");

    // A "messages" value that is not an array, or a result that is not an object, gives no issues
    // and must not throw.
    EXPECT_TRUE(ESLintEngine::parseIssues(json{{"messages", "nope"}}).empty());
    EXPECT_TRUE(ESLintEngine::parseIssues(json::array()).empty());
}

TEST(ESLintEngineReportTest, ChainIssuesAreAttributedToTheirFileAndLine) {
    // A has lines 1-10 of the joined text, line 11 separates, B has 12-16.
    const std::vector<File> files{{"/p/A.js", true, 10, {}}, {"/p/B.js", true, 5, {}}};
    const json output = json::array({json{{"messages",
                                           {message(40, 1), message(13, 2), message(11, 1), message(7, 3),
                                            message(std::nullopt, std::nullopt)}}}});
    const SyntaxCheckReport report = ESLintEngine::reportFromChainResults(output, files);
    ASSERT_EQ(report.files.size(), 2u);
    std::vector<std::int64_t> a, b;
    for (const Issue& i : report.files[0].issues) a.push_back(i.adjustedLine);
    for (const Issue& i : report.files[1].issues) b.push_back(i.adjustedLine);
    EXPECT_EQ(a, (std::vector<std::int64_t>{-99, 7}));
    EXPECT_EQ(b, (std::vector<std::int64_t>{0, 2, 5}));
    EXPECT_EQ(report.reportedIssueCount, 5);
    // Issues make the report a warning, not an error; the error type is kept for runs that failed.
    EXPECT_EQ(report.resultType, R::warning);
    EXPECT_EQ(report.message, "ESLint found 5 issues:");
}

TEST(ESLintEngineReportTest, FiguresThatDoNotFitAreClampedNotWrapped) {
    // An uncountable file holds the largest count: nothing after it may wrap
    // round to a small or negative line.
    const std::vector<File> files{{"/p/A.js", true, 3, {}}, {"/p/U.js", true, kLineCountNotFound, {}},
                                  {"/p/C.js", true, 2, {}}};
    // The four lines test different number forms: an ordinary integer, a double beyond the 64-bit
    // range, an unsigned value above the signed maximum, and the signed minimum. Converting the
    // double without a range check would be undefined behaviour in C++, and the unsigned one would
    // wrap to -1.
    const json output = json::array({json{
        {"messages",
         {message(5, 1), json{{"message", "huge"}, {"line", 1e30}, {"column", -1e30}},
          json{{"message", "unsigned"}, {"line", std::numeric_limits<std::uint64_t>::max()}, {"column", 2}},
          json{{"message", "low"}, {"line", std::numeric_limits<std::int64_t>::min()}, {"column", 1}}}}}});
    const SyntaxCheckReport report = ESLintEngine::reportFromChainResults(output, files);
    ASSERT_EQ(report.files.size(), 3u);
    ASSERT_EQ(report.files[0].issues.size(), 1u);  // the lowest line stays with the first file
    EXPECT_EQ(report.files[0].issues[0].adjustedLine, std::numeric_limits<std::int64_t>::min());
    ASSERT_EQ(report.files[1].issues.size(), 3u);
    EXPECT_EQ(report.files[1].issues[0].adjustedLine, 1);  // combined line 5 is line 1 of U
    for (const Issue& issue : report.files[1].issues) {
        // An offset that wrapped would show up as a negative line, which this lower bound catches.
        EXPECT_GE(issue.adjustedLine, 0) << issue.reason;
        EXPECT_LE(issue.adjustedLine, kMax) << issue.reason;
    }
    EXPECT_EQ(report.files[1].issues[1].rawLine, kMax);
    EXPECT_EQ(report.files[1].issues[2].rawLine, kMax);
    // U's count reaches to the end of the number range, so no line is left over for the file after
    // it.
    EXPECT_TRUE(report.files[2].issues.empty());
}

// Runs a table of file lists through summarize and checks type, text and count together. The three
// must agree: a count of 0 means success, a higher one means a warning, and the text uses the
// singular for exactly 1.
TEST(ESLintEngineReportTest, SummariesCountOnlyPresentedFiles) {
    struct Case {
        const char* name;
        std::vector<File> files;
        R type;
        std::string message;
        std::int64_t count;
    };
    const Issue issue{"x", "e", 1, 1, 1, 1, std::nullopt};
    const std::vector<Case> cases{
        {"nothing", {{"/a", true, 0, {}}}, R::success, "ESLint found no issues.", 0},
        {"one", {{"/a", true, 0, {issue}}}, R::warning, "ESLint found 1 issue:", 1},
        {"a hidden file's issues stay but do not count",
         {{"/a", false, 0, {issue, issue}}, {"/b", true, 0, {}}},
         R::success,
         "ESLint found no issues.",
         0},
        {"many", {{"/a", true, 0, {issue, issue}}, {"/b", true, 0, {issue}}}, R::warning, "ESLint found 3 issues:", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SyntaxCheckReport report = ESLintEngine::summarize(c.files);
        EXPECT_EQ(report.resultType, c.type);
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(report.reportedIssueCount, c.count);
        // The files come back as they went in, so a hidden file's two issues are still in the
        // report although the count is 0.
        EXPECT_EQ(report.files, c.files);
    }
    // An empty output array in chain mode: no issues, the files unchanged.
    const std::vector<File> files{{"/a", true, 4, {}}};
    const SyntaxCheckReport none = ESLintEngine::reportFromChainResults(json::array(), files);
    EXPECT_EQ(none.resultType, R::success);
    EXPECT_EQ(none.files, files);
}

// Module mode matches a result to a report file by its path, not by its place in the array. The
// result for a path that is not among the files is dropped and adds nothing to the count, which is
// 3 and not 4.
TEST(ESLintEngineReportTest, ModuleResultsGoToTheirOwnFileSortedByPosition) {
    const std::vector<File> files{{"/p/a.js", true, 0, {}}, {"/p/b.js", true, 0, {}}};
    const json output = json::array({json{{"filePath", "/p/elsewhere.js"}, {"messages", {message(1, 1)}}},
                                     json{{"filePath", "/p/b.js"},
                                          {"source", "1\nsecond line\n3\n4\n5\n6\n7\n8\nnine"},
                                          {"messages", {message(9, 1, "nine"), message(2, 4, "two-four"),
                                                        message(2, 1, "two-one")}}}});
    const SyntaxCheckReport report = ESLintEngine::reportFromModuleResults(output, files);
    EXPECT_TRUE(report.files[0].issues.empty());
    V order;
    for (const Issue& i : report.files[1].issues) order.push_back(i.reason);
    // Sorting goes by line and then by column: 2:1, 2:4, 9:1, whereas ESLint's output had them as
    // 9:1, 2:4, 2:1.
    EXPECT_EQ(order, (V{"two-one", "two-four", "nine"}));
    EXPECT_EQ(report.reportedIssueCount, 3);
}

TEST(ESLintEngineReportTest, ANonJSONOutputIsAFailedReport) {
    const EngineOutcome unknown =
        ESLintEngine::outcomeFor(ESLintRunRequest::Mode::concatenatedChain, "oops", "", {}, {"first"});
    // The outcome's own type stays none so that the chain goes on; the failure is carried by the
    // report inside it, whose type is error. Messages gathered earlier keep their place before the
    // new one.
    EXPECT_EQ(unknown.resultType, R::none);
    EXPECT_EQ(unknown.messages,
              (V{"first", "ESLint failed to run due to an unknown error. This can be caused by invalid option "
                          "parameters on rules or a malformed JS file."}));
    ASSERT_TRUE(unknown.syntaxReport);
    EXPECT_EQ(unknown.syntaxReport->resultType, R::error);
    EXPECT_EQ(unknown.syntaxReport->message, std::nullopt);

    // "[1]" is valid JSON but holds no result object, so parsing alone does not make output
    // usable. What ESLint wrote to standard error is quoted with its surrounding white space
    // trimmed.
    const EngineOutcome told =
        ESLintEngine::outcomeFor(ESLintRunRequest::Mode::separateModules, "[1]", " bad rule\n", {}, {});
    EXPECT_EQ(told.messages, V{"ESLint failed to run with this error: bad rule"});
}

TEST(ESLintEngineReportTest, JoiningKeepsEveryFileOnItsOwnLines) {
    pelorin::testing::TempFolder tempFolder("pelorin-eslint-join");
    const fs::path& root = tempFolder.path();
    writeAll(root / "a.js", "a();\n");
    writeAll(root / "b.js", "b();");
    writeAll(root / "empty.js", "");
    const auto joined = ESLintEngine::concatenate({{(root / "a.js").string(), true},
                                                   {(root / "empty.js").string(), false},
                                                   {(root / "b.js").string(), true}});
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->data, "a();\n\n\n\nb();\n\n");
    ASSERT_EQ(joined->files.size(), 3u);
    EXPECT_EQ(joined->files[0].numberOfLines, 1);
    // The empty file counts as one line because two line feeds are written for it. Counting it as
    // 0 would shift the lines of the files after it by one.
    EXPECT_EQ(joined->files[1].numberOfLines, 1);
    EXPECT_FALSE(joined->files[1].shouldPresentErrors);
    EXPECT_FALSE(joined->hadUncountableFile);
    // One unreadable file fails the whole join, since a text without it would put later issues at
    // wrong lines.
    EXPECT_FALSE(ESLintEngine::concatenate({{(root / "gone.js").string(), true}}));
}

// --- Options and requests.

class ESLintEngineRequestTest : public ::testing::Test {
protected:
    // The order matters: script() creates files through the model, and the group is built from the
    // model's project. The launch environment is given explicitly, so the group does not depend on
    // the variables of the shell running the tests.
    void SetUp() override {
        root = tempFolder_.path();
        fs::create_directories(root);
        model = std::make_unique<testing::TaskGroupTestModel>(root.string());
        a = script("a.js");
        group = BuildTaskGroup::makeForProject(BuildTaskGroupType::checkSyntax, model->project,
                                               LaunchEnvironmentSources{{{"PATH", "/usr/bin:/bin"}}, {}});
    }
    void TearDown() override { tempFolder_.remove(); }

    // Adds a JavaScript file to the project model. Tests that really lint write its contents
    // themselves with writeAll.
    LPFileJS* script(const std::string& name) {
        return model->file<LPFileJS>(name, LPFileTypeJavaScript, std::nullopt, 0, "LPFileJS");
    }
    // Records that one file imports another. With follow set to false the link exists but the
    // syntax check must not go through it.
    void link(LPFile* from, LPFile* to, bool follow = true) {
        auto* l = model->context->insert<LPImportLink>();
        l->setFollowForSyntaxChecking(follow);
        l->setLinkedFile(to);
        from->addImportsObject(l);
    }
    // Adds a rule to the project settings. Settings are read when a request or plan is made, so a
    // rule added later affects new plans and not those already made.
    void rule(const std::string& name, bool active, bool hasOptions, const std::optional<std::string>& options) {
        auto* r = model->context->insert<LPESLintRule>();
        r->setRuleName(name);
        r->setActive(active);
        r->setHasOptions(hasOptions);
        r->setOptionString(options);
        model->settings->addEsLintRulesObject(r);
    }
    // Reduces the targets to bare file names in checking order, which keeps expectations
    // independent of the temporary folder's path.
    std::vector<std::string> targets(const ESLintRunRequest& request) {
        V out;
        for (const ESLintTarget& t : request.targets) out.push_back(fs::path(t.path).filename().string());
        return out;
    }

    // Declared before the model and the group, so it is destroyed after them: C++ destroys members
    // in reverse order of declaration.
    pelorin::testing::TempFolder tempFolder_{"pelorin-eslint"};
    fs::path root;
    std::unique_ptr<testing::TaskGroupTestModel> model;
    LPFileJS* a = nullptr;
    std::shared_ptr<BuildTaskGroup> group;
};

TEST_F(ESLintEngineRequestTest, ModulesAreWalkedDepthFirstEachOnceAndOnlyJavaScript) {
    LPFileJS* b = script("b.js");
    LPFileJS* c = script("c.js");
    LPFileJS* d = script("d.js");
    auto* css = model->file<LPFileCSS>("s.css", LPFileTypeCSS, std::nullopt, 0, "LPFileCSS");
    link(a, b);
    link(b, c);
    link(b, a);  // a loop back to the start
    // No other link leads to d.js, so its absence from the targets shows that the flag is obeyed.
    link(a, d, false);
    link(a, css);
    link(c, b);
    ESLintEngine engine(ESLintEngine::Globals{}, {});
    const ESLintRunRequest request = engine.makeModuleRequest(*a, *group);
    EXPECT_EQ(request.mode, ESLintRunRequest::Mode::separateModules);
    // The walk goes a, b, c. The links from b to a and from c to b lead to files already visited
    // and end there, which is what stops the loops; the style sheet is passed over.
    EXPECT_EQ(targets(request), (V{"a.js", "b.js", "c.js"}));
    const json parameters = json::parse(request.arguments.back());
    EXPECT_EQ(parameters["files"], (json{(root / "a.js").string(), (root / "b.js").string(), (root / "c.js").string()}));
    // In module mode the script gets paths to lint, so nothing is sent on standard input.
    EXPECT_EQ(parameters["stdin"], false);
    EXPECT_EQ(parameters["options"]["sourceType"], "module");
    EXPECT_EQ(request.workingDirectory, root.string());
    // The file lies directly in the project's root, so the folder beside it and the one in the
    // root are the same and appear twice. An existing NODE_PATH may come first, hence the check on
    // the ending.
    const std::string projectModules = root.string() + "/node_modules:" + root.string() + "/node_modules";
    const std::string& nodePath = request.environment.at("NODE_PATH");
    EXPECT_TRUE(nodePath == projectModules || nodePath.ends_with(":" + projectModules)) << nodePath;
}

// A walk that recursed once per module would need 10000 nested calls here and overflow the small
// stack, so the walk has to keep its pending files on the heap.
TEST_F(ESLintEngineRequestTest, AVeryLongChainOfModulesIsWalkedWithoutExhaustingTheStack) {
    constexpr int length = 10000;
    LPFileJS* previous = a;
    for (int k = 1; k <= length; ++k) {
        LPFileJS* next = script("m" + std::to_string(k) + ".js");
        link(previous, next);
        previous = next;
    }
    ESLintEngine engine(ESLintEngine::Globals{}, {});
    std::vector<std::string> walked;
    testing::runOnSmallStack([&] { walked = targets(engine.makeModuleRequest(*a, *group)); });
    // One more than the chain's length, because the starting file a.js is a target too.
    ASSERT_EQ(walked.size(), static_cast<std::size_t>(length + 1));
    EXPECT_EQ(walked[1], "m1.js");
    EXPECT_EQ(walked.back(), "m" + std::to_string(length) + ".js");
}

TEST_F(ESLintEngineRequestTest, AChainIsCheckedOnStandardInputInOutputOrder) {
    LPFileJS* head = script("head.js");
    // Stands in for the real chain lookup and gives the same two links for whatever file it is
    // asked about. The Boolean of a link becomes the target's shouldPresentErrors.
    ESLintEngine engine(ESLintEngine::Globals{}, [&](LPFile*) {
        return std::vector<ConcatenationLink>{{head, false}, {a, true}};
    });
    const ESLintRunRequest request = engine.makeChainRequest(*a, *group);
    EXPECT_EQ(request.mode, ESLintRunRequest::Mode::concatenatedChain);
    EXPECT_EQ(request.targets, (std::vector<ESLintTarget>{{(root / "head.js").string(), false},
                                                          {(root / "a.js").string(), true}}));
    const json parameters = json::parse(request.arguments.back());
    EXPECT_EQ(parameters["stdin"], true);
    EXPECT_EQ(parameters["options"]["sourceType"], "script");

    // A lookup that throws must not let the exception out of makePlan: it becomes a failed plan
    // with the exception's text as its message.
    ESLintEngine looping(ESLintEngine::Globals{}, [](LPFile*) -> std::vector<ConcatenationLink> {
        throw ImportWalkError("Infinite import loop: a.js");
    });
    const EngineStepPlan failed = looping.makePlan(*a, false, *group);
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(failed.value).message, "Infinite import loop: a.js");
}

TEST_F(ESLintEngineRequestTest, ProjectSettingsBecomeTheCheckingOptions) {
    ESLintEngine engine(
        ESLintEngine::Globals{{"browser", {{"window", false}}}, {"node", {{"process", true}}}}, {});
    EXPECT_EQ(ESLintEngine::ecmaVersion(0), "latest");
    // There is no ECMAScript 4, so a stored 4 becomes 5, as does an absent value. Version 3 is
    // valid and stays, so this is not a general lower limit of 5.
    EXPECT_EQ(ESLintEngine::ecmaVersion(4), 5);
    EXPECT_EQ(ESLintEngine::ecmaVersion(std::nullopt), 5);
    EXPECT_EQ(ESLintEngine::ecmaVersion(17), 17);
    EXPECT_EQ(ESLintEngine::ecmaVersion(3), 3);
    // Surrounding white space and the trailing comma go, and "WRITE" is accepted in any letter
    // case and rewritten as "true". A lone comma comes back as it is.
    EXPECT_EQ(ESLintEngine::userDefinedGlobals(std::string(" foo, bar:WRITE,\n")), "foo, bar:true");
    EXPECT_EQ(ESLintEngine::userDefinedGlobals(std::string(",")), ",");

    rule("quotes", true, true, std::string("\"double\""));
    rule("semi", true, true, std::string(""));
    rule("eqeqeq", false, false, std::nullopt);
    // 2 is ESLint's severity for an error. Double quotes in the option text become single ones,
    // and the inactive eqeqeq rule is left out.
    EXPECT_EQ(ESLintEngine::ruleTexts(*model->settings), (V{"quotes: [2, 'double']", "semi: 2"}));

    // Both low bits are set, which selects the browser and node environments together. A global
    // that code may assign to gets ":true"; a read-only one stays a bare name.
    model->settings->setEsLintEnvironmentsMask(std::int64_t{0x3});
    EXPECT_EQ(engine.environmentGlobals(*model->settings), (V{"window", "process:true"}));
    model->settings->setJsCheckerReservedNamesString(std::string("jQuery, window:write"));
    const json options = engine.options(*model->settings, false);
    // The browser environment has window as read-only, but the user's "window:write" takes
    // precedence. A name without a suffix, such as jQuery, is read-only.
    EXPECT_EQ(options["globals"], (json{{"window", "writable"}, {"process", "writable"}, {"jQuery", "readonly"}}));
    EXPECT_EQ(options["ecmaVersion"], 5);
    EXPECT_EQ(options["rules"], (json{"quotes: [2, 'double']", "semi: 2"}));

    struct Case {
        std::optional<std::int64_t> sourceType;
        bool asModule;
        const char* expected;
    };
    // With no stored source type the caller's choice decides. A stored 1 forces "module" and a
    // stored 2 forces "script", even against that choice.
    for (const Case c : {Case{std::nullopt, true, "module"}, Case{std::nullopt, false, "script"}, Case{1, false, "module"},
                         Case{2, true, "script"}}) {
        model->settings->setEsLintSourceType(c.sourceType);
        EXPECT_EQ(engine.options(*model->settings, c.asModule)["sourceType"], c.expected);
    }
    model->settings->setEsLintConfigFileHandlingType(std::int64_t{2});
    // Null is expected although rules, globals and a source type are all set: this handling type
    // overrides them.
    EXPECT_TRUE(engine.options(*model->settings, true).is_null());

    EXPECT_TRUE(ESLintEngine::parseGlobals(R"({"browser":{"window":false}})"));
    // One value that is not a Boolean rejects the whole text, not just that entry.
    EXPECT_FALSE(ESLintEngine::parseGlobals(R"({"browser":{"window":"yes"}})"));
    EXPECT_FALSE(ESLintEngine::parseGlobals("[]"));
}

// --- The real tool.

TEST_F(ESLintEngineRequestTest, ESLintFindsProblemsInTheRightFileOfAChain) {
    LPFileJS* head = script("head.js");
    LPFileJS* tail = script("tail.js");
    writeAll(root / "head.js", "var first = 1;\nuse(first);\n");
    writeAll(root / "a.js", "use(first);\nwith (first) { use(1); }");
    writeAll(root / "tail.js", "\n  use(missing);\n");
    model->settings->setEsLintECMAVersion(std::int64_t{5});
    // Declares "use" as a global; without it no-undef would report the calls to use() as well as
    // the name under test.
    model->settings->setJsCheckerReservedNamesString(std::string("use"));
    rule("no-undef", true, false, std::nullopt);
    ESLintEngine engine(ESLintEngine::Globals{}, [&](LPFile*) {
        return std::vector<ConcatenationLink>{{head, true}, {a, true}, {tail, true}};
    });
    const EngineStepPlan plan = engine.makePlan(*a, false, *group);
    ASSERT_TRUE(plan.isRunInProcess());
    // The plan does no linting itself; calling job() gives the task, and awaiting it runs ESLint.
    const EngineOutcome outcome = testing::awaitOutcome(std::get<EngineStepPlan::RunInProcess>(plan.value).job());
    ASSERT_TRUE(outcome.syntaxReport) << (outcome.messages.empty() ? "" : outcome.messages[0]);
    EXPECT_EQ(outcome.resultType, R::none);
    const SyntaxCheckReport& report = *outcome.syntaxReport;
    ASSERT_EQ(report.files.size(), 3u);
    EXPECT_TRUE(report.files[0].issues.empty());
    // GoogleTest evaluates the streamed text only when the check fails, so issues[0] is read only
    // if there is an issue.
    EXPECT_TRUE(report.files[1].issues.empty()) << report.files[1].issues[0].reason;  // "with" is fine in scripts
    ASSERT_EQ(report.files[2].issues.size(), 1u);
    const Issue& issue = report.files[2].issues[0];
    EXPECT_EQ(issue.reason, "'missing' is not defined.");
    EXPECT_EQ(issue.adjustedLine, 2);
    EXPECT_EQ(issue.rawLine, 8);
    // The name starts at raw column 7, and the two spaces of indentation are taken off.
    EXPECT_EQ(issue.adjustedColumn, 5);
    EXPECT_EQ(issue.evidence, "use(missing);");
    EXPECT_EQ(report.message, "ESLint found 1 issue:");

    // A rule option ESLint refuses: its own words, and a failed report.
    rule("quotes", true, true, std::string("\"sideways\""));
    // A new plan is needed: the earlier one carries the option values from before this rule was
    // added.
    const EngineStepPlan refused = engine.makePlan(*a, false, *group);
    const EngineOutcome told = testing::awaitOutcome(std::get<EngineStepPlan::RunInProcess>(refused.value).job());
    ASSERT_TRUE(told.syntaxReport);
    EXPECT_EQ(told.syntaxReport->resultType, R::error);
    ASSERT_FALSE(told.messages.empty());
    EXPECT_EQ(told.messages.back().rfind("ESLint failed to run with this error: ", 0), 0u) << told.messages.back();
}

// Runs both files as modules in one ESLint call. Only no-undef is switched on, so a.js should
// report "undeclared" and b.js "other", while the imported name b counts as defined.
TEST_F(ESLintEngineRequestTest, ModulesAreLintedEachAsItsOwnFile) {
    LPFileJS* b = script("lib/b.js");
    link(a, b);
    writeAll(root / "a.js", "import { b } from './lib/b.js';\nb(undeclared);\n");
    writeAll(root / "lib/b.js", "export function b(x) { return x; }\nexport const c = other;\n");
    rule("no-undef", true, false, std::nullopt);
    // 0 selects the latest language version. Import and export need at least ECMAScript 2015, so
    // the fallback of 5 would not do here.
    model->settings->setEsLintECMAVersion(std::int64_t{0});
    ESLintEngine engine(ESLintEngine::Globals{}, {});
    const EngineStepPlan plan = engine.makePlan(*a, true, *group);
    ASSERT_TRUE(plan.isRunInProcess());
    const EngineOutcome outcome = testing::awaitOutcome(std::get<EngineStepPlan::RunInProcess>(plan.value).job());
    ASSERT_TRUE(outcome.syntaxReport) << (outcome.messages.empty() ? "" : outcome.messages[0]);
    const SyntaxCheckReport& report = *outcome.syntaxReport;
    ASSERT_EQ(report.files.size(), 2u);
    ASSERT_EQ(report.files[0].issues.size(), 1u);
    EXPECT_EQ(report.files[0].issues[0].adjustedLine, 2);
    ASSERT_EQ(report.files[1].issues.size(), 1u);
    EXPECT_EQ(report.files[1].issues[0].reason, "'other' is not defined.");
    EXPECT_EQ(report.reportedIssueCount, 2);
}

// Tells two early failures apart. If node cannot be started, the outcome itself is an error with
// one message and no report. If the chain cannot be joined, there is a failed report with a fixed
// text.
TEST_F(ESLintEngineRequestTest, ALaunchFailureHasNoReport) {
    ESLintRunRequest request;
    request.mode = ESLintRunRequest::Mode::separateModules;
    request.nodeExecutablePath = (root / "no-node").string();
    request.workingDirectory = (root / "gone").string();
    const EngineOutcome outcome = testing::awaitOutcome(ESLintEngine::lint(request));
    EXPECT_EQ(outcome.resultType, R::error);
    EXPECT_FALSE(outcome.syntaxReport);
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.messages[0].rfind("ESLint failed to launch. ", 0), 0u);

    // The same request can be changed and used again because lint takes it by value. The node path
    // is still invalid, yet the joining failure is what gets reported, so joining has to come
    // before the launch.
    request.mode = ESLintRunRequest::Mode::concatenatedChain;
    request.targets = {{(root / "gone.js").string(), true}};
    const EngineOutcome unjoined = testing::awaitOutcome(ESLintEngine::lint(request));
    ASSERT_TRUE(unjoined.syntaxReport);
    EXPECT_EQ(unjoined.syntaxReport->resultType, R::error);
    EXPECT_EQ(unjoined.syntaxReport->message, ESLintEngine::combineFailedMessage);
}

}  // namespace
}  // namespace pelorin
