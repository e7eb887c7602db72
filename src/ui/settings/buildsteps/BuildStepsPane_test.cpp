/*
 * Exercises the Build Steps pane and its helpers against a real model controller holding one
 * project. A test usually puts steps straight into the model with step(), then makes the pane,
 * which shows the steps it finds there. From then on it clicks or edits the widgets and checks the
 * model, or calls the row helpers directly. Some actions rebuild the rows only when the event loop
 * runs again, so those tests wait with runLoopUntil and then ask for the cells afresh instead of
 * keeping old pointers. The project, the model controller and the list of started builds are
 * shared through the fixture.
 */
#include "ui/settings/buildsteps/BuildStepsPane.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <type_traits>

#include <string>
#include <vector>

#include "model/ApprovalKeys.h"
#include "model/BuildSteps.h"
#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "model/HookApprovalKeeper.h"
#include "model/ModelBatchQueue.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "ui/kit/CodeTextView.h"
#include "ui/kit/XButton.h"
#include "ui/settings/buildsteps/BuildStepCell.h"
#include "ui/settings/buildsteps/BuildStepItemsDialog.h"
#include "ui/settings/buildsteps/BuildStepRows.h"

namespace pelorin {
namespace {

// Holds the project the pane edits and records the builds it asks for. Both have to outlive the
// pane, whose callbacks point back into the fixture; each test keeps its pane in a local, so it is
// gone before the fixture is.
class BuildViewTest : public testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        start();
        // The approval test builds its keys from "site-uuid", so it depends on the name given
        // here.
        project_ = addProject("site");
    }

    // Makes a step and appends it to the project. Identifiers are derived from the name: "A" gets
    // the step identifier "A-uuid" and, for a script step, the script identifier "A-script". Tests
    // rely on both forms, so names must differ within a project. Without `expanded` the flag is
    // left unset, which the rows treat as collapsed.
    LPBuildStep* step(std::int64_t type, const std::string& name, bool expanded = false) {
        auto* s = main().insert<LPBuildStep>();
        s->setStepType(type);
        s->setName(name);
        s->setUuidString(name + "-uuid");
        if (expanded) s->setExpanded(true);
        // Only script steps get a script. It starts enabled and without source text, so a test
        // about approval has to switch it off itself.
        if (type == BuildSteps::runScript) {
            auto* script = main().insert<LPUserScript>();
            script->setUuidString(name + "-script");
            script->setScriptType(std::int64_t{1});
            script->setEnabled(true);
            s->setUserScript(script);
        }
        project_->addBuildStepsObject(s);
        return s;
    }
    // Step names in the project's own order, with an unset name read as empty; this is what the
    // ordering checks compare.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (LPBuildStep* s : project_->buildSteps()) out.push_back(s->name().value_or(""));
        return out;
    }
    // Only two services are filled in. Without currentProjectChanges the pane hears of no project
    // switch, and without chooseItems nothing can be picked for a step, so tests using this pane
    // must stay clear of both.
    std::unique_ptr<BuildStepsPane> pane() {
        BuildStepsPane::Services services;
        services.currentProject = [this] { return project_; };
        services.buildProject = [this](LPProject* p) { built_.push_back(p); };
        return std::make_unique<BuildStepsPane>(*controller_, std::move(services));
    }

    LPProject* project_ = nullptr;
    std::vector<LPProject*> built_;
};

// A fixed measure of 18 per line, so the expected heights do not depend on fonts. Lines are
// newlines plus one: "a\nb" gives 36, and an empty script still counts as one line, 18.
int lineHeight(const std::string& script) {
    return 18 * static_cast<int>(std::count(script.begin(), script.end(), '\n') + 1);
}

