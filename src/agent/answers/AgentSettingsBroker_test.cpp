// The settings broker and schema against a real store in a private folder.
#include "agent/answers/AgentSettingsBroker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "agent/answers/AgentActivityMonitor.h"
#include "agent/answers/AgentAppOperations.h"
#include "agent/answers/AgentCollectionsBroker.h"
#include "agent/answers/AgentSettingsError.h"
#include "agent/answers/AgentSettingsSchema.h"
#include "agent/answers/testing/ModelActivitySource.h"
#include "model/ControllerTestFixture.h"
#include "model/ModelBatchQueue.h"
#include "model/SettingsSyncer.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

using ModelSource = testing::ModelActivitySource;

// Gives each test a started model controller, a project "site" whose settings are filled with the
// canonical defaults, and a broker over that same controller. The tests put the controller's queue
// into the busy state by hand and turn the main loop themselves, so the waits inside the broker
// run on the test's own thread.
class AgentSettingsBrokerTest : public testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ModelController& model = start();
        project_ = addProject("site");
        UserDefaults defaults;
        defaults.registerDefaults(SettingsSyncer::canonicalDefaults());
        // Filled before any test body runs, because the tests dereference project_->settings()
        // without a null check.
        SettingsSyncer::populateSettingsEntity(*project_, nullptr, defaults);
        main().processPendingChanges();
        source_ = std::make_shared<ModelSource>(model);
        monitor_ = std::make_unique<AgentActivityMonitor>(source_);
        // The broker keeps references to the model and the monitor, not copies, so both must
        // outlive it.
        broker_ = std::make_unique<AgentSettingsBroker>(model, *monitor_);
    }
    void TearDown() override {
        // Torn down in the reverse of the order of construction: the broker refers to the monitor,
        // and both go before the base fixture takes the controller down.
        broker_.reset();
        monitor_.reset();
        ControllerTest::TearDown();
    }

    std::string sitePath() const { return (root_ / "site").string(); }

    // Starts a task and turns the main loop until one of its two callbacks has run. On failure the
    // result is empty and `error` holds the exception. On success `error` is overwritten with
    // null, so a test can use one variable for several calls without seeing an earlier failure.
    template <class T>
    std::optional<T> run(Task<T> task, std::exception_ptr* error) {
        // Value, failure and flag are shared with the callbacks rather than captured by reference:
        // if the wait below gives up first, a late callback still writes to live memory.
        auto value = std::make_shared<std::optional<T>>();
        auto failure = std::make_shared<std::exception_ptr>();
        auto done = std::make_shared<bool>(false);
        task.start(
            [value, done](T v) {
                *value = std::move(v);
                *done = true;
            },
            [failure, done](std::exception_ptr e) {
                *failure = std::move(e);
                *done = true;
            });
        // An expectation rather than an assertion, since this function returns a value. A task
        // that never ends is recorded as a failure and yields an empty result.
        EXPECT_TRUE(pelorin::testing::runLoopUntil([&] { return *done; }));
        if (error) *error = *failure;
        return *value;
    }

    // Turns the outcome of run() into a string to compare: "" when there was no error, the code of
    // an AgentSettingsError, or "other" for a different exception. The type is only known by
    // rethrowing, hence the catch clauses.
    static std::string codeOf(const std::exception_ptr& e) {
        try {
            if (e) std::rethrow_exception(e);
        } catch (const AgentSettingsError& error) {
            return error.code();
        } catch (...) {
            return "other";
        }
        return "";
    }

    LPProject* project_ = nullptr;
    std::shared_ptr<ModelSource> source_;
    std::unique_ptr<AgentActivityMonitor> monitor_;
    std::unique_ptr<AgentSettingsBroker> broker_;
};

