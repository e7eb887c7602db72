// Add, refresh, enable, disable and remove batches of the model controller
// with the real indexer, on real folders and a real store file.
#include "indexing/ProjectBatchRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "BuildPaths.h"
#include "model/ApplicationLink.h"
#include "model/Bookmark.h"
#include "model/ConfigFileSync.h"
#include "model/ControllerTestFixture.h"
#include "model/HeadlessAppBridge.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ProjectBatchSteps.h"
#include "model/ProjectGroups.h"
#include "model/ProjectLifecycle.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"

namespace pelorin::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records, in order, the folders the controller starts watching.
class RecordingBridge : public HeadlessAppBridge {
public:
    explicit RecordingBridge(LogSink sink) : HeadlessAppBridge(std::move(sink)) {}
    void watchFolder(const std::string& path) override {
        watchOrder.push_back(lastPathComponent(path));
        HeadlessAppBridge::watchFolder(path);
        if (onWatch) onWatch(path);
    }
    std::function<void(const std::string&)> onWatch;
    void autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>& items) override {
        for (LPFilesystemItem* i : items) built.push_back(i->inputFilename().value_or("?"));
    }
    std::vector<std::string> watchOrder;
    std::vector<std::string> built;
};

// Notification names and the project names they carry, in posting order.
class NoteLog {
public:
    explicit NoteLog(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            subs_.push_back(NotificationCenter::defaultCenter().observe(name, nullptr, [this](const Notification& n) {
                std::string entry = n.name;
                for (const char* key : {"project", "lastProjectAdded"})
                    if (const auto* p = n.get<LPProject*>(key)) entry += ":" + (*p)->displayValue().value_or("?");
                entries.push_back(entry);
            }));
    }
    std::vector<std::string> entries;

private:
    std::vector<Subscription> subs_;
};

class ProjectBatches : public ControllerTest {
protected:
    ModelController& startWithRunner(
        LPNestedProjectResolution resolution = LPNestedProjectResolution::decline) {
        bridge_ = std::make_shared<RecordingBridge>([this](const std::string& line) { logLines_.push_back(line); });
        ModelController::Options o = options(true);
        o.appBridge = bridge_;
        ModelController& c = start(std::move(o));
        c.setNestedProjectResolution(resolution);
        runner_ = ProjectBatchRunner::install(c);
        return c;
    }

    // The project of the folder at `path`, added, with new items built as
    // a refresh finds them (the settings written to its file, which a
    // refresh reads back); null when it could not be set up.
    LPProject* addAutoBuildingProject(ModelController& c, const std::string& path) {
        c.queue().addNewProjects({path});
        settle();
        LPProject* p = projectAt(path);
        if (!p) return nullptr;
        p->settings()->setBuildFolderActive(true);
        p->settings()->setAutoBuildNewItems(true);
        return c.configFiles().exportNewConfigFile(p) ? p : nullptr;
    }

    // A copy of the small site fixture at root_/name.
    std::string site(const std::string& name) {
        fs::path to = root_ / name;
        fs::create_directories(to.parent_path());
        fs::copy(fs::path(PELORIN_TESTDATA_DIR) / "projects" / "site", to, fs::copy_options::recursive);
        return to.string();
    }

    // Runs the loop until the controller is idle; fails when that takes
    // longer than a second after the batch's work is done.
    void settle() {
        ASSERT_TRUE(runLoopUntil([&] { return controller_->queue().isIdle(); }, 20s));
        bool resumed = false;
        controller_->queue().whenIdle([&] { resumed = true; });
        ASSERT_TRUE(runLoopUntil([&] { return resumed; }, 1s));
    }

    LPProject* projectAt(const std::string& path) { return controller_->entityForProjectOrFramework(path); }
    std::size_t itemCount() { return main().fetchAll(LPFilesystemItem::entityName()).size(); }
    std::size_t projectCount() { return main().fetchAll(LPProject::entityName()).size(); }

    std::shared_ptr<RecordingBridge> bridge_;
    std::shared_ptr<ProjectBatchRunner> runner_;
};