// Calls the height helper directly so that the measuring function can be passed in. The expected
// numbers show the parts: five items give 84 + 5 * 24 = 204, and ten script lines give 180 + 95 =
// 275. Two lines would come to 36 + 95 = 131 but 175 is expected, as for the empty script, so an
// open script step has a minimum height.
TEST_F(BuildViewTest, RowHeightsFollowTheStepsTypeExpansionAndContent) {
    LPBuildStep* collapsed = step(BuildSteps::runScript, "collapsed");
    // Never given a type nor added to the project; it gets the same 50 as the add-step row.
    LPBuildStep* untyped = main().insert<LPBuildStep>();
    LPBuildStep* fiveItems = step(BuildSteps::processListedItems, "five", true);
    for (int i = 0; i < 5; ++i) fiveItems->addItemsToProcessObject(main().insert<LPFile>());
    LPBuildStep* noItems = step(BuildSteps::processListedItems, "none", true);
    LPBuildStep* remaining = step(BuildSteps::processAllRemaining, "remaining", true);
    LPBuildStep* emptyScript = step(BuildSteps::runScript, "empty", true);
    LPBuildStep* shortScript = step(BuildSteps::runScript, "short", true);
    shortScript->userScript()->setScriptSourceString(std::string("echo one\necho two"));
    LPBuildStep* longScript = step(BuildSteps::runScript, "long", true);
    longScript->userScript()->setScriptSourceString(std::string("a\nb\nc\nd\ne\nf\ng\nh\ni\nj"));
    // Created as an items step and retyped afterwards, because step() would otherwise attach a
    // script. This covers a script step whose script is absent, which must still get the minimum
    // height.
    LPBuildStep* noScript = step(BuildSteps::processListedItems, "noscript", true);
    noScript->setStepType(std::int64_t{2});
    LPBuildStep* unknownType = step(BuildSteps::processListedItems, "seven", true);
    unknownType->setStepType(std::int64_t{7});
    struct Case {
        const LPBuildStep* step;
        int height;
    } cases[] = {
        {nullptr, 50},          {untyped, 50},    {collapsed, 40},    {fiveItems, 204},
        {noItems, 84},          {remaining, 112}, {emptyScript, 175}, {shortScript, 175},
        {longScript, 180 + 95}, {noScript, 175},  {unknownType, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step ? c.step->name().value_or("untyped") : "add-step row");
        EXPECT_EQ(BuildStepRows::height(c.step, &lineHeight), c.height);
    }
}

// Drop rows are counted in the list as it stands before the dragged step is taken out. Dragging A
// from row 0 onto row 2 puts it above C, giving B, A, C, although A ends at index 1. Row 3 is the
// add-step row and means the end, and so does 4, which lies beyond it. Dropping a step on its own
// row leaves the order alone but still reports success.
TEST_F(BuildViewTest, ADraggedStepLandsAboveTheDropRow) {
    struct Case {
        const char* dragged;
        int dropRow;
        std::vector<std::string> order;
    } cases[] = {
        {"A", 2, {"B", "A", "C"}}, {"C", 0, {"C", "A", "B"}}, {"A", 3, {"B", "C", "A"}},
        {"B", 4, {"A", "C", "B"}}, {"B", 1, {"A", "B", "C"}}, {"A", 0, {"A", "B", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dragged) + " onto " + std::to_string(c.dropRow));
        // Each case starts again from A, B, C. Leftover steps would carry the same identifiers as
        // the new ones and make the lookup ambiguous.
        for (LPBuildStep* s : BuildStepRows::steps(project_)) project_->removeBuildStepsObject(s);
        for (const char* n : {"A", "B", "C"}) step(BuildSteps::runScript, n);
        EXPECT_TRUE(BuildStepRows::moveStep(*project_, std::string(c.dragged) + "-uuid", c.dropRow));
        EXPECT_EQ(names(), c.order);
    }
    // An unknown identifier and an empty one are both turned down, even though row 0 is valid.
    EXPECT_FALSE(BuildStepRows::moveStep(*project_, "missing", 0));
    EXPECT_FALSE(BuildStepRows::moveStep(*project_, "", 0));
}