// One setting looked up by name is described as the whole lists describe
// it, and what they leave out is not found.
TEST_F(AgentSettingsBrokerTest, ASettingLookedUpByNameIsTheOneTheListsGive) {
    const EntityDescription& entity = project_->settings()->entity();
    // An empty lookup counts as different, so a setting that is listed but cannot be found by name
    // fails here too.
    auto same = [](const AgentSettingDescriptor& a, const std::optional<AgentSettingDescriptor>& b) {
        return b && a.name == b->name && a.scope == b->scope && a.valueType == b->valueType &&
               a.isOptional == b->isOptional && a.propagation == b->propagation && a.language == b->language &&
               a.group == b->group && a.rowIdentityName == b->rowIdentityName;
    };
    // The three loops cover the three ways to ask: no language and no group for project settings,
    // a language code alone, and a group name alone.
    for (const auto& d : AgentSettingsSchema::projectDescriptors(entity))
        EXPECT_TRUE(same(d, AgentSettingsSchema::descriptor(d.name, std::nullopt, std::nullopt, project_))) << d.name;
    for (const auto& entry : AgentSettingsSchema::languages())
        for (const auto& d : AgentSettingsSchema::languageDescriptors(entry.code, entity))
            EXPECT_TRUE(same(d, AgentSettingsSchema::descriptor(d.name, entry.code, std::nullopt, project_)))
                << entry.code << " " << d.name;
    for (const auto& g : AgentSettingsSchema::groups())
        for (const auto& d : AgentSettingsSchema::groupDescriptors(g, entity))
            EXPECT_TRUE(same(d, AgentSettingsSchema::descriptor(d.name, std::nullopt, g.name, project_)))
                << g.name << " " << d.name;

    struct Missing {
        std::string name;
        std::optional<std::string> language, group;
    };
    // The lookup must hold back what the lists hold back, whichever scope is asked: creatorBuild
    // is missing both for the project and for "sass". "SASS" finds nothing because language codes
    // are case-sensitive, and an unknown group gives an empty result, not an exception.
    for (const Missing& m : std::vector<Missing>{{"settingsFileVersion", {}, {}},
                                                 {"creatorBuild", {}, {}},
                                                 {"creatorBuild", std::string("sass"), {}},
                                                 {"noSuchSetting", {}, {}},
                                                 {"outputStyle", std::string("SASS"), {}},
                                                 {"ruleName", {}, std::string("esLintRules")},
                                                 {"settingsFileVersion", {}, std::string("purgeCSS")},
                                                 {"anything", {}, std::string("noSuchGroup")}})
        EXPECT_FALSE(AgentSettingsSchema::descriptor(m.name, m.language, m.group, project_))
            << m.name << " " << m.language.value_or("-") << " " << m.group.value_or("-");
}

// Checks the rules by which descriptors are derived: which names are held back, how a change
// spreads to files, the order of the lists and the scope of group rows.
TEST_F(AgentSettingsBrokerTest, SchemaFollowsTheEntityDescriptions) {
    const EntityDescription& entity = project_->settings()->entity();
    for (const auto& d : AgentSettingsSchema::projectDescriptors(entity)) {
        EXPECT_NE(d.name, "settingsFileVersion");
        EXPECT_NE(d.name, "creatorBuild");
        EXPECT_EQ(d.propagation, AgentSettingPropagation::projectOnly);
    }
    std::vector<AgentSettingDescriptor> sass = AgentSettingsSchema::languageDescriptors("sass", entity);
    ASSERT_FALSE(sass.empty());
    // rfind with position 0 is a prefix test. "autoOutputPathStyle" gives 0, so it must apply to
    // new files only; a name that does not start with "autoOutput" gives npos and must be copied
    // to existing files.
    for (const auto& d : sass)
        EXPECT_EQ(d.propagation, d.name.rfind("autoOutput", 0) == 0 ? AgentSettingPropagation::newFilesOnly
                                                                   : AgentSettingPropagation::copiedToExistingFiles)
            << d.name;
    // The code is matched exactly; one that differs in case gives an empty list instead of an
    // error.
    EXPECT_TRUE(AgentSettingsSchema::languageDescriptors("SASS", entity).empty());

    std::vector<AgentSettingDescriptor> coffee = AgentSettingsSchema::fileDescriptors("coffee", &main());
    ASSERT_FALSE(coffee.empty());
    EXPECT_TRUE(std::is_sorted(coffee.begin(), coffee.end(), [](auto& a, auto& b) { return a.name < b.name; }));
    const EntityDescription* literate = main().model().entity("LPFileLITCOFFEE");
    // Stops the test before the loop below dereferences the entity.
    ASSERT_NE(literate, nullptr);
    for (const auto& d : AgentSettingsSchema::fileDescriptors(*literate, std::nullopt))
        EXPECT_NE(d.name, "syntaxCheckerStyle");

    auto esLint = AgentSettingsSchema::groupDescriptors(*AgentSettingsSchema::group("esLintRules"), entity);
    for (const auto& d : esLint) {
        EXPECT_NE(d.name, "ruleName");
        // A setting in this group belongs to one row, which is why a patch on the group without a
        // row is refused with rowRequired in the refusals test.
        EXPECT_EQ(d.scope, AgentSettingScope::namedRow);
    }
    // A mask of two file types is split into its single types, CoffeeScript before literate
    // CoffeeScript.
    EXPECT_EQ(AgentSettingsSchema::singleTypes(LPFileTypeCoffeeScript | LPFileTypeLiterateCoffeeScript),
              (std::vector<LPFileType>{LPFileTypeCoffeeScript, LPFileTypeLiterateCoffeeScript}));

    // This bites only when the new project has no settings object: the list must then be empty.
    // With settings present, whatever is listed passes.
    LPProject* bare = addProject("bare");
    EXPECT_TRUE(AgentSettingsSchema::descriptors(bare).empty() || bare->settings());
}