TEST_F(ProjectBatches, AddingTwoProjectsPostsInOrderAndEndsIdle) {
    ModelController& c = startWithRunner();
    std::string a = site("a"), b = site("b");
    NoteLog notes({ModelController::FinishedAddingProjectsNotification, "custom.added"});

    c.queue().addNewProjects({a, b}, std::string("custom.added"));
    EXPECT_TRUE(c.queue().isBusy());
    EXPECT_EQ(c.app().spinnerItem().message, "Adding Projects...");
    settle();

    // Each folder's own notification follows its completion; the last
    // folder's comes after the batch-end notification.
    EXPECT_EQ(notes.entries, (std::vector<std::string>{"custom.added:a", "LPMCFinishedAddingProjectsNoteName:b",
                                                       "custom.added:b"}));
    EXPECT_FALSE(c.queue().isBusy());
    EXPECT_EQ(c.groups().numberOfProjects().get(), 2u);
    ASSERT_NE(projectAt(a), nullptr);
    EXPECT_TRUE(projectAt(a)->enabled().value_or(false));
    EXPECT_GE(projectAt(a)->memberItems().size(), 5u);  // root, css, js and the files
    EXPECT_TRUE(fs::exists(fs::path(a) / "config.pelorin3"));
    EXPECT_EQ(bridge_->watchOrder, (std::vector<std::string>{"a", "b"}));

    // What the batch added is in the store file.
    quit();
    ModelController& again = start();
    EXPECT_EQ(again.allProjects().size(), 2u);
}

TEST_F(ProjectBatches, SpinnerTextCountsFoldersAndKinds) {
    ModelController& c = startWithRunner();
    std::string one = site("one");
    c.queue().addNewProjects({one});
    EXPECT_EQ(c.app().spinnerItem().message, "Adding Project...");
    EXPECT_TRUE(c.app().spinnerItem().canCancel);
    settle();
    c.queue().addNewFrameworks({site("fw1"), site("fw2")});
    EXPECT_EQ(c.app().spinnerItem().message, "Adding Frameworks...");
    settle();
    EXPECT_EQ(c.allFrameworks().size(), 2u);
}

TEST_F(ProjectBatches, EmptyRequestsChangeNothing) {
    ModelController& c = startWithRunner();
    NoteLog notes({ModelController::FinishedAddingProjectsNotification,
                   ModelController::StartedRefreshingNotification});
    c.queue().addNewProjects({});
    c.queue().addNewFrameworks({});
    c.queue().refreshProjectsOrFrameworks({});
    EXPECT_FALSE(c.queue().isBusy());
    // Nothing to refresh: no batch, and later refreshes may build.
    ASSERT_TRUE(c.batches().skipAutoBuildAfterRefresh());
    c.queue().refreshAllProjectsAndFrameworks(nullptr);
    EXPECT_FALSE(c.queue().isBusy());
    EXPECT_FALSE(c.batches().skipAutoBuildAfterRefresh());
    EXPECT_TRUE(c.app().spinnerItem().message.empty());
    EXPECT_TRUE(notes.entries.empty());
}

TEST_F(ProjectBatches, AddingWhileBusyQueuesOneRequestForTheList) {
    ModelController& c = startWithRunner();
    std::string a = site("a"), b = site("b"), d = site("d");
    c.queue().addNewProjects({a});
    c.queue().addNewProjects({b, d});
    ASSERT_EQ(c.queue().queue().size(), 1u);
    EXPECT_EQ(c.queue().queue().front().paths().size(), 2u);
    settle();
    EXPECT_EQ(c.groups().numberOfProjects().get(), 3u);
}

TEST_F(ProjectBatches, NestedFoldersFollowTheRules) {
    ModelController& c = startWithRunner(LPNestedProjectResolution::decline);
    std::string outer = (root_ / "outer").string();
    std::string inner = site("outer/inner");
    c.queue().addNewProjects({inner});
    settle();
    ASSERT_NE(projectAt(inner), nullptr);
    NoteLog notes({ModelController::FinishedAddingProjectsNotification,
                   ModelController::WillRemoveProjectOrFrameworkNotification});

    // A subfolder of a project is refused.
    std::string sub = inner + "/css";
    c.queue().addNewProjects({sub});
    settle();
    EXPECT_EQ(projectAt(sub), nullptr);
    EXPECT_TRUE(logged("Cannot Add \"css\" as a Project"));

    // The same folder again selects the existing project.
    c.queue().addNewProjects({inner});
    settle();
    EXPECT_EQ(c.groups().numberOfProjects().get(), 1u);

    // A folder holding the project, declined: nothing replaced.
    c.queue().addNewProjects({outer});
    settle();
    EXPECT_EQ(projectAt(outer), nullptr);
    EXPECT_NE(projectAt(inner), nullptr);
    EXPECT_TRUE(notes.entries.empty());

    // Replacing: the inner project is announced and removed, the outer added.
    c.setNestedProjectResolution(LPNestedProjectResolution::replace);
    c.queue().addNewProjects({outer});
    settle();
    EXPECT_EQ(notes.entries, (std::vector<std::string>{"LPMCWillRemoveProjectNoteName:inner",
                                                       "LPMCFinishedAddingProjectsNoteName:outer"}));
    EXPECT_EQ(projectAt(inner), nullptr);
    ASSERT_NE(projectAt(outer), nullptr);
    EXPECT_EQ(c.groups().numberOfProjects().get(), 1u);
}