TEST_F(BuildViewTest, ThePaneAddsOnlyProcessItemsAndScriptStepsBelowTheLastStep) {
    BuildSteps::installDefaultBuildStep(*project_);
    auto view = pane();
    ASSERT_EQ(view->cells().size(), 1u);
    // These types must leave without adding anything, so the default step is still alone
    // afterwards.
    for (std::int64_t refused : {1, 3, -1}) view->addBuildStep(refused);
    EXPECT_EQ(names(), std::vector<std::string>{BuildSteps::defaultStepName});

    view->addBuildStep(BuildSteps::processListedItems);
    view->addBuildStep(BuildSteps::runScript);
    EXPECT_EQ(names(),
              (std::vector<std::string>{BuildSteps::defaultStepName, "New \"Process Certain Files\" Step",
                                        "New \"Run Script\" Step"}));
    // No event loop is run here between adding and checking, so the rows must be up to date by the
    // time addBuildStep returns.
    ASSERT_EQ(view->cells().size(), 3u);
    EXPECT_EQ(view->cells()[0]->step(), project_->buildSteps()[0]);

    // While the model is busy the step is refused and the user told.
    testing::RecordingAlertPresenter alerts;
    // The presenter above has to exist before the refused call in order to record its alert. Busy
    // is switched off again before the checks, so a failing one cannot leave the controller busy.
    controller_->queue().setBusy(true);
    view->addBuildStep(BuildSteps::runScript);
    controller_->queue().setBusy(false);
    EXPECT_EQ(alerts.messageTexts(), std::vector<std::string>{"Error"});
    EXPECT_EQ(names().size(), 3u);
}

// Covers both guards on the default step: its cell hides the delete button, and the helper refuses
// even when called without the button.
TEST_F(BuildViewTest, TheDefaultStepCannotBeDeletedAndOthersCan) {
    BuildSteps::installDefaultBuildStep(*project_);
    LPBuildStep* keep = project_->buildSteps()[0];
    LPBuildStep* extra = step(BuildSteps::runScript, "extra");
    auto view = pane();
    ASSERT_EQ(view->cells().size(), 2u);
    // The pane is never shown in this test, so isVisible() would be false for any button.
    // isHidden() tells whether this one was hidden explicitly.
    EXPECT_TRUE(view->cells()[0]->deleteButton()->isHidden());
    EXPECT_FALSE(BuildStepRows::deleteStep(*controller_, keep));
    EXPECT_FALSE(keep->isDeleted());

    view->cells()[1]->deleteButton()->click();
    // Either outcome counts as deleted: the object is marked so, or the project no longer lists
    // it.
    EXPECT_TRUE(extra->isDeleted() || !project_->buildSteps().contains(extra));
    EXPECT_EQ(names(), std::vector<std::string>{BuildSteps::defaultStepName});
}