TEST_F(AgentSettingsBrokerTest, APatchIsWrittenAndReadBack) {
    AgentSettingsPatch patch;
    patch.path = sitePath();
    // Typed values and literals can be mixed in one patch. The integer 2 is accepted for a decimal
    // setting and comes back as decimal(2), while the literal "public" is converted to the
    // setting's own type, text.
    patch.values["browserRefreshDelay"] = AgentSettingValue::integer(2);
    patch.literals["buildFolderName"] = "public";
    std::exception_ptr error;
    std::optional<AgentSettingsOutcome> outcome = run(broker_->apply(patch, 5), &error);
    ASSERT_TRUE(outcome) << codeOf(error);
    EXPECT_EQ(outcome->applied.at("browserRefreshDelay"), AgentSettingValue::decimal(2));
    EXPECT_EQ(outcome->applied.at("buildFolderName"), AgentSettingValue::text("public"));
    EXPECT_EQ(project_->settings()->buildFolderName(), std::optional<std::string>("public"));
    EXPECT_FALSE(controller_->queue().isBusy());

    // An autoOutput setting is not copied to existing files, so nothing is reported as propagated.
    // The language is named in outputPathsStale instead, which tells the caller that its output
    // paths have yet to be recalculated.
    AgentSettingsPatch stale;
    stale.path = sitePath();
    stale.language = "sass";
    stale.values["autoOutputPathStyle"] = AgentSettingValue::integer(1);
    outcome = run(broker_->apply(stale, 5), &error);
    ASSERT_TRUE(outcome) << codeOf(error);
    EXPECT_EQ(outcome->outputPathsStale, std::vector<std::string>{"sass"});
    EXPECT_TRUE(outcome->propagatedSettings.empty());
}