TEST_F(ProjectBatches, AskingWithoutAnAnswerDeclines) {
    ModelController& c = startWithRunner(LPNestedProjectResolution::ask);
    std::string inner = site("outer/inner");
    c.queue().addNewProjects({inner});
    settle();
    c.queue().addNewProjects({(root_ / "outer").string()});
    settle();
    // The headless bridge takes the first button, "Cancel".
    ASSERT_FALSE(bridge_->alerts().empty());
    EXPECT_EQ(bridge_->alerts().back().messageText, "Add \"outer\" as a Project?");
    EXPECT_EQ(bridge_->alerts().back().buttons, (std::vector<std::string>{"Cancel", "Add Project"}));
    EXPECT_NE(projectAt(inner), nullptr);
    EXPECT_EQ(c.groups().numberOfProjects().get(), 1u);
}

// A window answers while the loop goes on: here the project the question is
// about is deleted and the deletion saved before "Add Project" is chosen.
// The addition goes on without touching the gone project.
TEST_F(ProjectBatches, AProjectGoneWhileTheQuestionIsOpenIsNotReplacedAgain) {
    ModelController& c = startWithRunner(LPNestedProjectResolution::ask);
    std::string inner = site("outer/inner");
    std::string other = site("other");
    c.queue().addNewProjects({inner, other});
    settle();
    ASSERT_NE(projectAt(inner), nullptr);
    const ObjectID innerID = projectAt(inner)->objectID();
    NoteLog notes({ModelController::WillRemoveProjectOrFrameworkNotification});

    RecordingAlertPresenter presenter;
    presenter.answerNext(kAlertSecondButtonReturn);
    bool deleted = false, posted = false;
    presenter.onPresent = [&](const AlertRequest&) {
        MainLoop::after(std::chrono::milliseconds(1), [&] {
            if (auto* p = main().objectWithID<LPProject>(innerID)) main().deleteObject(p);
            main().processPendingChanges();
            c.contexts().saveDataToDisk();
            deleted = true;
        });
        MainLoop::post([&] {
            if (LPProject* p = projectAt(other)) p->setDisplayValue(std::string("other renamed"));
            posted = true;
        });
        EXPECT_TRUE(runLoopUntil([&] { return deleted && posted; }, 20s));
    };
    c.queue().addNewProjects({(root_ / "outer").string()});
    settle();
    ASSERT_EQ(presenter.messageTexts(), (std::vector<std::string>{"Add \"outer\" as a Project?"}));
    EXPECT_TRUE(notes.entries.empty()) << "the gone project is not removed a second time";
    EXPECT_EQ(main().objectWithID(innerID), nullptr);
    ASSERT_NE(projectAt((root_ / "outer").string()), nullptr);
    ASSERT_NE(projectAt(other), nullptr);
    EXPECT_EQ(projectAt(other)->displayValue(), "other renamed");
    EXPECT_EQ(projectCount(), 2u);
}

TEST_F(ProjectBatches, LastFolderFailingPostsNoFinishedNotification) {
    ModelController& c = startWithRunner();
    std::string a = site("a"), b = site("b");
    c.queue().addNewProjects({a});
    settle();
    NoteLog notes({ModelController::FinishedAddingProjectsNotification});
    // A refusal comes back at once, so the folder added after it decides.
    c.queue().addNewProjects({a + "/css", b});
    settle();
    EXPECT_EQ(notes.entries, (std::vector<std::string>{"LPMCFinishedAddingProjectsNoteName:b"}));

    // A folder whose creation fails comes back last: no notification.
    notes.entries.clear();
    std::string d = site("d");
    std::string gone = (root_ / "gone").string();
    c.queue().addNewProjects({d, gone});
    settle();
    EXPECT_TRUE(notes.entries.empty());
    EXPECT_NE(projectAt(d), nullptr);
    ASSERT_FALSE(bridge_->alerts().empty());
    EXPECT_EQ(bridge_->alerts().back().messageText, "Cannot add \"gone\" as a project");
    EXPECT_FALSE(c.queue().isBusy());
}