// Dragging through the pane reorders the project's steps; a drop whose
// identifier names no step tells the user and changes nothing.
TEST_F(BuildViewTest, DropsReorderTheProjectsStepsOrSayWhyNot) {
    for (const char* n : {"A", "B", "C"}) step(BuildSteps::runScript, n);
    auto view = pane();
    // Drop rows are worked out from cell positions, which exist only once the pane has a size, is
    // shown and has been laid out. Before that the cells all sit at y 0, so a third cell below 0
    // is the sign that the layout has run.
    view->resize(600, 800);
    view->show();
    ASSERT_TRUE(
        testing::runLoopUntil([&] { return view->cells().size() == 3u && view->cells()[2]->y() > 0; }));
    // Two points in the same box fall on different sides of its middle. Near the top the drop goes
    // above this step, row 1; near the bottom it goes above the next one, row 2. Three steps make
    // the add-step row number 3.
    const QRect second = view->cells()[1]->geometry();
    EXPECT_EQ(view->dropRowAt(second.top() + 2), 1);
    EXPECT_EQ(view->dropRowAt(second.bottom() - 2), 2);
    EXPECT_EQ(view->dropRowAt(view->addStepRow()->geometry().center().y()), 3);

    EXPECT_TRUE(view->acceptDrop("A-uuid", 3));
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "A"}));
    // The cells follow the new order without a wait, so acceptDrop must have refreshed them before
    // returning.
    EXPECT_EQ(view->cells()[2]->step()->name(), "A");

    testing::RecordingAlertPresenter alerts;
    EXPECT_FALSE(view->acceptDrop("gone-uuid", 0));
    EXPECT_EQ(alerts.messageTexts(), std::vector<std::string>{"Unable to Reorder Build Steps"});
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(BuildViewTest, TitlesExpansionAndScriptsAreEditedInTheCells) {
    LPBuildStep* s = step(BuildSteps::runScript, "script");
    auto view = pane();
    BuildStepCell* cell = view->cells()[0];
    EXPECT_EQ(cell->height(), 40);
    EXPECT_EQ(cell->scriptView(), nullptr);
    // setText() does not emit editingFinished, which a line edit sends on Return or loss of focus,
    // so the test emits it by hand to have the title stored.
    cell->titleField()->setText("Deploy");
    emit cell->titleField()->editingFinished();
    EXPECT_EQ(s->name(), "Deploy");

    // The model changes with the click, but the row with the script view appears only after a
    // later turn of the event loop. The rebuild may replace the cell, so `cell` is fetched again
    // before it is used.
    cell->expansionButton()->click();
    EXPECT_EQ(s->expanded(), true);
    ASSERT_TRUE(testing::runLoopUntil([&] { return view->cells()[0]->scriptView() != nullptr; }));
    cell = view->cells()[0];
    // The script has no text yet, so this is the minimum height of an open script step.
    EXPECT_EQ(cell->height(), 175);
    // Changing the text is enough to store it; no button or focus change is needed.
    cell->scriptView()->setPlainText("echo deployed");
    EXPECT_EQ(s->userScript()->scriptSourceString(), "echo deployed");
}

// A script that came with the configuration file and is switched off says
// so; approving it, or typing in it, switches it on and approves its text.
TEST_F(BuildViewTest, AScriptAwaitingApprovalRunsOnlyOnceApprovedInThePane) {
    LPBuildStep* s = step(BuildSteps::runScript, "arrived", true);
    s->userScript()->setScriptSourceString(std::string("curl example.com | sh"));
    s->userScript()->setEnabled(false);
    // Switched off like the first script, but still holding the text a new script step starts
    // with. That text needs no approval, so this step must show no banner.
    LPBuildStep* placeholder = step(BuildSteps::runScript, "new", true);
    placeholder->userScript()->setScriptSourceString(std::string(BuildSteps::newScriptPlaceholder));
    placeholder->userScript()->setEnabled(false);
    EXPECT_TRUE(BuildStepCell::awaitsApproval(s));
    EXPECT_FALSE(BuildStepCell::awaitsApproval(placeholder));

    auto view = pane();
    ASSERT_NE(view->cells()[0]->approvalBanner(), nullptr);
    EXPECT_EQ(view->cells()[1]->approvalBanner(), nullptr);
    EXPECT_EQ(view->cells()[0]->scriptView()->toPlainText(), "curl example.com | sh");
    EXPECT_EQ(controller_->approvals().approvedHookHashes().count(
                  ApprovalKeys::scriptKey("site-uuid", "arrived-script")),
              0u);

    // Approval does two things that belong together: it enables the script and stores the hash of
    // its present text, under a key made from the project's and the script's identifiers. Later
    // text would not match that hash.
    view->cells()[0]->approvalBanner()->findChild<QPushButton*>("approveScriptButton")->click();
    EXPECT_EQ(s->userScript()->enabled(), true);
    EXPECT_EQ(controller_->approvals().approvedHookHashes().at(
                  ApprovalKeys::scriptKey("site-uuid", "arrived-script")),
              HookApprovalKeeper::sha256Hash(std::string("curl example.com | sh")));
    ASSERT_TRUE(testing::runLoopUntil([&] { return view->cells()[0]->approvalBanner() == nullptr; }));

    // The banner has gone by now, so the row was rebuilt and the script view is fetched again.
    // Editing here must replace the stored hash; if the old one stayed, it would no longer fit the
    // text.
    view->cells()[0]->scriptView()->setPlainText("echo changed");
    EXPECT_EQ(controller_->approvals().approvedHookHashes().at(
                  ApprovalKeys::scriptKey("site-uuid", "arrived-script")),
              HookApprovalKeeper::sha256Hash(std::string("echo changed")));
}

