/*
 * Checks the tree controller against a real store: what is current, what is remembered in the
 * defaults, and which notifications are posted in which order. The fixture records the
 * controller's notifications by name, so that tests can compare whole sequences. Tests of the
 * delayed restore run the main loop until a condition holds or a time limit passes. The last test
 * uses no fixture: it builds an application controller and watches the preview server's document
 * root follow the selection.
 */
#include "ui/projects/ProjectsTreeController.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <any>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectLifecycle.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Subscription.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"
#include "preview/ServerController.h"
#include "shared/DefaultsKeys.h"

namespace pelorin {
namespace {

using pelorin::testing::runLoopUntil;

// The tree controller over a model controller with a real store.
class ProjectsTreeControllerTest : public pelorin::testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        start();
        ASSERT_NE(controller_->contexts().mainContext(), nullptr);
    }
    void TearDown() override {
        // The tree holds references to the model controller and the defaults, so it goes before
        // the base class takes its part down.
        tree_.reset();
        ControllerTest::TearDown();
    }

    ProjectsTreeController& makeTree() {
        // The new controller is constructed before the old one is destroyed, so in tests that call
        // this in a loop two exist for a moment. Recording starts after construction and listens
        // only to the new sender, which leaves the first rebuild out of `posted_`.
        tree_ = std::make_unique<ProjectsTreeController>(*controller_, defaults_);
        recordNotifications();
        return *tree_;
    }
    // A project whose folder is on disk.
    LPProject* addProjectOnDisk(const std::string& name, bool framework = false) {
        LPProject* p = addProject(name, framework);
        p->rootFolder()->setValid(true);
        main().processPendingChanges();
        return p;
    }
    // What the tree controller announced, in order.
    void recordNotifications() {
        posted_.clear();
        observations_.clear();
        for (const char* name : {ProjectsTreeController::didRebuildNotification,
                                 ProjectsTreeController::selectionAttributesDidChangeNotification})
            observations_.push_back(NotificationCenter::defaultCenter().observe(
                name, tree_.get(), [this](const Notification& note) { posted_.push_back(note.name); }));
    }
    std::vector<std::string> children(std::size_t group) const {
        std::vector<std::string> names;
        // at() throws on a missing group, which fails the test instead of reading past the end.
        // Group 0 is Projects and 1 is Frameworks.
        for (const ProjectsTreeNode& n : tree_->model().rootNodes().at(group).children) names.push_back(n.displayName);
        return names;
    }

    static constexpr const char* rebuilt = ProjectsTreeController::didRebuildNotification;
    static constexpr const char* attributes = ProjectsTreeController::selectionAttributesDidChangeNotification;

    UserDefaults defaults_;
    std::unique_ptr<ProjectsTreeController> tree_;
    std::vector<std::string> posted_;
    std::vector<Subscription> observations_;
};

TEST_F(ProjectsTreeControllerTest, AnEmptyStoreShowsTheTwoGroupsWithoutProjectsAndNothingIsCurrent) {
    ProjectsTreeController& tree = makeTree();
    ASSERT_EQ(tree.model().rootNodes().size(), 2u);
    EXPECT_EQ(tree.model().rootNodes()[0].displayName, "Projects");
    EXPECT_EQ(tree.model().rootNodes()[1].displayName, "Frameworks");
    // Two group nodes are present and the model still counts as empty: isEmpty() goes by projects.
    EXPECT_TRUE(tree.model().isEmpty());
    EXPECT_EQ(tree.selectedProjectOrFramework(), nullptr);
    EXPECT_FALSE(defaults_.hasKey(DefaultsKeys::lastSelectedProject));
}