TEST_F(ProjectBatches, FailedSaveReportsCannotAddAndKeepsTheStoreAsBefore) {
    ModelController& c = startWithRunner();
    std::string bad = site("bad"), good = site("good");
    int saves = 0;
    c.contexts().setWorkContextSaveFaultForTesting([&](std::string* error) {
        if (++saves > 1) return true;
        if (error) *error = "disk full";
        return false;
    });
    NoteLog notes({ModelController::FinishedAddingProjectsNotification});
    c.queue().addNewProjects({bad, good});
    settle();

    EXPECT_TRUE(logged("Error saving the background context after adding the project at " + bad + ": disk full"));
    ASSERT_FALSE(bridge_->alerts().empty());
    EXPECT_EQ(bridge_->alerts().front().messageText, "Cannot add \"bad\" as a project");
    EXPECT_EQ(bridge_->alerts().front().informativeText, "disk full");
    EXPECT_EQ(projectAt(bad), nullptr);
    ASSERT_NE(projectAt(good), nullptr);
    EXPECT_EQ(notes.entries, (std::vector<std::string>{"LPMCFinishedAddingProjectsNoteName:good"}));
    // Nothing of the failed folder rode along with the next save.
    EXPECT_EQ(projectCount(), 1u);
    for (ManagedObject* o : main().fetchAll(LPFilesystemItem::entityName()))
        EXPECT_EQ(o->valueForKey("inputFullPath").toString().value_or("").rfind(good, 0), 0u);

    quit();
    ModelController& again = start();
    EXPECT_EQ(again.allProjects().size(), 1u);
}

TEST_F(ProjectBatches, AnEditByHandDuringARefreshIsNotOverwritten) {
    ModelController& c = startWithRunner();
    std::string a = site("a");
    c.queue().addNewProjects({a});
    settle();
    const std::string config = a + "/config.pelorin3";
    ASSERT_TRUE(fs::exists(config));
    std::string edited;
    {
        std::ifstream in(config);
        edited.assign(std::istreambuf_iterator<char>(in), {});
    }
    edited = "\n" + edited;  // the refresh would write it back without the line
    bool once = false;
    runner_->setSettingsReadHookForTesting([&](const std::string& path) {
        if (once || path != config) return;
        once = true;
        std::ofstream(config) << edited;
    });
    c.queue().refreshProjectsOrFrameworks({projectAt(a)});
    settle();
    ASSERT_TRUE(once);
    std::ifstream in(config);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), edited);
    EXPECT_TRUE(logged("changed while its project was being refreshed"));

    // Without an edit the refresh writes the file as the model has it.
    runner_->setSettingsReadHookForTesting({});
    c.queue().refreshProjectsOrFrameworks({projectAt(a)});
    settle();
    std::ifstream again(config);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), edited.substr(1));
}

// A setting changed in the window while a refresh runs, after the refresh
// read the configuration file: the refresh's save would put the file's
// older value back over it. The edit stays, and the project is refreshed
// again with its file written first, also on the first refresh after a
// launch, whose file otherwise wins.
TEST_F(ProjectBatches, ASettingChangedDuringARefreshIsKeptAndWrittenToTheFile) {
    ModelController& c = startWithRunner();
    std::string a = site("a");
    c.queue().addNewProjects({a});
    settle();
    const std::string config = a + "/config.pelorin3";
    ASSERT_TRUE(fs::exists(config));
    double value = 1.25;
    for (bool firstAfterLaunch : {true, false}) {
        SCOPED_TRACE(firstAfterLaunch ? "first refresh after a launch" : "a later refresh");
        value += 1;
        c.batches().setSkipAutoBuildAfterRefresh(firstAfterLaunch);
        bool edited = false;
        runner_->setSettingsReadHookForTesting([&](const std::string& path) {
            if (edited || path != config) return;
            edited = true;
            MainLoop::postAndWait([&] { projectAt(a)->settings()->setBrowserRefreshDelay(value); });
        });
        c.queue().refreshProjectsOrFrameworks({projectAt(a)});
        settle();
        runner_->setSettingsReadHookForTesting({});
        ASSERT_TRUE(edited);
        EXPECT_EQ(projectAt(a)->settings()->browserRefreshDelay(), value);
        EXPECT_TRUE(logged("were changed while it was being refreshed, so it is refreshed again with them"));

        // The file has the edit: a refresh that reads it keeps the value.
        c.queue().refreshProjectsOrFrameworks({projectAt(a)});
        settle();
        EXPECT_EQ(projectAt(a)->settings()->browserRefreshDelay(), value);
        std::ifstream in(config);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(text.find(std::to_string(value).substr(0, 4)), std::string::npos) << text;
    }
}

