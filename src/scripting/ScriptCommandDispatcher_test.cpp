/*
 * Checks what the dispatcher answers when it is driven directly, with no bus and no running
 * application. The fixture's dispatcher has an empty host and collects its output lines in a
 * vector, so a case can compare both the answer and the exact line written. The preview test
 * builds its own dispatcher, whose host functions record what they are handed, to show how raw
 * arguments turn into refreshes, addresses and browsers. The path and outcome tests call static
 * functions and need no dispatcher at all.
 */
#include "scripting/ScriptCommandDispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/answers/AgentCommandError.h"
#include "agent/tooling/ToolingTestFolder.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace pelorin {
namespace {

// The dispatcher without an application: what every command answers when
// there is nothing to carry it out, and how arguments are read.
class ScriptCommandDispatcherTest : public ::testing::Test {
  protected:
    // The flag is kept apart from the result because nothing is a valid answer: ServerAddress
    // without a server replies with nullopt, and only `replied` tells that from no reply.
    struct Answer {
        bool replied = false;
        ScriptCommandDispatcher::Result result;
    };
    // The reply writes into a local variable by reference, so this helper suits only commands that
    // answer before dispatch() returns. That holds here because there is no broker to hand work
    // to. A reply kept for later would write into a variable that no longer exists.
    Answer call(const std::string& command, const std::vector<Value>& arguments = {}) {
        Answer a;
        EXPECT_TRUE(dispatcher_.dispatch(command, arguments, [&a](ScriptCommandDispatcher::Result r) {
            a.replied = true;
            a.result = std::move(r);
        }));
        return a;
    }