TEST_F(ProjectsTreeControllerTest, SelectingAProjectRemembersItAndAnnouncesTheChangeOnce) {
    addProjectOnDisk("alpha");
    LPProject* beta = addProjectOnDisk("beta");
    ProjectsTreeController& tree = makeTree();
    std::vector<ObjectID> heard;
    Subscription s = tree.selection().subscribe([&](const ObjectID&, const ObjectID& now) { heard.push_back(now); });

    tree.selectProjectOrFramework(beta);
    EXPECT_EQ(tree.selectedProjectOrFramework(), beta);
    EXPECT_EQ(defaults_.stringForKey(DefaultsKeys::lastSelectedProject), "beta-uuid");
    // One entry only: selecting without a search does not rebuild the tree.
    EXPECT_EQ(posted_, std::vector<std::string>{attributes});

    // The same project again: heard by observers of the selection, but
    // neither announced nor written.
    defaults_.set(DefaultsKeys::lastSelectedProject, Value(std::string("elsewhere")));
    tree.selectProjectOrFramework(beta);
    EXPECT_EQ(posted_, std::vector<std::string>{attributes});
    EXPECT_EQ(defaults_.stringForKey(DefaultsKeys::lastSelectedProject), "elsewhere");
    EXPECT_EQ(heard, (std::vector<ObjectID>{beta->objectID(), beta->objectID()}));

    // Clearing keeps the remembered project.
    tree.selectProjectOrFramework(nullptr);
    EXPECT_EQ(tree.selectedProjectOrFramework(), nullptr);
    EXPECT_EQ(defaults_.stringForKey(DefaultsKeys::lastSelectedProject), "elsewhere");
}

TEST_F(ProjectsTreeControllerTest, TheRememberedProjectIsCurrentAgainAfterARestart) {
    addProjectOnDisk("alpha");
    addProjectOnDisk("beta");
    makeTree().selectProjectOrFramework(controller_->project("beta-uuid"));
    // Destroyed before the model controller is shut down, since it refers to it. The uuid stays in
    // `defaults_`, which the fixture keeps across the restart.
    tree_.reset();
    quit();

    start();
    ASSERT_NE(controller_->contexts().mainContext(), nullptr);
    ProjectsTreeController& tree = makeTree();
    // Put back a moment after start-up, not at once.
    EXPECT_EQ(tree.selectedProjectOrFramework(), nullptr);
    // The delay is one second; the 20 seconds are only an upper limit that ends the wait when
    // nothing is put back.
    ASSERT_TRUE(runLoopUntil([&] { return tree.selectedProjectOrFramework() != nullptr; }, std::chrono::seconds(20)));
    EXPECT_EQ(tree.selectedProjectOrFramework()->uuid(), "beta-uuid");
    EXPECT_EQ(tree.selectedProjectOrFramework(), controller_->project("beta-uuid"));
}

TEST_F(ProjectsTreeControllerTest, ARememberedProjectThatIsGoneLeavesNothingCurrentAndTheKeyInPlace) {
    addProjectOnDisk("alpha");
    defaults_.set(DefaultsKeys::lastSelectedProject, Value(std::string("gone-uuid")));
    ProjectsTreeController& tree = makeTree();
    // A project selected meanwhile would be replaced by the remembered one;
    // here the timer finds none and changes nothing.
    bool restored = false;
    // Due 200 ms after the controller's own timer, 1200 ms against 1000, so that one has run by
    // the time the flag is set.
    MainLoop::after(ProjectsTreeController::restoreDelay + std::chrono::milliseconds(200), [&] { restored = true; });
    ASSERT_TRUE(runLoopUntil([&] { return restored; }, std::chrono::seconds(20)));
    EXPECT_EQ(tree.selectedProjectOrFramework(), nullptr);
    EXPECT_EQ(defaults_.stringForKey(DefaultsKeys::lastSelectedProject), "gone-uuid");
}