// A folder being deleted: the deletion took its configuration file and
// some of its files when the watcher asks for a refresh. The file must not
// be written back into the folder before the refresh reads the settings
// (the deletion would then fail on the folder it brought back); the model
// keeps its settings, and a folder that stays gets its file at the end.
TEST_F(ProjectBatches, AFolderLosingItsFilesGetsNoConfigurationFileBeforeTheRefreshReadsIt) {
    ModelController& c = startWithRunner();
    std::string a = site("a");
    LPProject* p = addAutoBuildingProject(c, a);
    ASSERT_NE(p, nullptr);
    const std::string config = a + "/config.pelorin3";
    ASSERT_TRUE(fs::exists(config));
    fs::remove(config);
    fs::remove(a + "/js/app.js");
    // Past the first refresh after a launch, which writes no file first.
    c.batches().setSkipAutoBuildAfterRefresh(false);
    bool writtenBack = false;
    runner_->setSettingsReadHookForTesting([&](const std::string& path) {
        if (path == config && fs::exists(config)) writtenBack = true;
    });

    c.queue().refreshProjectsOrFrameworks({p});
    settle();
    runner_->setSettingsReadHookForTesting({});
    EXPECT_FALSE(writtenBack) << "the configuration file was written back into the folder being deleted";
    ASSERT_EQ(projectAt(a), p);
    EXPECT_TRUE(p->settings()->buildFolderActive().value_or(false)) << "the settings were not kept";
    EXPECT_TRUE(fs::exists(config)) << "the folder stayed, and its file did not come back";
}

TEST_F(ProjectBatches, RefreshRunsFrameworksFirstAndEndsIdle) {
    ModelController& c = startWithRunner();
    std::string a = site("a"), b = site("b");
    c.queue().addNewProjects({a, b});
    settle();
    c.queue().addNewFrameworks({site("f")});
    settle();  // a framework add refreshes everything afterwards
    bridge_->watchOrder.clear();

    NoteLog notes(
        {ModelController::StartedRefreshingNotification, ModelController::FinishedRefreshingNotification});
    c.queue().refreshProjectsOrFrameworks({projectAt(a), c.allFrameworks().front(), projectAt(b)});
    EXPECT_EQ(c.app().spinnerItem().message, "Refreshing 3 projects...");
    c.batches().cancelSpinnerItem(c.app().spinnerItem());  // a refresh cannot be cancelled
    EXPECT_FALSE(c.queue().cancellationTest()());
    settle();
    EXPECT_EQ(bridge_->watchOrder, (std::vector<std::string>{"f", "a", "b"}));
    EXPECT_EQ(notes.entries, (std::vector<std::string>{"LPMCStartedRefreshingNoteName",
                                                       "LPMCFinishedRefreshingNoteName"}));
    EXPECT_EQ(c.app().spinnerItem().message, "Refresh complete");
}

TEST_F(ProjectBatches, RefreshPicksUpNewFilesAndFollowsMovedFolders) {
    ModelController& c = startWithRunner();
    std::string a = site("a");
    c.queue().addNewProjects({a});
    settle();
    const std::int64_t id = projectAt(a)->objectID();
    std::ofstream(fs::path(a) / "css" / "extra.scss") << "p { margin: 0; }\n";

    c.queue().refreshProjectContainingPath(a + "/css/extra.scss");
    EXPECT_EQ(c.app().spinnerItem().message, "Refreshing 'a'...");
    settle();
    EXPECT_NE(c.entityForFile(a + "/css/extra.scss"), nullptr);

    // A folder renamed within its parent keeps its project.
    std::string moved = (root_ / "renamed").string();
    fs::rename(a, moved);
    c.queue().refreshProjectsOrFrameworks({main().objectWithID<LPProject>(id)});
    settle();
    LPProject* p = projectAt(moved);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->objectID(), id);
    EXPECT_EQ(p->displayValue().value_or(""), "renamed");
}

TEST_F(ProjectBatches, OnlyRefreshesAfterTheFirstBuildWhatTheyFind) {
    ModelController& c = startWithRunner();
    std::string a = site("a");
    LPProject* p = addAutoBuildingProject(c, a);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(c.batches().skipAutoBuildAfterRefresh());  // no refresh since launch

    std::ofstream(fs::path(a) / "first.js") << "1;\n";
    c.queue().refreshProjectsOrFrameworks({p});
    settle();
    EXPECT_TRUE(bridge_->built.empty());
    EXPECT_TRUE(p->itemsToProcessAfterRefreshing().empty());

    std::ofstream(fs::path(a) / "second.js") << "2;\n";
    c.queue().refreshProjectsOrFrameworks({p});
    settle();
    EXPECT_EQ(bridge_->built, (std::vector<std::string>{"second.js"}));
    EXPECT_TRUE(p->itemsToProcessAfterRefreshing().empty());
}