    // Declared before the dispatcher, whose output function appends to it, so that it is built
    // first and destroyed last.
    std::vector<std::string> lines_;
    ScriptCommandDispatcher dispatcher_{ScriptCommandDispatcher::Host{},
                                        [this](const std::string& line) { lines_.push_back(line); }};
};

// The fallback differs by command. Without a broker the bridged commands answer 2, but
// RenameProject answers 3. ServerStatus answers -1, which is none of the server states 0, 2 and 4,
// and GetActiveProjectPath answers the text "error". LogMessage is given a usable title, so its
// line comes from the host having no log function.
TEST_F(ScriptCommandDispatcherTest, WithoutAnApplicationEveryCommandAnswersItsFallback) {
    struct Case {
        const char* command;
        std::vector<Value> arguments;
        std::optional<Value> result;
        const char* line;  // "" for none
    } cases[] = {
        {"AddProject",
         {"/tmp"},
         Value(2),
         "Received a script command to add \"/tmp\" as a project, but Pelorin has no app controller to carry "
         "it out."},
        {"RefreshAllProjects",
         {},
         Value(2),
         "Received a script command to refresh every project and framework, but Pelorin has no app "
         "controller to "
         "carry it out."},
        {"PauseFileWatching",
         {},
         Value(2),
         "Received a script command to pause file watching, but Pelorin has no app controller to carry it "
         "out."},
        {"RenameProject",
         {"/tmp", "New"},
         Value(3),
         "Received a script command to rename a project or framework, but Pelorin has no app controller to "
         "carry it "
         "out."},
        {"ServerStatus", {}, Value(-1), ""},
        {"ServerAddress", {}, std::nullopt, ""},
        {"GetActiveProjectPath", {}, Value(std::string("error")), ""},
        {"PreviewInBrowser", {}, std::nullopt, ""},
        {"LogMessage",
         {"body", "Title"},
         std::nullopt,
         "Pelorin received a script command to log a message, but the message title text was empty, or "
         "Pelorin has "
         "no app controller. Operation aborted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        lines_.clear();
        Answer a = call(c.command, c.arguments);
        EXPECT_TRUE(a.replied);
        EXPECT_EQ(a.result, c.result);
        // An empty text begins with its terminating zero, so this is false for such a case, which
        // then demands that nothing was written.
        if (*c.line)
            EXPECT_THAT(lines_, ::testing::ElementsAre(c.line));
        else
            EXPECT_TRUE(lines_.empty());
    }
}

// This fixture has no broker either, so getting the line about the path, and not the one about the
// app controller, shows that the argument is checked first.
TEST_F(ScriptCommandDispatcherTest, AMissingOrWronglyTypedPathIsRefusedBeforeAnythingElse) {
    struct Case {
        const char* command;
        int result;
        const char* line;
    } cases[] = {
        {"RefreshProject", 2, "refresh a project or framework, but no path parameter was received."},
        {"SelectProject", 2, "select a project or framework, but no path parameter was included."},
        {"AddProject", 2, "add a path as a new project, but the supplied path parameter was missing."},
        {"AddFramework", 2, "add a path as a new framework, but the supplied path parameter was missing."},
        {"ProcessFile", 2,
         "process a file, but the command was malformed because the path parameter was missing."},
        {"BuildProject", 2, "build a project or framework, but no path parameter was received."},
        {"RenameProject", 3, "rename a project or framework, but no path parameter was included."},
    };
    for (const Case& c : cases) {
        // The path is left out, given as a number and given as null; all three have to count as
        // absent.
        for (const std::vector<Value>& arguments :
             {std::vector<Value>{}, std::vector<Value>{Value(42)}, std::vector<Value>{Value()}}) {
            SCOPED_TRACE(std::string(c.command) + " with " + std::to_string(arguments.size()) + " arguments");
            lines_.clear();
            Answer a = call(c.command, arguments);
            EXPECT_EQ(a.result, Value(c.result));
            EXPECT_THAT(lines_,
                        ::testing::ElementsAre(std::string("Received a script command to ") + c.line));
        }
    }
    // The path is good here and the new name is a number. RenameProject answers 3 for a missing
    // path, a missing name and a missing broker alike, so only the line shows which check refused
    // it.
    lines_.clear();
    EXPECT_EQ(call("RenameProject", {"/tmp", 7}).result, Value(3));
    EXPECT_THAT(lines_,
                ::testing::ElementsAre("Received a script command to rename a project or framework, but the "
                                       "proposed new name was missing."));
}

// How the preview commands read their arguments before they reach the
// preview: what to refresh and when, which address and which browser.
TEST(ScriptCommandDispatcherPreviewTest, ArgumentsChooseTheRefreshTheAddressAndTheBrowser) {
    using Refresh = std::pair<bool, std::optional<double>>;  // injection allowed, delay
    // Calls are collected in lists, not as a last value, so that a case can demand exactly one
    // call.
    std::vector<Refresh> refreshes;
    std::vector<std::pair<std::vector<std::string>, int>> opened;
    ScriptCommandDispatcher::Host host;
    host.refreshBrowsers = [&](bool allow, std::optional<double> delay) { refreshes.emplace_back(allow, delay); };
    host.previewInBrowser = [&](const std::vector<std::string>& browsers, int type) {
        opened.emplace_back(browsers, type);
    };
    ScriptCommandDispatcher dispatcher(host, [](const std::string&) {});
    // Both preview commands answer nothing whatever their arguments, so bad input shows only in
    // what the host function receives.
    auto run = [&](const char* command, const std::vector<Value>& arguments) {
        bool replied = false;
        ScriptCommandDispatcher::Result result;
        EXPECT_TRUE(dispatcher.dispatch(command, arguments, [&](ScriptCommandDispatcher::Result r) {
            replied = true;
            result = std::move(r);
        }));
        EXPECT_TRUE(replied);
        EXPECT_EQ(result, std::nullopt);
    };

    // A delay counts only as a number in range: 1 and 9 pass, 0, 10 and -1 do not, and the text
    // "3" is no number. A bad delay drops only itself, so "injectStylesheets" with -1 still
    // injects, at once. The word matches in any case but must be whole: without its last letter it
    // means a plain reload.
    struct RefreshCase {
        std::vector<Value> arguments;
        Refresh refresh;
    } refreshCases[] = {
        {{"injectStylesheets"}, {true, std::nullopt}},
        {{"INJECTSTYLESHEETS", 9}, {true, 9.0}},
        {{"injectStylesheet", 1}, {false, 1.0}},
        {{"", 10}, {false, std::nullopt}},
        {{Value(), 0}, {false, std::nullopt}},
        {{"injectStylesheets", -1}, {true, std::nullopt}},
        {{"injectStylesheets", 3.0}, {true, 3.0}},
        {{"injectStylesheets", "3"}, {true, std::nullopt}},
        {{}, {false, std::nullopt}},
    };
    for (const RefreshCase& c : refreshCases) {
        refreshes.clear();
        run("RefreshBrowsers", c.arguments);
        // Stops the test before an empty list is indexed, and also catches a refresh sent twice.
        ASSERT_EQ(refreshes.size(), 1u);
        EXPECT_EQ(refreshes[0], c.refresh);
    }

    // Address types 1 to 3 are kept; 0, 4, null, text and an absent value all become 1. One word
    // may give several desktop entries, best first, as "Chromium" does. A third argument wins over
    // the word, but an empty one leaves the choice to the word, so "chrome" with "" still gives
    // google-chrome.desktop.
    struct OpenCase {
        std::vector<Value> arguments;
        std::vector<std::string> browsers;
        int addressType;
    } openCases[] = {
        {{}, {}, 1},
        {{"Chromium", 3}, {"chromium.desktop", "chromium-browser.desktop"}, 3},
        {{"FIREFOXDE", 2}, {"firefox-developer-edition.desktop"}, 2},
        {{"safari", 4}, {}, 1},  // no such browser here; 4 is the network name as well
        {{"edge", 0}, {}, 1},
        {{"chrome", 3, "vivaldi-stable.desktop"}, {"vivaldi-stable.desktop"}, 3},
        {{"chrome", Value(), ""}, {"google-chrome.desktop"}, 1},
        {{42, "3"}, {}, 1},
    };
    for (const OpenCase& c : openCases) {
        opened.clear();
        run("PreviewInBrowser", c.arguments);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].first, c.browsers);
        EXPECT_EQ(opened[0].second, c.addressType);
    }
}