TEST_F(ProjectsTreeControllerTest, ACurrentProjectThatIsDeletedStopsBeingCurrent) {
    // Removed through the model controller, which announces it first; or
    // deleted from the store without a word, noticed at the next rebuild.
    enum class Route { removal, silentDeletion };
    for (Route route : {Route::removal, Route::silentDeletion}) {
        SCOPED_TRACE(route == Route::removal ? "removal" : "silent deletion");
        LPProject* doomed = addProjectOnDisk(route == Route::removal ? "removed" : "deleted");
        ProjectsTreeController& tree = makeTree();
        tree.selectProjectOrFramework(doomed);
        posted_.clear();
        // Taken while the object exists; after the deletion only the identifier can be used to
        // look for it in the tree.
        const ObjectID id = doomed->objectID();

        if (route == Route::removal) {
            controller_->lifecycle().remove(doomed, true);
            // Only the first entry is fixed: the selection is cleared on the announcement of the
            // removal, ahead of any rebuild that follows it.
            EXPECT_EQ(posted_.front(), attributes);
        } else {
            main().deleteObject(doomed);
            main().processPendingChanges();
            controller_->contexts().saveDataToDisk();
            // Not a dangling object in the meantime.
            EXPECT_EQ(tree.selectedProjectOrFramework(), nullptr);
            // This call clears the selection and then announces the rebuild. The exact list below
            // also shows that deleting and saving posted nothing by themselves.
            tree.rearrangeObjects();
            EXPECT_EQ(posted_, (std::vector<std::string>{attributes, rebuilt}));
        }
        // The stored identifier itself is 0 now; the getter alone would read as null for a deleted
        // project even if the identifier were kept.
        EXPECT_EQ(tree.selectedProjectID(), 0);
        EXPECT_EQ(tree.selectedProjectOrFramework(), nullptr);
        tree.rearrangeObjects();
        for (const ProjectsTreeNode& group : tree.model().rootNodes())
            for (const ProjectsTreeNode& child : group.children) EXPECT_NE(child.itemID, id);
    }
}

TEST_F(ProjectsTreeControllerTest, SelectingAProjectTheSearchHidesClearsTheSearchFirst) {
    addProjectOnDisk("alpha");
    LPProject* beta = addProjectOnDisk("beta");
    ProjectsTreeController& tree = makeTree();
    // Upper case matches "alpha" because the search ignores case; "beta" has no match and loses
    // its node.
    tree.setScopedSearchString(std::string("ALP"));
    EXPECT_EQ(children(0), std::vector<std::string>{"alpha"});
    posted_.clear();

    tree.selectProjectOrFramework(beta);
    EXPECT_EQ(tree.scopedSearchString(), "");
    EXPECT_EQ(children(0), (std::vector<std::string>{"alpha", "beta"}));
    // The rebuild comes first because the search is cleared before the project is assigned. The
    // other order would announce a project that has no node yet.
    EXPECT_EQ(posted_, (std::vector<std::string>{rebuilt, attributes}));

    // A search that hides the current project keeps it current.
    tree.setScopedSearchString(std::string("alp"));
    EXPECT_EQ(tree.selectedProjectOrFramework(), beta);
}

TEST_F(ProjectsTreeControllerTest, AnUnchangedSearchTextDoesNotRebuild) {
    addProjectOnDisk("alpha");
    ProjectsTreeController& tree = makeTree();
    // Starts with no search. The first two steps stay at the empty text, "a" changes it, the
    // second "a" does not, and none changes it back, so two of the five steps rebuild.
    const struct {
        std::optional<std::string> text;
        bool rebuilds;
    } steps[] = {{std::nullopt, false}, {std::string(), false}, {std::string("a"), true},
                 {std::string("a"), false}, {std::nullopt, true}};
    for (const auto& step : steps) {
        posted_.clear();
        tree.setScopedSearchString(step.text);
        // Nothing is current, so a rebuild posts one notification and no change of selection joins
        // it.
        EXPECT_EQ(posted_.size(), step.rebuilds ? 1u : 0u) << step.text.value_or("(none)");
    }
}

TEST_F(ProjectsTreeControllerTest, ChangesOfTheCurrentProjectsShownAttributesAreAnnouncedWithoutARebuild) {
    LPProject* alpha = addProjectOnDisk("alpha");
    LPProject* other = addProjectOnDisk("other");
    ProjectsTreeController& tree = makeTree();
    tree.selectProjectOrFramework(alpha);
    // The first four change what the controller observes; the folder is reached through the
    // project's rootFolder. The last two change an attribute it does not observe and a project
    // that is not current.
    const struct {
        const char* what;
        std::function<void()> change;
        bool announced;
    } changes[] = {
        {"name", [&] { alpha->setDisplayValue(std::string("renamed")); }, true},
        {"icon", [&] { alpha->setIconImageName(std::string("/icon.png")); }, true},
        {"enabled", [&] { alpha->setEnabled(false); }, true},
        {"folder", [&] { alpha->rootFolder()->setValid(false); }, true},
        {"count", [&] { alpha->setCountAllItems(std::int64_t{7}); }, false},
        {"another project", [&] { other->setDisplayValue(std::string("x")); }, false},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        posted_.clear();
        c.change();
        // Changes are handed to observers when pending changes are processed, so the comparison
        // must follow this call.
        main().processPendingChanges();
        EXPECT_EQ(posted_, c.announced ? std::vector<std::string>{attributes} : std::vector<std::string>{});
    }
}