// What a refresh finds new leaves the project's list on the worker that
// saves the refresh: when the folder is watched again the main thread is
// handed the items (the watcher leaves them to the refresh's builds), and
// it does not change them again after the save.
TEST_F(ProjectBatches, ARefreshHandsWhatItFoundToTheMainThreadWithoutTouchingIt) {
    ModelController& c = startWithRunner();
    std::string a = site("a");
    LPProject* p = addAutoBuildingProject(c, a);
    ASSERT_NE(p, nullptr);
    c.queue().refreshProjectsOrFrameworks({p});  // the first refresh since launch builds nothing
    settle();

    for (const char* name : {"one.js", "two.js"}) std::ofstream(fs::path(a) / name) << "1;\n";
    std::vector<std::string> handed;
    std::map<std::string, std::uint64_t> revisions;
    bridge_->onWatch = [&](const std::string&) {
        for (std::int64_t id : c.batches().itemsFoundByRefresh(*p)) {
            LPFilesystemItem* item = main().objectWithID<LPFilesystemItem>(id);
            ASSERT_NE(item, nullptr);
            handed.push_back(item->inputFilename().value_or("?"));
            revisions[handed.back()] = item->revision();
        }
        EXPECT_TRUE(p->itemsToProcessAfterRefreshing().empty()) << "left for the main thread to take off";
    };
    c.queue().refreshProjectsOrFrameworks({p});
    settle();
    bridge_->onWatch = nullptr;

    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(handed, (std::vector<std::string>{"one.js", "two.js"}));
    std::sort(bridge_->built.begin(), bridge_->built.end());
    EXPECT_EQ(bridge_->built, handed);
    EXPECT_TRUE(c.batches().itemsFoundByRefresh(*p).empty());
    EXPECT_TRUE(p->itemsToProcessAfterRefreshing().empty());
    for (LPFilesystemItem* item : p->memberItems()) {
        const std::string name = item->inputFilename().value_or("");
        if (revisions.count(name)) {
            EXPECT_EQ(item->revision(), revisions[name]) << name;
        }
    }
}

TEST_F(ProjectBatches, MissingFolderEndsItsBatchCleanly) {
    ModelController& c = startWithRunner();
    std::string a = site("a");
    c.queue().addNewProjects({a});
    settle();
    LPProject* p = projectAt(a);
    fs::remove_all(a);
    bridge_->watchOrder.clear();
    NoteLog notes({ModelController::FinishedRefreshingNotification});

    c.queue().refreshProjectsOrFrameworks({p});
    settle();
    EXPECT_EQ(notes.entries, (std::vector<std::string>{"LPMCFinishedRefreshingNoteName"}));
    ASSERT_NE(p->rootFolder(), nullptr);
    EXPECT_FALSE(p->rootFolder()->valid().value_or(true));
    // Nothing but the root folder is left of it.
    EXPECT_EQ(p->memberItems().toVector(), std::vector<LPFilesystemItem*>{p->rootFolder()});
    EXPECT_TRUE(bridge_->watchOrder.empty());
    EXPECT_TRUE(bridge_->alerts().empty());
}

TEST_F(ProjectBatches, SwallowedProjectIsRemovedAndItsContainerRefreshed) {
    ModelController& c = startWithRunner();
    // A model in which one project's folder lies inside another's (as a
    // store from elsewhere may hold it).
    std::string holder = site("holder");
    std::string x = holder + "/x";
    fs::create_directories(fs::path(x) / "js");
    std::ofstream(fs::path(x) / "js" / "more.js") << "2;\n";
    for (const std::string& path : {holder, x}) {
        LPProject* p = addProject(fs::relative(path, root_).string());
        p->setDisplayValue(lastPathComponent(path));
        p->rootFolder()->setAlias(Bookmark::forPath(path)->encode());
        p->rootFolder()->setValid(true);
    }
    main().processPendingChanges();
    LPProject* px = projectAt(x);
    ASSERT_NE(px, nullptr);
    NoteLog notes({ModelController::WillRemoveProjectOrFrameworkNotification,
                   ModelController::StartedRefreshingNotification});

    c.queue().refreshProjectsOrFrameworks({px});
    settle();
    EXPECT_EQ(notes.entries, (std::vector<std::string>{"LPMCStartedRefreshingNoteName",
                                                       "LPMCWillRemoveProjectNoteName:x",
                                                       "LPMCStartedRefreshingNoteName"}));
    EXPECT_EQ(projectAt(x), nullptr);
    EXPECT_EQ(c.groups().numberOfProjects().get(), 1u);
    // The container's refresh took in the swallowed folder's files.
    EXPECT_NE(c.entityForFile(x + "/js/more.js"), nullptr);
}