// Calls dispatch() directly, since call() expects the name to be known. ScriptingBridge passes
// this false on to its D-Bus service, so it has to come without a reply.
TEST_F(ScriptCommandDispatcherTest, UnknownCommandsAreNotAnswered) {
    bool replied = false;
    EXPECT_FALSE(
        dispatcher_.dispatch("Quit", {}, [&](const ScriptCommandDispatcher::Result&) { replied = true; }));
    EXPECT_FALSE(replied);
}

TEST(ScriptCommandDispatcherPathTest, TextOnlyWithTheHomeExpandedAndLinksResolved) {
    ToolingTestFolder folder;
    // Links are resolved on disk, so the folders have to exist. The link stands in the middle of
    // the path, which shows that more than the last component is resolved.
    fs::create_directories(folder.root() / "real/sub");
    fs::create_symlink(folder.root() / "real", folder.root() / "link");
    const Value viaLink((folder.root() / "link/sub").string());
    EXPECT_EQ(ScriptCommandDispatcher::path(&viaLink), (folder.root() / "real/sub").string());
    const Value tilde("~/x");
    // The home folder may itself lie behind a link, so the expected path is resolved as well.
    EXPECT_EQ(ScriptCommandDispatcher::path(&tilde), resolveSymlinksInPath((homeDirectory() / "x").string()));
    const Value empty("");
    // Empty text and nullopt must stay distinct, because the commands refuse an absent path with a
    // line of its own.
    EXPECT_EQ(ScriptCommandDispatcher::path(&empty), "") << "empty text counts as given";
    const Value number(3);
    EXPECT_EQ(ScriptCommandDispatcher::path(&number), std::nullopt);
    EXPECT_EQ(ScriptCommandDispatcher::path(nullptr), std::nullopt);
}

// The outcomes reach scripts as numbers, 1 for couldNot and 2 for failed, so moving an error from
// one group to the other changes what scripts see. The split is not by whether waiting helps: an
// indexing model is couldNot, while a project that is building is failed.
TEST(ScriptCommandDispatcherOutcomeTest, ErrorsMapToCouldNotOrFailed) {
    using O = ScriptCommandDispatcher::Outcome;
    EXPECT_EQ(ScriptCommandDispatcher::outcome(AgentCommandError::noProjectAtPath("/a")), O::couldNot);
    EXPECT_EQ(ScriptCommandDispatcher::outcome(AgentCommandError::noFileAtPath("/a")), O::couldNot);
    EXPECT_EQ(ScriptCommandDispatcher::outcome(AgentCommandError::alreadyInAProject("/a")), O::couldNot);
    EXPECT_EQ(ScriptCommandDispatcher::outcome(AgentCommandError::modelIsIndexing()), O::couldNot);
    EXPECT_EQ(ScriptCommandDispatcher::outcome(AgentCommandError::notAFolder("/a")), O::failed);
    EXPECT_EQ(ScriptCommandDispatcher::outcome(AgentCommandError::folderNameHoldsSeparator("/a")), O::failed);
    EXPECT_EQ(ScriptCommandDispatcher::outcome(AgentCommandError::projectIsBuilding("/a")), O::failed);
    EXPECT_EQ(
        ScriptCommandDispatcher::outcome(AgentCommandError::buildRefused(AgentBuildRefusal::alreadyBuilding)),
        O::failed);
    EXPECT_EQ(ScriptCommandDispatcher::outcome(AgentCommandError::foldersSpanProjects()), O::failed);
}

}  // namespace
}  // namespace pelorin