// Each case starts from a patch that would be accepted, a new buildFolderName for an existing
// project, and then spoils or replaces part of it. If the folder name is unchanged afterwards, the
// valid part was not written along with the refusal.
TEST_F(AgentSettingsBrokerTest, RefusalsComeInOrderAndChangeNothing) {
    struct Case {
        std::function<void(AgentSettingsPatch&)> fill;
        const char* code;
    } cases[] = {
        {[](AgentSettingsPatch& p) { p.values.clear(); }, "nothingToChange"},
        {[](AgentSettingsPatch& p) { p.path = "/nowhere/at/all"; }, "noProjectAtPath"},
        {[](AgentSettingsPatch& p) { p.values["buildFolderActive"] = AgentSettingValue::text("yes"); }, "patchRefused"},
        {[](AgentSettingsPatch& p) { p.values["browserRefreshDelay"] = AgentSettingValue::list({"a"}); }, "patchRefused"},
        {[](AgentSettingsPatch& p) { p.language = "nolanguage"; }, "unknownLanguage"},
        {[](AgentSettingsPatch& p) {
             p.values.clear();
             p.language = "userDefined";
             // The patch names the language but no file extension. User-defined languages keep
             // separate defaults for each extension, so there is no single target to change.
             p.values["outputStyle"] = AgentSettingValue::integer(1);
         },
         "fileExtensionRequired"},
        {[](AgentSettingsPatch& p) {
             p.values.clear();
             p.group = "esLintRules";
             // The group is known but no row is given; the next case gives a row that does not
             // exist, and the two must be told apart by their codes.
             p.values["active"] = AgentSettingValue::boolean(true);
         },
         "rowRequired"},
        {[](AgentSettingsPatch& p) {
             p.values.clear();
             p.group = "esLintRules";
             p.row = "NO-SUCH-RULE";
             p.values["active"] = AgentSettingValue::boolean(true);
         },
         "unknownRow"},
        // Folder settings leading out of the project, as literals the
        // command line gives and as values.
        {[](AgentSettingsPatch& p) { p.values["buildFolderName"] = AgentSettingValue::text("../out"); },
         "folderOutsideProject"},
        {[](AgentSettingsPatch& p) {
             p.values.clear();
             // Counting depth from the project folder, "a" goes to 1, the first ".." back to 0 and
             // the second to -1, so "src" lies beside the project. Looking only for a leading ".."
             // would miss this.
             p.literals["sourceFolderName"] = "a/../../src";
         },
         "folderOutsideProject"},
        {[](AgentSettingsPatch& p) { p.values["websiteRelativeRoot"] = AgentSettingValue::text(".."); },
         "folderOutsideProject"},
        {[](AgentSettingsPatch& p) { p.values["npmAbbreviatedPath"] = AgentSettingValue::text("../../etc"); },
         "folderOutsideProject"},
    };
    // Read once before the loop, so a value that slips through in one case is not taken as the new
    // starting point by the next.
    const auto before = project_->settings()->buildFolderName();
    for (const Case& c : cases) {
        AgentSettingsPatch patch;
        patch.path = sitePath();
        patch.values["buildFolderName"] = AgentSettingValue::text("changed");
        // Runs after the path and the starting value are set, so that a case can override or clear
        // either.
        c.fill(patch);
        std::exception_ptr error;
        run(broker_->apply(patch, 5), &error);
        EXPECT_EQ(codeOf(error), c.code);
        EXPECT_EQ(project_->settings()->buildFolderName(), before);
        EXPECT_FALSE(controller_->queue().isBusy());
    }
}

// The project is looked up again by path after the wait. A pointer kept from before it would refer
// to a deleted object here.
TEST_F(AgentSettingsBrokerTest, AProjectRemovedDuringTheWaitIsNotWritten) {
    controller_->queue().setBusy(true);
    AgentSettingsPatch patch;
    patch.path = sitePath();
    patch.values["buildFolderName"] = AgentSettingValue::text("changed");
    auto done = std::make_shared<bool>(false);
    auto failure = std::make_shared<std::exception_ptr>();
    // Started directly instead of through run(), because the test has to delete the project while
    // the change is still waiting.
    broker_->apply(patch, 30).start([done](const AgentSettingsOutcome&) { *done = true; },
                                    [done, failure](std::exception_ptr e) {
                                        *failure = std::move(e);
                                        *done = true;
                                    });
    // Gives the change time to start and reach its wait; the flag still being false shows that it
    // is held by the busy queue.
    pelorin::testing::runLoopFor(20ms);
    EXPECT_FALSE(*done);
    // From here on project_ dangles, so the rest of the test looks only at the error.
    main().deleteObject(project_);
    main().processPendingChanges();
    // The busy state is cleared before the waiters are run, so the resumed change finds an idle
    // model and is refused for the missing project, not for indexing.
    controller_->queue().setBusy(false);
    controller_->queue().runIdleWaiters();
    ASSERT_TRUE(pelorin::testing::runLoopUntil([&] { return *done; }));
    EXPECT_EQ(codeOf(*failure), "noProjectAtPath");
}

// The queue stays busy for longer than the 0.05 seconds allowed, so the patch gives up with
// modelIsIndexing and leaves the setting alone.
TEST_F(AgentSettingsBrokerTest, ABusyModelAfterTheWaitRefusesThePatch) {
    controller_->queue().setBusy(true);
    AgentSettingsPatch patch;
    patch.path = sitePath();
    patch.values["buildFolderName"] = AgentSettingValue::text("changed");
    std::exception_ptr error;
    run(broker_->apply(patch, 0.05), &error);
    EXPECT_EQ(codeOf(error), "modelIsIndexing");
    // The refused patch must not end a busy state that it did not begin.
    EXPECT_TRUE(controller_->queue().isBusy());
    EXPECT_NE(project_->settings()->buildFolderName(), std::optional<std::string>("changed"));
}