TEST_F(ProjectBatches, DisablingWritesADueConfigurationFileFirst) {
    ModelController& c = startWithRunner();
    std::string a = site("a");
    c.queue().addNewProjects({a});
    settle();
    LPProject* p = projectAt(a);
    fs::path config = fs::path(a) / "config.pelorin3";
    fs::remove(config);
    c.configFiles().queueSettingsFileRewrite(p);
    NoteLog notes({ModelController::DidChangeEnabledStateOnProject});

    EXPECT_TRUE(c.lifecycle().disableProject(p));
    EXPECT_TRUE(fs::exists(config));
    EXPECT_FALSE(c.configFiles().isProjectAwaitingSettingsFileRewrite(p));
    EXPECT_FALSE(p->enabled().value_or(true));
    EXPECT_EQ(notes.entries, (std::vector<std::string>{"LPMCDidChangeEnabledState:a"}));
    EXPECT_FALSE(bridge_->watchedFolders().size() > 0 &&
                 std::find(bridge_->watchedFolders().begin(), bridge_->watchedFolders().end(), a) !=
                     bridge_->watchedFolders().end());
    // Switching off schedules no rewrite of the file, and a second call
    // changes nothing.
    runLoopFor(50ms);
    EXPECT_FALSE(c.configFiles().isProjectAwaitingSettingsFileRewrite(p));
    EXPECT_TRUE(c.lifecycle().disableProject(p));
    EXPECT_EQ(notes.entries.size(), 1u);
}

TEST_F(ProjectBatches, EnablingReindexesAndIsRefusedWhileBusy) {
    ModelController& c = startWithRunner();
    std::string a = site("a"), b = site("b");
    c.queue().addNewProjects({a});
    settle();
    LPProject* p = projectAt(a);
    ASSERT_TRUE(c.lifecycle().disableProject(p));
    std::ofstream(fs::path(a) / "late.js") << "1;\n";

    c.queue().addNewProjects({b});
    EXPECT_FALSE(c.lifecycle().enableProject(p));
    EXPECT_FALSE(c.lifecycle().disableProject(p));
    EXPECT_FALSE(p->enabled().value_or(true));
    settle();

    bool busyAtNote = false;
    Subscription s = NotificationCenter::defaultCenter().observe(
        ModelController::DidChangeEnabledStateOnProject, nullptr,
        [&](const Notification&) { busyAtNote = c.queue().isBusy(); });
    EXPECT_TRUE(c.lifecycle().enableProject(p));
    EXPECT_TRUE(busyAtNote);
    EXPECT_EQ(c.app().spinnerItem().message, "Refreshing \"a\"");
    settle();
    EXPECT_TRUE(p->enabled().value_or(false));
    EXPECT_NE(c.entityForFile(a + "/late.js"), nullptr);
    EXPECT_TRUE(c.lifecycle().enableProject(p));  // already on: nothing starts
    EXPECT_FALSE(c.queue().isBusy());
}

TEST_F(ProjectBatches, RemovingWaitsForTheRunningBatch) {
    ModelController& c = startWithRunner();
    std::string a = site("a"), b = site("b");
    c.queue().addNewProjects({a});
    settle();
    LPProject* p = projectAt(a);
    NoteLog notes({ModelController::WillRemoveProjectOrFrameworkNotification});

    c.queue().refreshProjectsOrFrameworks({p});
    ASSERT_TRUE(c.queue().isBusy());
    c.lifecycle().remove(p, true);
    EXPECT_TRUE(notes.entries.empty());
    settle();
    EXPECT_EQ(notes.entries, (std::vector<std::string>{"LPMCWillRemoveProjectNoteName:a"}));
    EXPECT_EQ(projectAt(a), nullptr);
    EXPECT_EQ(itemCount(), 0u);

    quit();
    ModelController& again = start();
    EXPECT_TRUE(again.allProjects().empty());
}

