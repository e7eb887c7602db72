/*
 * Runs a model controller against a real store folder on disk and checks how it opens, replaces,
 * migrates and saves that store, how it orders project groups, and what it passes to the
 * application bridge. The controller tests share the fixture's controller and folders: start()
 * makes the controller, quit() ends it, and another start() on the same folder reads back what the
 * first one left. Where an alert or a callback matters, a bridge goes into the options before
 * start() and the test reads its records afterwards. Work deferred to the main loop shows only
 * after the loop has turned, hence the waits with runLoopUntil.
 */
#include "model/ModelController.h"
#include "model/HookApprovalKeeper.h"
#include "model/ModelBatchQueue.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "model/ApplicationLink.h"
#include "model/ControllerTestFixture.h"
#include "model/ModelContexts.h"
#include "model/ModelLookups.h"
#include "model/ProjectGroups.h"
#include "platform/NotificationCenter.h"
#include "platform/store/PersistentStore.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin::testing {
namespace {

namespace fs = std::filesystem;

// A plain copy of a group's values. The defaulted comparison lets a test match a whole list of
// groups in one expectation, and the copies do not depend on the context that owned the groups.
struct GroupRow {
    std::string name;
    std::int64_t type;
    std::int64_t index;
    friend bool operator==(const GroupRow&, const GroupRow&) = default;
};

// A missing name becomes an empty string and a missing type or index becomes -1, so a group that
// was never numbered sorts to the front and fails the comparison instead of passing unnoticed.
std::vector<GroupRow> groupRows(ObjectContext& c) {
    std::vector<GroupRow> rows;
    for (LPGroup* g : FetchTemplates::allGroups(c))
        rows.push_back({g->displayValue().value_or(""), g->groupType().value_or(-1), g->sortIndex().value_or(-1)});
    // The order of the fetch is not relied on. The sort is not stable, so groups with equal
    // indexes could come out either way round; the expected lists therefore use distinct indexes.
    std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.index < b.index; });
    return rows;
}

// Only the start of the file name is compared, because the part after the prefix differs from file
// to file. The folder must exist, or the directory iterator throws.
std::vector<fs::path> setAsideFiles(const fs::path& dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("Pelorin8.datastore.unreadable-", 0) == 0) out.push_back(e.path());
    return out;
}

// A bridge that answers every alert with a fixed button.
class AnsweringBridge : public HeadlessAppBridge {
public:
    // The callback handed to the base class drops the text it gets, so these tests look at the
    // recorded alerts and not at log lines.
    explicit AnsweringBridge(int answer) : HeadlessAppBridge([](const std::string&) {}), answer_(answer) {}
    int runModalAlert(const ModelAlert& alert) override {
        // Called for its record, which the tests read through alerts(). Its return value is
        // dropped in favour of the fixed answer.
        HeadlessAppBridge::runModalAlert(alert);
        return answer_;
    }

private:
    int answer_;
};

using ModelControllerStart = ControllerTest;

TEST_F(ModelControllerStart, FreshStoreGetsTheTwoDefaultGroupsOnce) {
    start();
    const std::vector<GroupRow> expected = {{"Projects", 0, 0}, {"Frameworks", 1, 1}};
    EXPECT_EQ(groupRows(main()), expected);
    quit();
    EXPECT_TRUE(fs::exists(storeDir_ / "Pelorin8.datastore"));

    // The second start finds the groups saved by the first. Were the defaults added again, there
    // would be four rows here instead of two.
    start();
    EXPECT_EQ(groupRows(main()), expected);
}

