#include "scripting/ScriptCommandDispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/agent/AgentCommandError.h"
#include "platform/Paths.h"
#include "scripting/ScriptingTestFolder.h"

namespace fs = std::filesystem;

namespace pelorin {
namespace {

// The dispatcher without an application: what every command answers when
// there is nothing to carry it out, and how arguments are read.
class ScriptCommandDispatcherTest : public ::testing::Test {
  protected:
    struct Answer {
        bool replied = false;
        ScriptCommandDispatcher::Result result;
    };
    Answer call(const std::string& command, std::vector<Value> arguments = {}) {
        Answer a;
        EXPECT_TRUE(dispatcher_.dispatch(command, arguments, [&a](ScriptCommandDispatcher::Result r) {
            a.replied = true;
            a.result = std::move(r);
        }));
        return a;
    }

    std::vector<std::string> lines_;
    ScriptCommandDispatcher dispatcher_{ScriptCommandDispatcher::Host{},
                                        [this](const std::string& line) { lines_.push_back(line); }};
};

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
        if (*c.line)
            EXPECT_THAT(lines_, ::testing::ElementsAre(c.line));
        else
            EXPECT_TRUE(lines_.empty());
    }
}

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
    lines_.clear();
    EXPECT_EQ(call("RenameProject", {"/tmp", 7}).result, Value(3));
    EXPECT_THAT(lines_,
                ::testing::ElementsAre("Received a script command to rename a project or framework, but the "
                                       "proposed new name was missing."));
}

TEST_F(ScriptCommandDispatcherTest, UnknownCommandsAreNotAnswered) {
    bool replied = false;
    EXPECT_FALSE(dispatcher_.dispatch("Quit", {}, [&](ScriptCommandDispatcher::Result) { replied = true; }));
    EXPECT_FALSE(replied);
}

TEST(ScriptCommandDispatcherPathTest, TextOnlyWithTheHomeExpandedAndLinksResolved) {
    ScriptingTestFolder folder;
    fs::create_directories(folder.root() / "real/sub");
    fs::create_symlink(folder.root() / "real", folder.root() / "link");
    const Value viaLink((folder.root() / "link/sub").string());
    EXPECT_EQ(ScriptCommandDispatcher::path(&viaLink), (folder.root() / "real/sub").string());
    const Value tilde("~/x");
    EXPECT_EQ(ScriptCommandDispatcher::path(&tilde), resolveSymlinksInPath((homeDirectory() / "x").string()));
    const Value empty("");
    EXPECT_EQ(ScriptCommandDispatcher::path(&empty), "") << "empty text counts as given";
    const Value number(3);
    EXPECT_EQ(ScriptCommandDispatcher::path(&number), std::nullopt);
    EXPECT_EQ(ScriptCommandDispatcher::path(nullptr), std::nullopt);
}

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