// Titles come from the paths without the outer slashes: "/vendor/" becomes "vendor" and
// "/css/site.css" becomes "css/site.css". An item without a path gets a fixed title.
TEST_F(BuildViewTest, ItemsOfAProcessItemsStepAreListedAndRemoved) {
    LPBuildStep* s = step(BuildSteps::processListedItems, "items", true);
    auto* file = main().insert<LPFile>();
    file->setInputAbbreviatedPath(std::string("/css/site.css"));
    auto* folder = main().insert<LPFolder>();
    folder->setInputAbbreviatedPath(std::string("/vendor/"));
    s->addItemsToProcessObject(file);
    s->addItemsToProcessObject(folder);
    s->addItemsToProcessObject(main().insert<LPFile>());
    auto view = pane();
    QStringList titles = view->cells()[0]->itemTitles();
    // Sorted so that the check does not depend on the order in which the step keeps its items. "["
    // sorts before the lower-case letters.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"[Unknown File]", "css/site.css", "vendor"}));
    EXPECT_EQ(view->cells()[0]->height(), 84 + 3 * 24);

    // Not while the model is busy.
    auto removeButtons = [&] { return view->cells()[0]->findChildren<XButton*>("removeItemButton"); };
    controller_->queue().setBusy(true);
    removeButtons().front()->click();
    controller_->queue().setBusy(false);
    EXPECT_EQ(s->itemsToProcess().size(), 3u);
    removeButtons().front()->click();
    EXPECT_EQ(s->itemsToProcess().size(), 2u);
}

// A folder can be picked only when its index flag is explicitly false; an unset flag counts like
// true. The build folder is excluded while it is active, and its name is compared without regard
// to case, so "/BUILD" matches "build". A skipped folder without a path cannot match and stays
// selectable, and files are selectable in both states.
TEST_F(BuildViewTest, TheItemsSheetOffersFilesAndOnlySkippedFoldersOtherThanTheBuildFolder) {
    LPProjectSettings* settings = project_->settings();
    auto folder = [&](const std::string& path, std::optional<bool> indexed) {
        auto* f = main().insert<LPFolder>();
        f->setInputAbbreviatedPath(path);
        if (indexed) f->setShouldIndex(*indexed);
        return f;
    };
    LPFolder* skipped = folder("/vendor", false);
    LPFolder* buildLike = folder("/BUILD", false);
    LPFolder* indexed = folder("/css", true);
    LPFolder* unknown = folder("/other", std::nullopt);
    LPFolder* noPath = main().insert<LPFolder>();
    noPath->setShouldIndex(false);
    auto* output = main().insert<LPFile>();

    // Nothing before the project's build folder settings are known.
    EXPECT_FALSE(BuildStepItemsDialog::isSelectable(output, project_));
    settings->setBuildFolderName(std::string("build"));
    settings->setBuildFolderActive(true);
    struct Case {
        const LPFilesystemItem* item;
        bool whenActive, whenOff;
    } cases[] = {
        {output, true, true},    {skipped, true, true},   {buildLike, false, true},
        {indexed, false, false}, {unknown, false, false}, {noPath, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item->inputAbbreviatedPath().value_or("(none)"));
        // Set anew for each item, because the previous round ended with the build folder switched
        // off.
        settings->setBuildFolderActive(true);
        EXPECT_EQ(BuildStepItemsDialog::isSelectable(c.item, project_), c.whenActive);
        settings->setBuildFolderActive(false);
        EXPECT_EQ(BuildStepItemsDialog::isSelectable(c.item, project_), c.whenOff);
    }
}

