/*
 * Exercises reading build steps from a configuration, the approval of their scripts, and making
 * and deleting single steps. The tests call BuildSteps directly on projects from the shared
 * fixture class and look at the resulting objects, the returned names and the log. Three of them
 * read buildsteps.json, whose usable entries become steps 0 to 3. The indexes in the assertions
 * depend on that order, with the placeholder script at 2 and the one needing approval at 3.
 */
#include "model/BuildSteps.h"

#include "model/ApprovalKeys.h"
#include "model/ProjectConfigFile.h"
#include "model/SyncerTestFixture.h"

namespace pelorin::testing {
namespace {

// Adds to SyncerTest a way to make a step by hand and to list a project's step names in order,
// with "-" for a step that has none.
class BuildStepsTest : public SyncerTest {
protected:
    std::vector<std::string> names(LPProject* project) {
        std::vector<std::string> result;
        for (LPBuildStep* step : project->buildSteps()) result.push_back(step->name().value_or("-"));
        return result;
    }
    // The step gets a name and type 0 but no identifier, so a later sync has nothing to recognise
    // it by.
    LPBuildStep* userStep(LPProject* project, const std::string& name) {
        LPBuildStep* step = context().insert<LPBuildStep>();
        step->setName(name);
        step->setStepType(std::int64_t{0});
        project->addBuildStepsObject(step);
        return step;
    }
};

TEST_F(BuildStepsTest, AMissingOrUnreadableListKeepsTheStepsAndAddsTheDefaultOnlyWhenNoneExist) {
    struct Case {
        const char* label;
        Dict configuration;
        bool dictionary;
        bool logs;
    };
    // The rows give up at successive points: no dictionary, no key, an empty list, a value of
    // another kind, and last two dictionaries, one without a step type and one with the text "2"
    // in place of a number. Only that last row gets as far as the log line.
    const Case cases[] = {
        {"no dictionary", {}, false, false},
        {"no buildSteps", {}, true, false},
        {"an empty list", Dict{{"buildSteps", Value(Value::Array{})}}, true, false},
        {"not a list", Dict{{"buildSteps", Value("x")}}, true, false},
        {"no entry has a step type",
         Dict{{"buildSteps", Value(Value::Array{Value(Dict{{"name", "a"}}), Value(Dict{{"stepType", "2"}})})}}, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Emptied for each row, or a line logged by an earlier one could satisfy the check below.
        logs_.clear();
        // The first row passes a null pointer, which is a different case from the empty dictionary
        // of the second.
        const Dict* configuration = c.dictionary ? &c.configuration : nullptr;

        // A project without steps must get exactly one, the default step, with type 1 and not
        // deletable.
        LPProject* empty = makeProject(false);
        BuildSteps::syncBuildSteps(*empty, configuration);
        ASSERT_EQ(empty->buildSteps().size(), 1u);
        EXPECT_EQ(empty->buildSteps()[0]->name(), std::optional<std::string>(BuildSteps::defaultStepName));
        EXPECT_EQ(empty->buildSteps()[0]->stepType(), std::optional<std::int64_t>(1));
        EXPECT_EQ(empty->buildSteps()[0]->canDelete(), std::optional<bool>(false));

        // A project with a step of its own must keep it and must not get the default one beside
        // it.
        LPProject* withSteps = makeProject(false);
        userStep(withSteps, "Mine");
        BuildSteps::syncBuildSteps(*withSteps, configuration);
        EXPECT_EQ(names(withSteps), std::vector<std::string>{"Mine"});
        // The line names the project by its display value, here "site".
        EXPECT_EQ(logged("could not be read, so the project's existing Build Steps were kept: site"), c.logs);
    }
}

TEST_F(BuildStepsTest, AReadableListReplacesTheSteps) {
    LPProject* project = makeProject(false);
    LPFile* sheet = addFile(project, "LPFileSCSS", "/css/site.scss", LPFileTypeSCSS);
    addFile(project, "LPFileJS", "/js/app.js", LPFileTypeJavaScript);
    LPBuildStep* old = userStep(project, "Old");
    // The approval key combines this identifier with the script's, so it has to be set before the
    // sync.
    project->setUuid(std::string("site-uuid"));

    // The hash must be of the exact script text in the fixture; one different character would
    // leave the script off and "Publish" among the reported names.
    HookApprovals::Map approvals{
        {ApprovalKeys::scriptKey("site-uuid", "SCRIPT-4"), HookScript::approvalHash("rsync -a build/ host:")}};
    const Dict configuration = fixture("buildsteps.json");
    std::vector<std::string> reported = BuildSteps::syncBuildSteps(*project, &configuration, approvals);
    EXPECT_TRUE(reported.empty());

    // Replacing means deleting: the old step must not live on outside the project's list.
    EXPECT_TRUE(old->isDeleted());
    // Entries without a numeric step type are dropped; an unnamed entry is
    // named by its position among the readable ones.
    ASSERT_EQ(names(project), (std::vector<std::string>{"Styles first", "Build Step 2", "Deploy", "Publish"}));
    LPBuildStep* styles = project->buildSteps()[0];
    EXPECT_EQ(styles->uuidString(), std::optional<std::string>("S-1"));
    EXPECT_EQ(styles->canDelete(), std::optional<bool>(true));
    // A folder, a missing file and a path outside the project are dropped;
    // a path with ".." inside the project names its file once.
    ASSERT_EQ(styles->itemsToProcess().size(), 1u);
    // The very object added above, since a step refers to the project's own files.
    EXPECT_EQ(styles->itemsToProcess()[0], sheet);
    // The path leading out of the project must leave a line in the log and not just vanish.
    EXPECT_TRUE(logged("\"/../outside/secret.js\""));

    LPBuildStep* all = project->buildSteps()[1];
    // Type 1 makes a step undeletable when it comes from the file too, as it is for the default
    // step.
    EXPECT_EQ(all->canDelete(), std::optional<bool>(false));
    EXPECT_EQ(all->uuidString(), std::optional<std::string>("S-2"));

    // A script step without script keys gets the placeholder script, and
    // its items too.
    LPBuildStep* deploy = project->buildSteps()[2];
    ASSERT_NE(deploy->userScript(), nullptr);
    EXPECT_EQ(deploy->userScript()->scriptSourceString(), std::optional<std::string>(BuildSteps::fileScriptPlaceholder));
    EXPECT_EQ(deploy->userScript()->scriptType(), std::optional<std::int64_t>(1));
    EXPECT_TRUE(deploy->userScript()->uuidString().has_value());
    EXPECT_EQ(deploy->itemsToProcess().size(), 1u);

    LPBuildStep* publish = project->buildSteps()[3];
    ASSERT_NE(publish->userScript(), nullptr);
    EXPECT_EQ(publish->userScript()->uuidString(), std::optional<std::string>("SCRIPT-4"));
    // The file's own script type is taken over, where the step above fell back to 1.
    EXPECT_EQ(publish->userScript()->scriptType(), std::optional<std::int64_t>(2));
    EXPECT_EQ(publish->userScript()->enabled(), std::optional<bool>(true));  // approved
}

// Reading the file again (as after a build) keeps open the steps the
// window showed open.
TEST_F(BuildStepsTest, AStepShownOpenStaysOpenWhenTheFileIsReadAgain) {
    LPProject* project = makeProject(false);
    project->setUuid(std::string("site-uuid"));
    const Dict configuration = fixture("buildsteps.json");
    BuildSteps::syncBuildSteps(*project, &configuration);
    ASSERT_EQ(project->buildSteps().size(), 4u);
    // Set on the third step, so the flag has to follow the step's identifier; a sync that lost it
    // or gave it to another step would fail.
    project->buildSteps()[2]->setExpanded(true);
    // This replaces the steps with new objects, so the list is read again below and no step
    // pointer is carried across the call.
    BuildSteps::syncBuildSteps(*project, &configuration);
    ASSERT_EQ(project->buildSteps().size(), 4u);
    std::vector<bool> open;
    for (LPBuildStep* step : project->buildSteps()) open.push_back(step->expanded().value_or(false));
    EXPECT_EQ(open, (std::vector<bool>{false, false, true, false}));
}

TEST_F(BuildStepsTest, ScriptsFromTheFileNeedApprovalLikeHooks) {
    // Must match the fixture's text, or the rows that count on an approval or on an earlier sync
    // would find the script off.
    const std::string script = "rsync -a build/ host:";
    struct Case {
        const char* label;
        bool known;          // the project already has this script unchanged
        std::string approvedFor;  // the project it was approved in, if any
        bool autoDisable;
        bool expectEnabled;
    };
    // The third row has the right hash, but under another project's key, which does not count. The
    // fourth keeps its switch without an approval because the text is unchanged; the fifth starts
    // the same way, but auto-disable asks for the approval again and turns the script off.
    const Case cases[] = {
        {"unknown, unapproved", false, "", false, false},
        {"unknown, approved", false, "site-uuid", true, true},
        {"unknown, approved in another clone", false, "clone-uuid", false, false},
        {"known and unchanged, no auto-disable", true, "", false, true},
        {"known and unchanged, auto-disable", true, "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LPProject* project = makeProject(false);
        project->setUuid(std::string("site-uuid"));
        const Dict configuration = fixture("buildsteps.json");
        // This first sync carries an approval, so the script starts out switched on. The second
        // gets only the row's approvals, which are empty in both known rows, so nothing but the
        // earlier state can keep the script on.
        if (c.known)
            BuildSteps::syncBuildSteps(*project, &configuration,
                                       {{ApprovalKeys::scriptKey("site-uuid", "SCRIPT-4"), HookScript::approvalHash(script)}});
        HookApprovals::Map approvals;
        if (!c.approvedFor.empty())
            approvals[ApprovalKeys::scriptKey(c.approvedFor, "SCRIPT-4")] = HookScript::approvalHash(script);
        std::vector<std::string> reported = BuildSteps::syncBuildSteps(*project, &configuration, approvals, c.autoDisable);
        LPUserScript* publish = project->buildSteps()[3]->userScript();
        EXPECT_EQ(publish->enabled(), std::optional<bool>(c.expectEnabled));
        // The returned names must agree with the switch: the step's name when its script was
        // turned off, nothing otherwise.
        EXPECT_EQ(reported, c.expectEnabled ? std::vector<std::string>{} : std::vector<std::string>{"Publish"});
        // Our own placeholder needs no approval.
        EXPECT_EQ(project->buildSteps()[2]->userScript()->enabled(), std::optional<bool>(true));
    }
}

TEST_F(BuildStepsTest, NewStepsComeFirstOrWhereAskedAndDeletingWorksOutsideTheList) {
    LPProject* project = makeProject(false);
    // The numbers and counts below build on these three steps.
    for (const char* name : {"a", "b", "c"}) userStep(project, name);

    // No index is given, so the step goes to the front.
    ASSERT_TRUE(BuildSteps::makeBuildStep(2, *project));
    LPBuildStep* script = project->buildSteps()[0];
    EXPECT_EQ(script->name(), std::optional<std::string>("New \"Run Script\" Step"));
    ASSERT_NE(script->userScript(), nullptr);
    EXPECT_EQ(script->userScript()->scriptSourceString(), std::optional<std::string>("# Paste your script here."));
    EXPECT_EQ(script->userScript()->scriptType(), std::optional<std::int64_t>(1));

    ASSERT_TRUE(BuildSteps::makeBuildStep(1, *project));
    // Three steps and the script step make four, hence the 5; the leading space is part of the
    // name.
    EXPECT_EQ(project->buildSteps()[0]->name(), std::optional<std::string>(" New Build Step #5"));
    ASSERT_TRUE(BuildSteps::makeBuildStep(0, *project));
    EXPECT_EQ(project->buildSteps()[0]->name(), std::optional<std::string>("New \"Process Certain Files\" Step"));
    EXPECT_EQ(project->buildSteps().size(), 6u);
    // Asked for a place: there, and past the end the last.
    LPBuildStep* third = BuildSteps::makeBuildStep(2, *project, 2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(project->buildSteps()[2], third);
    LPBuildStep* last = BuildSteps::makeBuildStep(0, *project, 100);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(project->buildSteps()[project->buildSteps().size() - 1], last);
    EXPECT_EQ(project->buildSteps().size(), 8u);
    // Eight steps less these two and the script step leave the five expected below.
    BuildSteps::deleteBuildStep(*third);
    BuildSteps::deleteBuildStep(*last);

    BuildSteps::deleteBuildStep(*script);
    EXPECT_TRUE(script->isDeleted());
    EXPECT_EQ(project->buildSteps().size(), 5u);

    LPBuildStep* loose = context().insert<LPBuildStep>();  // in no project's list
    // With no parent project there is no list to take the step off, and it must be deleted all the
    // same.
    BuildSteps::deleteBuildStep(*loose);
    EXPECT_TRUE(loose->isDeleted());
}

}  // namespace
}  // namespace pelorin::testing