TEST_F(ProjectsTreeControllerTest, AnAddedProjectBecomesCurrentAndAFrameworkOnlyWhenNothingWas) {
    // The framework over a current project is the one case that keeps the selection. In the third
    // row the new controller starts with nothing current, since a project remembered from an
    // earlier row is put back only by a timer.
    const struct {
        const char* what;
        bool somethingCurrent;
        bool framework;
        bool becomesCurrent;
    } cases[] = {
        {"project over a current one", true, false, true},
        {"framework over a current one", true, true, false},
        {"framework with nothing current", false, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LPProject* current = addProjectOnDisk("current" + std::to_string(n));
        LPProject* added = addProjectOnDisk("added" + std::to_string(n++), c.framework);
        ProjectsTreeController& tree = makeTree();
        if (c.somethingCurrent) tree.selectProjectOrFramework(current);
        // Drops the entry of the selection made above, so the first one left belongs to the added
        // project.
        posted_.clear();
        // As the model controller announces the end of an add.
        NotificationCenter::defaultCenter().post(ModelController::FinishedAddingProjectsNotification,
                                                 controller_.get(),
                                                 {{ModelController::lastProjectAddedKey, std::any(added)}});
        EXPECT_EQ(posted_.front(), rebuilt);
        EXPECT_EQ(tree.selectedProjectOrFramework(), c.becomesCurrent ? added : (c.somethingCurrent ? current : nullptr));
    }
}

// The preview follows the current project: the application's tree
// controller moves the preview server to the project chosen.
TEST(ProjectsTreeControllerPreviewTest, ThePreviewServesTheCurrentProject) {
    ::setenv("PELORIN_PREVIEW_PORT", "0", 1);
    // The folder and the defaults are declared before the application controller, and the tree
    // after it, so the tree is destroyed first and the folder last.
    pelorin::testing::TempFolder folder("pelorin-preview-follows");
    UserDefaults defaults;
    std::shared_ptr<AppController> app = AppController::make({}, defaults);
    ObjectContext* main = app->modelController().contexts().mainContext();
    ASSERT_NE(main, nullptr);
    // Builds by hand what the fixture's helpers do elsewhere. The folder is made on disk first,
    // and the project and its root folder are linked in both directions before the pending changes
    // are processed.
    auto add = [&](const std::string& name) {
        const std::filesystem::path path = folder.path() / name;
        std::filesystem::create_directories(path);
        auto* p = main->insert<LPProject>();
        p->setUuid(name + "-preview-uuid");
        p->setDisplayValue(name);
        p->setEnabled(true);
        auto* root = main->insert<LPProjectRootFolder>();
        root->setInputFullPath(path.string());
        root->setValid(true);
        root->setParentProject(p);
        p->setRootFolder(root);
        p->setSettings(main->insert<LPProjectSettings>());
        p->setParentGroup(FetchTemplates::projectsGroup(*main).front());
        main->processPendingChanges();
        return p;
    };
    LPProject* first = add("first");
    LPProject* second = add("second");
    // Uses the constructor for the application, whose callback hands each new current project to
    // the application controller.
    ProjectsTreeController tree(*app);
    tree.selectProjectOrFramework(first);
    app->startPreviewServers();
    ServerController& servers = app->serverController();
    // Waited for, since the servers may take up the project's root some time after the start.
    ASSERT_TRUE(runLoopUntil([&] { return servers.documentRoot() == ModelLookups::rootPath(first); },
                             std::chrono::seconds(30)));

    tree.selectProjectOrFramework(second);
    // The application controller is told during the selection, so this holds at once; the server's
    // root may follow later.
    EXPECT_EQ(app->activePreviewProject(), second);
    EXPECT_TRUE(runLoopUntil([&] { return servers.documentRoot() == ModelLookups::rootPath(second); },
                             std::chrono::seconds(30)));
    for (LPProject* p : {first, second}) app->modelController().lifecycle().remove(p, true);
    app->modelController().contexts().saveDataToDisk();
}

}  // namespace
}  // namespace pelorin