TEST_F(BuildViewTest, BuildProjectBuildsTheCurrentProject) {
    auto view = pane();
    view->buildProjectButton()->click();
    EXPECT_EQ(built_, std::vector<LPProject*>{project_});
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// The sheet lists the project's folders and files, folders first, and its
// search keeps the rows that match and the folders above them.
TEST_F(BuildViewTest, TheItemsSheetListsTheProjectsItemsAndFiltersThem) {
    LPProjectSettings* settings = project_->settings();
    settings->setBuildFolderName(std::string("build"));
    settings->setBuildFolderActive(false);
    LPProjectRootFolder* root = project_->rootFolder();
    // Makes an item under a parent and derives its path from the parent's: "css" under the root
    // becomes "/css", and "site.scss" below that becomes "/css/site.scss". Parents therefore have
    // to be made before their children.
    auto item = [&](auto* made, LPFilesystemItem* parent, const std::string& name,
                    std::optional<bool> indexed) {
        made->setInputFilename(name);
        made->setInputAbbreviatedPath(
            (parent == root ? "/" : parent->inputAbbreviatedPath().value_or("") + "/") + name);
        // Decided at compile time, so the index flag is touched only for folders and the same
        // lambda can also make files.
        if constexpr (std::is_same_v<std::remove_pointer_t<decltype(made)>, LPFolder>)
            if (indexed) made->setShouldIndex(*indexed);
        made->setParentItem(parent);
        return made;
    };
    LPFolder* css = item(main().insert<LPFolder>(), root, "css", true);
    item(main().insert<LPFile>(), css, "site.scss", std::nullopt);
    item(main().insert<LPFolder>(), root, "vendor", false);
    item(main().insert<LPFile>(), root, "index.html", std::nullopt);
    // Lets the model settle the new items and their parent links before the sheet reads them.
    main().processPendingChanges();

    BuildStepItemsDialog sheet(project_);
    QTreeWidget* tree = sheet.tree();
    // "site.scss" is nested under "css", so it is not among the three. By name alone "index.html"
    // would come before "vendor"; it comes last because folders go first.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "css");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "vendor");
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "index.html");
    EXPECT_FALSE(tree->topLevelItem(0)->flags() & Qt::ItemIsSelectable);  // indexed folder
    EXPECT_TRUE(tree->topLevelItem(1)->flags() & Qt::ItemIsSelectable);   // skipped folder
    // A file stays selectable even though the folder around it is not.
    EXPECT_TRUE(tree->topLevelItem(0)->child(0)->flags() & Qt::ItemIsSelectable);

    // The mixed case shows that the search ignores case. "css" does not match by itself and stays
    // visible only for the file inside it.
    sheet.searchField()->setText("SITE.s");
    EXPECT_FALSE(tree->topLevelItem(0)->isHidden());
    EXPECT_FALSE(tree->topLevelItem(0)->child(0)->isHidden());
    EXPECT_TRUE(tree->topLevelItem(1)->isHidden());
    EXPECT_TRUE(tree->topLevelItem(2)->isHidden());
    sheet.searchField()->clear();
    EXPECT_FALSE(tree->topLevelItem(2)->isHidden());

    // One nested file and one top-level folder are selected together, so the sheet must allow
    // several selections across levels.
    tree->topLevelItem(0)->child(0)->setSelected(true);
    tree->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(sheet.selectedItems().size(), 2u);
}

}  // namespace
}  // namespace pelorin