TEST_F(ModelControllerStart, UnreadableStoreOfIsolatedControllerIsSetAsideAndReplaced) {
    fs::create_directories(storeDir_);
    { std::ofstream(storeDir_ / "Pelorin8.datastore") << "this is not a data file, but somebody's bytes"; }

    // start() without arguments gives an isolated controller, which has nobody to ask. It must
    // still end up with a usable store, so a main context is required before anything else is
    // checked.
    ModelController& c = start();
    ASSERT_NE(c.contexts().mainContext(), nullptr);
    EXPECT_TRUE(logged("LPModelController could not read the data file at " +
                       (storeDir_ / "Pelorin8.datastore").string() +
                       " and no one is here to ask, so it has been discarded. "));
    std::vector<fs::path> aside = setAsideFiles(storeDir_);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(logged("set the data file aside as " + aside.front().string()));
    std::ifstream in(aside.front());
    // The stream buffer iterators copy the bytes as they are, without skipping white space, so the
    // comparison shows that the old file was moved and not rewritten.
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "this is not a data file, but somebody's bytes");
    EXPECT_EQ(groupRows(main()).size(), 2u);
    quit();
    EXPECT_TRUE(fs::exists(storeDir_ / "Pelorin8.datastore"));
}

TEST_F(ModelControllerStart, UnreadableStoreAsksTheUser) {
    struct Case {
        const char* name;
        int answer;
        bool opened;
    };
    // The same damaged file is opened twice with different answers. The first button leads to a
    // fresh store and one file set aside; the second leads to a termination request and an
    // untouched folder.
    for (const Case& k : {Case{"Safe Start", kAlertFirstButtonReturn, true}, Case{"Quit", kAlertSecondButtonReturn, false}}) {
        SCOPED_TRACE(k.name);
        // The controller of the previous round must be gone before its folder is deleted, or it
        // would still have the store open while the files vanish beneath it.
        controller_.reset();
        fs::remove_all(storeDir_);
        fs::create_directories(storeDir_);
        { std::ofstream(storeDir_ / "Pelorin8.datastore") << "garbage"; }
        auto bridge = std::make_shared<AnsweringBridge>(k.answer);
        ModelController::Options o = options(false);
        // The controller refers to the bridge only weakly, so the shared pointer held by this test
        // is what keeps it alive, both during start() and for the checks that follow.
        o.appBridge = bridge;
        start(std::move(o));

        ASSERT_FALSE(bridge->alerts().empty());
        EXPECT_EQ(bridge->alerts().front().messageText, "Error Reading App Data");
        // A result of 0 means that the text begins with this passage. What follows it is left
        // open.
        EXPECT_EQ(bridge->alerts().front().informativeText.rfind(
                      "The Pelorin data file on this computer was created by a newer version of Pelorin or is "
                      "corrupt.",
                      0),
                  0u);
        // The order of the buttons is part of the contract: the answer is a position, so swapping
        // the two titles would turn a wish to quit into a safe start.
        EXPECT_EQ(bridge->alerts().front().buttons, (std::vector<std::string>{"Safe Start", "Quit"}));
        EXPECT_EQ(bridge->terminationRequested(), !k.opened);
        EXPECT_EQ(setAsideFiles(storeDir_).size(), k.opened ? 1u : 0u);
        if (!k.opened) {
            // Nothing was opened or replaced: the file is as it was.
            std::ifstream in(storeDir_ / "Pelorin8.datastore");
            std::string kept((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(kept, "garbage");
        } else {
            EXPECT_NE(controller_->contexts().mainContext(), nullptr);
        }
    }
}

// Here the store is intact and holds a project, unlike in the tests with damaged files. A safe
// start has to set it aside all the same and begin with only the default groups.
TEST_F(ModelControllerStart, SafeStartBeginsWithAnEmptyStore) {
    start(options(false));
    addProject("site");
    quit();

    auto bridge = std::make_shared<HeadlessAppBridge>([](const std::string&) {});
    ModelController::Options o = options(false);
    o.safeStart = true;
    o.appBridge = bridge;
    ModelController& c = start(std::move(o));
    // Exactly one alert: the question about the safe start. A second one would mean that the
    // readable store had also been reported as unreadable.
    ASSERT_EQ(bridge->alerts().size(), 1u);
    EXPECT_EQ(bridge->alerts().front().messageText, "Perform Safe Start?");
    EXPECT_TRUE(c.allProjects().empty());
    EXPECT_EQ(groupRows(main()).size(), 2u);
    EXPECT_EQ(setAsideFiles(storeDir_).size(), 1u);
}

// A run without a window keeps what it was told lately, not everything: a
// configuration file written thousands of times leaves no pile of records.
TEST(HeadlessAppBridgeRecords, OnlyTheLatestAreKept) {
    HeadlessAppBridge bridge([](const std::string&) {});
    // Several times the limit, plus a remainder, so that old records are dropped repeatedly and
    // the last round ends partway. With a limit of 100, for example, 307 would be told and between
    // 50 and 100 kept.
    const std::size_t told = 3 * HeadlessAppBridge::recordLimit + 7;
    for (std::size_t i = 0; i < told; ++i) {
        bridge.skipNextChange("/site/config.pelorin3#" + std::to_string(i));
        bridge.showAppMessage(ModelAppMessage{"Message " + std::to_string(i), "", ""});
    }
    const std::vector<std::string> skipped = bridge.skippedPaths();
    const std::vector<ModelAppMessage> messages = bridge.appMessages();
    EXPECT_LE(skipped.size(), HeadlessAppBridge::recordLimit);
    // The lower bound leaves room for dropping old records in bulk instead of one by one, but not
    // for throwing away nearly everything. The newest record must be there in either case.
    EXPECT_GE(skipped.size(), HeadlessAppBridge::recordLimit / 2);
    EXPECT_EQ(skipped.back(), "/site/config.pelorin3#" + std::to_string(told - 1));
    EXPECT_LE(messages.size(), HeadlessAppBridge::recordLimit);
    EXPECT_EQ(messages.back().title, "Message " + std::to_string(told - 1));
}

TEST_F(ModelControllerStart, OlderStoreIsMigratedBehindTheProgressWindow) {
    struct ProgressBridge : HeadlessAppBridge {
        ProgressBridge() : HeadlessAppBridge([](const std::string&) {}) {}
        std::vector<std::string> calls;
        void beginDataMigrationProgress() override { calls.push_back("begin"); }
        void endDataMigrationProgress() override { calls.push_back("end"); }
    };
    fs::create_directories(storeDir_);
    {
        // Creates an empty store with the model of version 1. The handle ends with the block, so
        // the controller below is the one that opens the file next and finds it out of date.
        auto old = PersistentStore::open(storeDir_ / "Pelorin8.datastore", projectObjectModel(1));
        ASSERT_TRUE(old);
    }
    auto bridge = std::make_shared<ProgressBridge>();
    ModelController::Options o = options(false);
    o.appBridge = bridge;
    ModelController& c = start(std::move(o));
    ASSERT_NE(c.contexts().mainContext(), nullptr);
    // Comparing the whole list checks the order and the number of calls together: one begin, one
    // end, and no second window for a further step of the migration.
    EXPECT_EQ(bridge->calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(c.contexts().persistentStoreCoordinator()->model().version(), kCurrentModelVersion);
    EXPECT_TRUE(bridge->alerts().empty());
}

TEST_F(ModelControllerStart, IsolatedControllerIgnoresSafeStart) {
    start();
    addProject("site");
    quit();
    ModelController::Options o = options(true);
    o.safeStart = true;
    // The project is still there and no file was set aside, so the flag has no effect on an
    // isolated controller, which could not have asked for confirmation.
    EXPECT_EQ(start(std::move(o)).allProjects().size(), 1u);
    EXPECT_TRUE(setAsideFiles(storeDir_).empty());
}

TEST_F(ModelControllerStart, FileWhereTheStoreFolderShouldBeIsReported) {
    fs::create_directories(root_);
    { std::ofstream(storeDir_) << "x"; }
    // start() returns a controller even though no store could be opened. Callers have to check the
    // main context for null; the project count stays usable and reads 0.
    ModelController& c = start();
    EXPECT_EQ(c.contexts().mainContext(), nullptr);
    EXPECT_TRUE(logged("Expected a folder to store application data; found a file instead (" + storeDir_.string() +
                       ")."));
    EXPECT_TRUE(logged("LPModelController 9999 — Failed to initialize the store."));
    EXPECT_EQ(c.groups().numberOfProjectsAndFrameworks().get(), 0u);
}

TEST_F(ModelControllerStart, IsolatedDefaultsArePrivateToEachController) {
    ModelController& first = start();
    first.contexts().userDefaults().set("pelorinTestKey", Value(true));
    EXPECT_TRUE(first.contexts().userDefaults().boolForKey("pelorinTestKey"));
    EXPECT_FALSE(UserDefaults::standard().hasKey("pelorinTestKey"));
    // Both controllers live at the same time. That makes the comparison of addresses below
    // meaningful, since an object already destroyed could have left its address to the next.
    ModelController second(options());
    EXPECT_FALSE(second.contexts().userDefaults().hasKey("pelorinTestKey"));
    EXPECT_NE(&second.contexts().userDefaults(), &first.contexts().userDefaults());
}

TEST_F(ModelControllerStart, CountsFollowTheGroups) {
    ModelController& c = start();
    addProject("a");
    addProject("b");
    addProject("fw", true);
    LPGroup* custom = c.groups().addCustomProjectsGroup();
    // A project in a custom group counts as a project too: a, b and c make 3, and the framework
    // brings the total to 4.
    addProject("c")->setParentGroup(custom);
    std::vector<std::uint64_t> seen;
    // The list is declared before the subscription and so outlives it, which matters because the
    // callback writes to the list by reference.
    Subscription s =
        c.groups().numberOfProjectsAndFrameworks().subscribe([&](auto, auto n) { seen.push_back(n); });
    c.groups().updateProjectCounts();
    EXPECT_EQ(c.groups().numberOfProjects().get(), 3u);
    // One entry means that subscribers hear the final total once. Neither subscribing nor the
    // separate adds before it produced a value of their own.
    EXPECT_EQ(seen, std::vector<std::uint64_t>{4});
}

TEST_F(ModelControllerStart, DataSurvivesARestart) {
    start();
    addProject("site");
    quit();
    ModelController& c = start();
    ASSERT_EQ(c.allProjects().size(), 1u);
    EXPECT_EQ(c.allProjects().front()->displayValue(), "site");
    // The count is right straight after the start, without a call to updateProjectCounts() by the
    // test.
    EXPECT_EQ(c.groups().numberOfProjects().get(), 1u);
}

TEST_F(ModelControllerStart, DataSavedAtQuitIsOnDiskWhileAWorkBlockIsStillFinishing) {
    ModelController& c = start();
    addProject("site");
    // A block that is still running when the controller goes away keeps
    // the store open a while longer; what quitting saved must reach the
    // disk all the same. Another connection's write lock holds the save
    // up for a moment, as a busy disk would.
    std::atomic<bool> release{false};
    // wait(false) blocks for as long as the flag is false, so this block occupies its worker until
    // the end of the test. It captures the flag by reference, so the flag must outlive the block.
    ASSERT_TRUE(
        c.performInBackground([&](ObjectContext&, const ModelController::Ref&) { release.wait(false); }));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((storeDir_ / "Pelorin8.datastore").c_str(), &other), SQLITE_OK);
    // The save that follows the add may hold the lock just then.
    sqlite3_busy_timeout(other, 30000);
    // BEGIN IMMEDIATE takes the write lock at once, not at the first write, so the lock is
    // certainly held before quit() tries to save.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The lock has to be released from another thread, because this one is inside quit() at that
    // time. The commit after 300 ms ends the transaction and lets the save through.
    std::thread holder([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    quit();
    // The thread still uses the connection for its commit, so it is joined before the connection
    // is closed.
    holder.join();
    sqlite3_close(other);
    {
        // Reads the store while the work block is still waiting. If the save depended on the
        // block's end, the project would be missing here.
        ModelController again(options());
        EXPECT_EQ(again.allProjects().size(), 1u);
    }
    // The value changes before the wake-up call: a waiter that wakes and still sees false goes
    // back to waiting.
    release = true;
    release.notify_all();
    runLoopFor(std::chrono::milliseconds(50));
}

// The rows of a table of the store file, read through a connection of the
// test's own while the controller runs.
std::vector<std::string> storedNames(const fs::path& store, const std::string& table) {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    // A failure to open the file or prepare the query yields an empty list, not an error. Callers
    // that poll simply try again, but an empty result does not prove that the table is empty.
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // A table name cannot be bound as a parameter, so it is joined into the text in quotes.
        // The ordering gives callers a fixed sequence to compare.
        const std::string sql = "SELECT \"displayValue\" FROM \"" + table + "\" ORDER BY \"displayValue\"";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                if (const unsigned char* text = sqlite3_column_text(st, 0))
                    names.emplace_back(reinterpret_cast<const char*>(text));
        // The statement goes before the connection, since SQLite refuses to close a connection
        // with unfinished statements. Finalizing null does nothing, which covers a failed prepare.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return names;
}

TEST_F(ModelControllerStart, EditsOfTheMainContextReachTheFileWithoutAskingForASave) {
    ModelController& c = start();
    LPProject* site = addProject("site");
    // Puts the newly added project on disk first, so that what appears in the file later can come
    // only from the edits below.
    c.contexts().saveDataToDisk();
    // Edits made outside any batch, as the window and the agent interface
    // make them: nothing asks for a save.
    LPGroup* group = c.groups().addCustomProjectsGroup();
    group->setDisplayValue(std::string("Kept"));
    site->setDisplayValue(std::string("Renamed"));
    site->setParentGroup(group);
    const fs::path store = storeDir_ / "Pelorin8.datastore";
    // The file is read again on each check until both names have arrived. The new group and the
    // renamed project are tested together, so a file holding just one of the edits does not end
    // the wait.
    EXPECT_TRUE(runLoopUntil(
        [&] {
            std::vector<std::string> groups = storedNames(store, "LPGroup");
            return std::find(groups.begin(), groups.end(), "Kept") != groups.end() &&
                   storedNames(store, "LPProject") == std::vector<std::string>{"Renamed"};
        },
        std::chrono::seconds(30)));
    // The save's end reaches the controller a turn of the loop later.
    EXPECT_TRUE(runLoopUntil([&] { return !c.contexts().hasUnsavedData(); }));

    // Ended without a save, as a killed process is: the next start finds them.
    controller_.reset();
    ModelController& again = start();
    ASSERT_EQ(again.allProjects().size(), 1u);
    EXPECT_EQ(again.allProjects().front()->displayValue(), "Renamed");
    LPGroup* parent = again.allProjects().front()->parentGroup();
    EXPECT_EQ(parent ? parent->displayValue() : std::nullopt, std::optional<std::string>("Kept"));
}

// ---------------------------------------------------------------- groups

using ModelControllerGroups = ControllerTest;

TEST_F(ModelControllerGroups, NewGroupsGoRightAfterTheFirstGroup) {
    ModelController& c = start();
    LPGroup* first = c.groups().addCustomProjectsGroup();
    EXPECT_EQ(groupRows(main()), (std::vector<GroupRow>{{"Projects", 0, 0}, {"New Group", 2, 1}, {"Frameworks", 1, 2}}));
    // The second group takes index 1 as well and pushes the rest along: the first moves from 1 to
    // 2 and Frameworks from 2 to 3. A new group thus stands above older custom ones.
    LPGroup* second = c.groups().addCustomProjectsGroup();
    EXPECT_EQ(second->sortIndex(), 1);
    EXPECT_EQ(first->sortIndex(), 2);
    EXPECT_EQ(groupRows(main()).back(), (GroupRow{"Frameworks", 1, 3}));

    // Deleting leaves the gap.
    c.groups().deleteCustomProjectsGroup(second);
    std::vector<std::int64_t> indexes;
    for (auto& r : groupRows(main())) indexes.push_back(r.index);
    EXPECT_EQ(indexes, (std::vector<std::int64_t>{0, 2, 3}));
}

TEST_F(ModelControllerGroups, DefaultGroupsCannotBeDeleted) {
    ModelController& c = start();
    for (LPGroup* g : FetchTemplates::allGroups(main())) c.groups().deleteCustomProjectsGroup(g);
    EXPECT_EQ(groupRows(main()).size(), 2u);
    EXPECT_TRUE(logged("Refused to delete the group \"Projects\" because it is not one the user created."));
    EXPECT_TRUE(logged("Refused to delete the group \"Frameworks\" because it is not one the user created."));
}

TEST_F(ModelControllerGroups, DeletingAGroupMovesItsProjectsAfterTheOthers) {
    ModelController& c = start();
    // The projects already in the default group take indexes 0, 1 and 2, so the first project
    // moved in must get 3.
    for (int i = 0; i < 3; ++i) addProject("kept" + std::to_string(i))->setSortIndex(std::int64_t{i});
    LPGroup* custom = c.groups().addCustomProjectsGroup();
    LPProject* five = addProject("five");
    // This one gets no index in the test, unlike its two neighbours, and is expected to come
    // before them when the group is emptied.
    LPProject* absent = addProject("absent");
    LPProject* two = addProject("two");
    for (LPProject* p : {five, absent, two}) p->setParentGroup(custom);
    five->setSortIndex(std::int64_t{5});
    two->setSortIndex(std::int64_t{2});

    int removed = 0;
    // Observing with this controller as the sender keeps notifications of other controllers out of
    // the count.
    Subscription s = NotificationCenter::defaultCenter().observe(
        ModelController::DidRemoveCustomProjectsGroup, &c, [&](const Notification&) { ++removed; });
    c.groups().deleteCustomProjectsGroup(custom);
    EXPECT_EQ(removed, 1);
    LPGroup* projects = FetchTemplates::projectsGroup(main()).front();
    EXPECT_EQ(absent->parentGroup(), projects);
    // The moved projects keep their relative order and are numbered on from the last one: absent
    // gets 3, two goes from 2 to 4, and five gets 5, which happens to be the index it had before.
    EXPECT_EQ(absent->sortIndex(), 3);
    EXPECT_EQ(two->sortIndex(), 4);
    EXPECT_EQ(five->sortIndex(), 5);
    EXPECT_EQ(projects->children().size(), 6u);
}

TEST_F(ModelControllerGroups, WithoutAProjectsGroupANonEmptyGroupStays) {
    ModelController& c = start();
    LPGroup* custom = c.groups().addCustomProjectsGroup();
    addProject("p")->setParentGroup(custom);
    main().deleteObject(FetchTemplates::projectsGroup(main()).front());
    // Lets the context take in the deletion first, so that the search for the Projects group
    // during the next call really finds none.
    main().processPendingChanges();
    c.groups().deleteCustomProjectsGroup(custom);
    EXPECT_FALSE(custom->isDeleted());
    EXPECT_EQ(custom->children().size(), 1u);
    EXPECT_TRUE(logged("Refused to delete the group \"New Group\": the default Projects group could not be found, "
                       "and its projects would go with it."));

    // An empty group goes without looking for the Projects group.
    LPGroup* empty = c.groups().addCustomProjectsGroup();
    c.groups().deleteCustomProjectsGroup(empty);
    EXPECT_TRUE(empty->isDeleted());
}

// ---------------------------------------------------------------- bridge

using ModelControllerBridge = ControllerTest;

TEST_F(ModelControllerBridge, IsolatedControllerLogsInsteadOfAsking) {
    ModelController& c = start();
    c.app().presentIndexingAlert("Could not add", std::string("The folder is gone."), true);
    EXPECT_TRUE(logged("Suppressed alert (isolated controller): Could not add — The folder is gone."));

    LPProject* p = addProject("site");
    c.approvals().warnUserAboutUnapprovedHooks({"Deploy", "Lint"}, p);
    // The warning is put off to the main loop, so nothing may be logged by the time the call
    // returns. A caller cannot count on the alert having been shown.
    EXPECT_FALSE(logged("Suppressed Hook security warning"));  // shown later, on the main loop
    EXPECT_TRUE(runLoopUntil([&] { return logged("Suppressed Hook security warning"); }));
    EXPECT_TRUE(logged("Suppressed Hook security warning (isolated controller). Disabled Hooks in \"site\": Deploy, Lint"));
}

TEST_F(ModelControllerBridge, HookWarningTextsNameOneHookOrTheProject) {
    auto bridge = std::make_shared<HeadlessAppBridge>([](const std::string&) {});
    ModelController::Options o = options();
    o.appBridge = bridge;
    ModelController& c = start(std::move(o));
    LPProject* p = addProject("site");
    c.approvals().warnUserAboutUnapprovedHooks({"Deploy"}, p);
    c.approvals().warnUserAboutUnapprovedHooks({"Deploy", "Lint"}, p);
    // Waiting for both alerts, and stopping the test if they do not come, protects the indexing
    // below. They are expected in the order of the calls.
    ASSERT_TRUE(runLoopUntil([&] { return bridge->alerts().size() == 2; }));
    EXPECT_EQ(bridge->alerts()[0].messageText, "Hook Security Warning");
    // With a single Hook the text names the Hook and its project. With two it names only the
    // project, as the second alert shows.
    EXPECT_EQ(bridge->alerts()[0].informativeText,
              "The Hook named \"Deploy\" in \"site\" has been disabled because its source code has changed or you "
              "have not previously approved it on this computer. Verify the Hook is safe, then re-enable it.");
    EXPECT_EQ(bridge->alerts()[1].informativeText,
              "\"site\" contains Hooks that you have not previously approved to run on this computer. These Hooks have "
              "been disabled. Verify that each is safe, then re-enable them.");
    EXPECT_TRUE(bridge->alerts()[1].activateApplication);
}

TEST_F(ModelControllerBridge, WatchingNeedsAPathAndBuiltInPresetsStayCached) {
    struct RecordingBridge : HeadlessAppBridge {
        RecordingBridge() : HeadlessAppBridge([](const std::string&) {}) {}
        std::vector<std::string> stopped, invalidated;
        void stopWatchingFolders(const std::vector<std::string>& p) override {
            stopped.insert(stopped.end(), p.begin(), p.end());
        }
        void invalidateCachedWebpPreset(const std::string& u) override { invalidated.push_back(u); }
    };
    auto bridge = std::make_shared<RecordingBridge>();
    ModelController::Options o = options();
    o.appBridge = bridge;
    ModelController& c = start(std::move(o));
    // Without a path there is nothing to stop watching, so the bridge must not be called at all.
    // Only the second call adds an entry to the list.
    c.app().stopWatchingFolder(std::nullopt);
    c.app().stopWatchingFolder(std::string("/p"));
    c.app().invalidateCachedWebpPreset("lppnwebp-default");
    c.app().invalidateCachedWebpPreset("A1B2");
    EXPECT_EQ(bridge->stopped, std::vector<std::string>{"/p"});
    EXPECT_EQ(bridge->invalidated, std::vector<std::string>{"A1B2"});
}

TEST_F(ModelControllerBridge, StylesheetQueriesAreEmptyWhileBusy) {
    ModelController& c = start();
    LPProject* p = addProject("site");
    auto* css = main().insert<LPFileCSS>();
    css->setInputFullPath((root_ / "site" / "a.css").string());
    css->setFileType(LPFileTypeCSS);
    css->setAttributeFlags(std::int64_t{0x20});
    css->setParentProject(p);
    // A second stylesheet in the same project, so that the lists below show that files are
    // filtered out and not merely that one file was found.
    auto* ignored = main().insert<LPFileSCSS>();
    ignored->setFileType(LPFileTypeSCSS);
    ignored->setOutputAction(std::int64_t{1});
    ignored->setParentProject(p);
    EXPECT_EQ(c.allActiveCSSFilesThatImportTailwind(p), std::vector<LPFile*>{css});
    EXPECT_EQ(c.allActiveStylesheetFiles(p), std::vector<LPFile*>{css});
    // The files are unchanged, so the empty lists come from the busy queue alone. Callers must not
    // read an empty result as a project without stylesheets while the queue is busy.
    c.queue().setBusy(true);
    EXPECT_TRUE(c.allActiveCSSFilesThatImportTailwind(p).empty());
    EXPECT_TRUE(c.allActiveStylesheetFiles(p).empty());
}

}  // namespace
}  // namespace pelorin::testing