// Changes that one write of the configuration file answers go on a few at a
// time, with the main loop turning in between, not all in the block that
// reports the write.
TEST_F(AgentSettingsBrokerTest, ChangesAnsweredByOneWriteGoOnInTurns) {
    // Holds all forty changes at their wait, so that they become ready together once the queue is
    // idle.
    controller_->queue().setBusy(true);
    constexpr int changes = 40;
    int done = 0;
    int loopRuns = 0;  // blocks posted by the changes that have run
    std::vector<int> loopRunsSeen;
    // Keeps the tasks alive until the end of the test, as each is started here and finishes only
    // later.
    std::vector<Task<AgentSettingsOutcome>> applies;
    for (int i = 0; i < changes; ++i) {
        AgentSettingsPatch patch;
        patch.path = sitePath();
        patch.values["browserRefreshDelay"] = AgentSettingValue::integer(i);
        applies.push_back(broker_->apply(patch, 30));
        applies.back().start(
            [&](const AgentSettingsOutcome&) {
                // Each change keeps the main thread for at least 1 ms, so forty of them in a row
                // would block the loop for at least 40 ms.
                const auto until = std::chrono::steady_clock::now() + 1ms;
                while (std::chrono::steady_clock::now() < until) {
                }
                // Noted before this change posts its own block. Changes that note the same count
                // had no posted block run between them. If all forty went on at once, each would
                // note 0; in groups of four with the loop turning between, the first four note 0
                // and the next four note 4.
                loopRunsSeen.push_back(loopRuns);
                ++done;
                MainLoop::post([&] { ++loopRuns; });
            },
            [&](const std::exception_ptr& e) {
                ADD_FAILURE() << codeOf(e);
                // A failed change counts as done as well, so the wait below ends at once instead
                // of running to its 30 second limit.
                ++done;
            });
    }
    pelorin::testing::runLoopFor(20ms);
    controller_->queue().setBusy(false);
    controller_->queue().runIdleWaiters();
    ASSERT_TRUE(pelorin::testing::runLoopUntil([&] { return done == changes; }, 30s));
    // The most changes that went on with no turn of the loop between them.
    std::map<int, int> together;
    // Counts the changes for each noted value; the largest count is the longest run without a turn
    // of the loop. Forty equal values would give 40, well over the limit of 4.
    for (int seen : loopRunsSeen) ++together[seen];
    int most = 0;
    for (const auto& [seen, n] : together) most = std::max(most, n);
    EXPECT_LE(most, 4);
}

// A set that came while a refresh runs would be answered as done, then
// put back by the refresh's reading of the configuration file.
TEST_F(AgentSettingsBrokerTest, ACollectionSetWhileTheModelIsBusyChangesNothing) {
    AgentCollectionsBroker collections(*controller_, *monitor_);
    AgentCollectionAddRequest add;
    add.path = sitePath();
    add.kind = AgentCollectionKind::hooks;
    std::exception_ptr error;
    // Added while the model is idle, since the patch below needs the id of an existing row.
    std::optional<AgentCollectionRow> row = run(collections.add(add, 0.05), &error);
    ASSERT_TRUE(row) << codeOf(error);

    AgentCollectionPatch patch;
    patch.path = sitePath();
    patch.kind = AgentCollectionKind::hooks;
    patch.id = row->id;
    patch.values["name"] = AgentSettingValue::text("Lint");
    controller_->queue().setBusy(true);
    std::exception_ptr busy;
    EXPECT_FALSE(run(collections.apply(patch), &busy)) << "the set was taken while the model was busy";
    EXPECT_EQ(codeOf(busy), "modelIsIndexing");
    // The stored name is checked as well as the error code, since a refusal that had already
    // changed the hook would still return the right code.
    controller_->queue().setBusy(false);
    ASSERT_EQ(project_->hooks().size(), 1u);
    EXPECT_NE((*project_->hooks().begin())->name(), std::optional<std::string>("Lint"));

    std::exception_ptr none;
    // The very same patch succeeds once the queue is idle, which shows that the busy model was the
    // only reason for the refusal.
    std::optional<AgentCollectionRow> named = run(collections.apply(patch), &none);
    ASSERT_TRUE(named) << codeOf(none);
    EXPECT_EQ(named->name, "Lint");
}

}  // namespace
}  // namespace pelorin