TEST_F(ProjectBatches, RemovalAnnouncesRootPathAndDropsPendingRewrite) {
    ModelController& c = startWithRunner();
    std::string a = site("a");
    c.queue().addNewProjects({a});
    settle();
    LPProject* p = projectAt(a);
    c.configFiles().queueSettingsFileRewrite(p);
    const fs::path config = fs::path(a) / "config.pelorin3";
    fs::remove(config);
    std::string announced;
    Subscription s = NotificationCenter::defaultCenter().observe(
        ModelController::WillRemoveProjectOrFrameworkNotification, nullptr, [&](const Notification& n) {
            if (const auto* path = n.get<std::string>("rootFolderPath")) announced = *path;
        });
    c.lifecycle().remove(p, true);
    EXPECT_EQ(announced, a);
    // Writing what is due now writes nothing for the removed project.
    c.configFiles().rewriteProjectSettingsFilesForDirtyProjects();
    settle();
    EXPECT_FALSE(fs::exists(config));
    EXPECT_EQ(projectAt(a), nullptr);
    EXPECT_EQ(c.groups().numberOfProjects().get(), 0u);
}

TEST_F(ProjectBatches, FrameworkAddWithNothingToRefreshStillServesTheQueue) {
    ModelController& c = startWithRunner();
    std::string f = site("f"), a = site("a");
    c.queue().addNewFrameworks({f});
    c.queue().addNewProjects({a});
    // The framework batch ends with a refresh of everything, then the queued
    // add runs.
    settle();
    EXPECT_EQ(c.allFrameworks().size(), 1u);
    EXPECT_EQ(c.groups().numberOfProjects().get(), 1u);
    EXPECT_TRUE(c.queue().queue().empty());

    // Everything switched off: the framework add's follow-up refresh starts
    // nothing, and the queue is still served.
    for (LPProject* p : c.allProjects()) ASSERT_TRUE(c.lifecycle().disableProject(p));
    for (LPProject* p : c.allFrameworks()) ASSERT_TRUE(c.lifecycle().disableProject(p));
    std::string g = site("g");
    c.queue().addNewFrameworks({g});
    for (LPProject* p : c.allFrameworks()) c.lifecycle().disableProject(p);  // refused while busy
    settle();
    EXPECT_FALSE(c.queue().isBusy());
}

TEST_F(ProjectBatches, CancellingAnAddKeepsEarlierProjectsAndReportsNothing) {
    ModelController& c = startWithRunner();
    std::string a = site("a");
    std::string big = (root_ / "big").string();
    for (int d = 0; d < 40; ++d) {
        fs::path folder = fs::path(big) / ("d" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < 50; ++f) std::ofstream(folder / ("f" + std::to_string(f) + ".scss")) << "a{}\n";
    }
    c.queue().addNewProjects({a, big});
    // Cancel once the first project is in.
    ASSERT_TRUE(runLoopUntil([&] { return projectAt(a) != nullptr; }, 10s));
    c.batches().cancelSpinnerItem(c.app().spinnerItem());
    settle();
    EXPECT_FALSE(c.queue().isBusy());
    EXPECT_FALSE(c.queue().cancellationTest()());
    EXPECT_FALSE(c.queue().canAbortQueue());
    EXPECT_EQ(c.batches().numberOfProjectsProcessed(), 0);
    EXPECT_EQ(c.batches().numberOfProjectsToProcess(), 0);
    EXPECT_NE(projectAt(a), nullptr);
    EXPECT_TRUE(bridge_->alerts().empty());
    // Whether the big folder finished before the cancel reached it or not,
    // nothing half-made is left.
    if (!projectAt(big)) {
        EXPECT_EQ(projectCount(), 1u);
    }

    // A spinner item that is not the controller's cancels nothing.
    ModelSpinnerItem other;
    c.queue().addNewProjects({site("later")});
    c.batches().cancelSpinnerItem(other);
    EXPECT_FALSE(c.queue().cancellationTest()());
    settle();
    EXPECT_NE(projectAt((root_ / "later").string()), nullptr);
}

TEST_F(ProjectBatches, ControllerGoingAwayMidBatchStopsTheWork) {
    ModelController& c = startWithRunner();
    std::string big = (root_ / "big").string();
    for (int d = 0; d < 20; ++d) {
        fs::path folder = fs::path(big) / ("d" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < 50; ++f) std::ofstream(folder / ("f" + std::to_string(f) + ".js")) << "1;\n";
    }
    c.queue().addNewProjects({big});
    runLoopFor(20ms);
    controller_.reset();
    // The work still queued finds the controller gone and ends; what it
    // kept alive is let go of on the main loop.
    runLoopFor(1500ms);
    ModelController& again = start();
    EXPECT_TRUE(again.allProjects().empty());
}

}  // namespace
}  // namespace pelorin::testing
