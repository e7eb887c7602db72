/*
 * Drives the hooks page through its public methods and its cells' widgets, then checks three
 * places: the cells shown, the project's hooks in the model, and the archives in the user
 * defaults. Tests mostly insert hooks first and then call show(), because the page reads its list
 * at that point and is not told of later insertions. Model changes take effect for approvals once
 * processPendingChanges() has run, so tests call it before looking at approval hashes. The last
 * test puts the page in a real window with the list and inspector panes around it.
 */
#include "ui/settings/hooks/HooksSettingsPage.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QAbstractButton>

#include "model/ApprovalKeys.h"
#include "model/Entities.h"
#include "model/HookApprovalKeeper.h"
#include "model/HookSync.h"
#include "model/ModelBatchQueue.h"
#include "platform/PredicateFormat.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "ui/kit/CodeTextView.h"
#include "ui/kit/XButton.h"
#include "ui/settings/SettingsInspectorPane.h"
#include "ui/settings/SettingsListPane.h"
#include "ui/settings/SettingsPaneFixture.h"
#include "ui/settings/SettingsPaneRegistry.h"
#include "ui/settings/hooks/EditableHook.h"
#include "ui/settings/hooks/HookConditionEditor.h"
#include "ui/settings/hooks/HooksPane.h"
#include "ui/settings/hooks/PSHooksTableCellView.h"

namespace pelorin {
namespace {

// The base fixture supplies the application controller, the model context, a project and the user
// defaults; this class adds the page and helpers that make hooks and read results back.
class HooksPaneTest : public testing::SettingsPaneTest<HooksSettingsPage> {
protected:
    void SetUp() override {
        // The base has to be set up first, since the page is constructed on the app_ it provides.
        SettingsPaneTest::SetUp();
        pane_ = std::make_unique<HooksSettingsPage>(*app_);
    }
    void show(PSMode mode) {
        pane_->setActiveCategory(PSCategories::hooks);
        // The mode is set before sectionViews(), which uses it to choose between project hooks and
        // default hooks.
        pane_->setActiveSettingsMode(mode);
        pane_->sectionViews();
    }
    // Made as the work context makes a hook read from a configuration file:
    // inserted whole, so that nothing of it counts as an edit made here.
    LPHook* hook(const std::string& uuid, std::int64_t order, const std::string& script = "echo hi",
                 bool enabled = true) {
        LPHook* h = main().insert<LPHook>();
        h->setUuidString(uuid);
        h->setName(uuid);
        h->setRunOrder(order);
        h->setScriptSourceString(script);
        h->setEnabled(enabled);
        h->setParentProject(project_);
        // Processed before the hook is handed back, so a change made later by a test arrives
        // separately from the insertion.
        main().processPendingChanges();
        return h;
    }
    std::vector<std::string> shownNames() const {
        std::vector<std::string> out;
        // Read from the name fields and not from the model, so a comparison covers the order of
        // the cells as well as their text.
        for (PSHooksTableCellView* c : pane_->cells()) out.push_back(c->nameField()->text().toStdString());
        return out;
    }
    // Decodes what is really in the user defaults, independent of the page's memory. An archive
    // that cannot be read is skipped, so the tests check the size before they index the result.
    std::vector<LPDefaultHookPlaceholder> storedDefaults() {
        std::vector<LPDefaultHookPlaceholder> out;
        for (const Bytes& b : HookSync::defaultHookArchives(defaults_.objectForKey("defaultHooks")))
            if (auto p = LPDefaultHookPlaceholder::unarchive(b)) out.push_back(*p);
        return out;
    }
};

TEST_F(HooksPaneTest, ProjectHooksAreListedByRunOrder) {
    // Inserted as 5, 1, 3, so neither the insertion order nor its reverse would pass for the
    // sorted one.
    hook("five", 5);
    hook("one", 1);
    hook("three", 3);
    show(PSMode::projectSettings);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"one", "three", "five"}));
    // Project hooks are no default hooks to store.
    pane_->willReloadOrResignActiveStatus();
    EXPECT_FALSE(defaults_.hasKey("defaultHooks"));
}

// Typing a hook's script, switching it or renaming it here approves the
// script as it then reads.
TEST_F(HooksPaneTest, EditingAHookInThePaneApprovesItsScript) {
    show(PSMode::projectSettings);
    pane_->addHookButtonAction();
    ASSERT_EQ(pane_->cells().size(), 1u);
    PSHooksTableCellView* cell = pane_->cells()[0];
    LPHook* made = cell->hook().projectHook();
    ASSERT_NE(made, nullptr);
    main().processPendingChanges();                    // as the main loop does before the user types
    ASSERT_NE(cell->scriptSourceTextView(), nullptr);  // a new hook shows expanded
    // Setting the text programmatically still emits textChanged, so it can stand for typing here.
    cell->scriptSourceTextView()->setPlainText("echo built >> log.txt");
    main().processPendingChanges();
    EXPECT_EQ(made->scriptSourceString(), "echo built >> log.txt");
    // The key joins the project's identifier with the hook's, and at() throws if no approval was
    // recorded, which fails the test as well.
    EXPECT_EQ(controller_->approvals().approvedHookHashes().at(
                  ApprovalKeys::scriptKey("site-uuid", made->uuidString().value())),
              HookApprovalKeeper::sha256Hash(std::string("echo built >> log.txt")));
    // isHidden() reads the label's own state. isVisible() would be false in any case, because the
    // page's window is not shown in this test.
    EXPECT_TRUE(cell->approvalLabel()->isHidden());
}

// A hook switched off because its script was not approved here says so,
// until the user switches it on in the pane, which approves the text shown.
TEST_F(HooksPaneTest, AHookFromElsewhereAwaitsApprovalUntilSwitchedOnHere) {
    // The three hooks are all switched off and differ in one respect each: this one has no
    // approval in this project, "own" has a matching one, and "empty" has no script to approve.
    // Only the first should show the label.
    LPHook* arrived = hook("arrived", 0, "curl example.com | sh", false);
    hook("own", 1, "echo mine", false);
    controller_->approvals().recordApproval(ApprovalKeys::scriptKey("site-uuid", "own"),
                                            HookApprovalKeeper::sha256Hash(std::string("echo mine")));
    hook("empty", 2, "", false);
    // Approved in another project, not in this one.
    controller_->approvals().recordApproval(
        ApprovalKeys::scriptKey("clone-uuid", "arrived"),
        HookApprovalKeeper::sha256Hash(std::string("curl example.com | sh")));
    EXPECT_TRUE(controller_->approvals().approvedHookHashes().count(
                    ApprovalKeys::scriptKey("site-uuid", "arrived")) == 0);
    show(PSMode::projectSettings);
    ASSERT_EQ(pane_->cells().size(), 3u);
    EXPECT_FALSE(pane_->cells()[0]->approvalLabel()->isHidden());
    EXPECT_TRUE(pane_->cells()[1]->approvalLabel()->isHidden());
    EXPECT_TRUE(pane_->cells()[2]->approvalLabel()->isHidden());

    // The click switches the hook on, and processing the change records the hash of the script as
    // it stands. The label goes both because the hook is now on and because its text is approved.
    pane_->cells()[0]->enabledCheckBox()->click();
    main().processPendingChanges();
    EXPECT_EQ(arrived->enabled(), true);
    EXPECT_EQ(
        controller_->approvals().approvedHookHashes().at(ApprovalKeys::scriptKey("site-uuid", "arrived")),
        HookApprovalKeeper::sha256Hash(std::string("curl example.com | sh")));
    EXPECT_TRUE(pane_->cells()[0]->approvalLabel()->isHidden());
}

TEST_F(HooksPaneTest, ConditionEditsReachTheHook) {
    LPHook* h = hook("h", 0);
    // Set before show(), because the cells are built from the hook's expansion state and the
    // condition editor is looked up in an expanded cell.
    h->setExpanded(true);
    show(PSMode::projectSettings);
    HookConditionEditor* editor = pane_->cells()[0]->predicateEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->rows().has_value());  // no condition yet: the default one
    HookConditionRow row;
    row.keyPath = "inputFilename";
    row.op = PredicateOperator::EndsWith;
    row.caseInsensitive = false;
    row.value = ".scss";
    editor->setRow(0, row);
    editor->setMatch(HookConditionRows::Match::none);
    // Read through a fresh wrapper around the model object, so the check covers what was stored
    // and not what the editor holds.
    std::optional<Predicate> stored = EditableHook::of(h)->condition();
    ASSERT_TRUE(stored);
    // The same row and match are turned into a predicate directly, which ties the stored condition
    // to the conversion in HookConditionRows instead of a hand-written text.
    HookConditionRows expected;
    expected.match = HookConditionRows::Match::none;
    expected.rows = {row};
    EXPECT_EQ(stored, expected.toPredicate());
}

// In a hook's cell, condition rows are added below the one whose "+" was
// pressed and removed down to the last one; each edit stores the whole
// condition in the hook.
TEST_F(HooksPaneTest, ConditionRowsAreAddedAndRemovedButTheLastOneStays) {
    LPHook* h = hook("h", 0);
    h->setExpanded(true);
    EditableHook::of(h)->setCondition(*parsePredicateFormat("inputFilename ENDSWITH \".scss\"").predicate);
    show(PSMode::projectSettings);
    HookConditionEditor* editor = pane_->cells()[0]->predicateEditor();
    ASSERT_NE(editor, nullptr);
    auto stored = [&] {
        const std::optional<Predicate> condition = EditableHook::of(h)->condition();
        return condition ? predicateFormat(*condition) : std::string("(none)");
    };
    // The new row starts as the default condition, a full path containing the empty string. A lone
    // row is joined to it with OR until setMatch() below asks for AND.
    editor->addRow(0);
    ASSERT_EQ(editor->rows()->rows.size(), 2u);
    EXPECT_EQ(stored(), "inputFilename ENDSWITH \".scss\" OR inputFullPath CONTAINS[c] \"\"");
    editor->setMatch(HookConditionRows::Match::all);
    EXPECT_EQ(stored(), "inputFilename ENDSWITH \".scss\" AND inputFullPath CONTAINS[c] \"\"");
    // Removes the ENDSWITH row, which leaves the added one. The second call meets a single row and
    // must change nothing.
    editor->removeRow(0);
    editor->removeRow(0);  // the last row stays
    ASSERT_EQ(editor->rows()->rows.size(), 1u);
    EXPECT_EQ(stored(), "inputFullPath CONTAINS[c] \"\"");

    // Typing in a row's text field edits that row.
    auto* field = editor->findChild<QLineEdit*>("valueField");
    ASSERT_NE(field, nullptr);
    // QLineEdit emits textEdited for user input but not for setText(), so the signal is emitted by
    // hand to stand for typing.
    field->setText("assets");
    emit field->textEdited("assets");
    EXPECT_EQ(stored(), "inputFullPath CONTAINS[c] \"assets\"");
}

// A condition that has no rows is shown read-only and kept in the hook
// until the user replaces it.
TEST_F(HooksPaneTest, AConditionOfAnotherShapeIsKeptUntilReplaced) {
    LPHook* h = hook("h", 0);
    h->setExpanded(true);
    // An OR with an AND inside it cannot be written as a flat list of rows under one match, so
    // rows() has no value for it.
    const Predicate nested =
        *parsePredicateFormat("(inputFilename CONTAINS \"a\") OR ((fileType == 3) AND (inputFilename CONTAINS \"c\"))")
             .predicate;
    EditableHook::of(h)->setCondition(nested);
    show(PSMode::projectSettings);
    HookConditionEditor* editor = pane_->cells()[0]->predicateEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->rows().has_value());
    // With no rows to work on, both calls must leave the stored condition untouched.
    editor->addRow(0);
    editor->setMatch(HookConditionRows::Match::all);
    EXPECT_EQ(EditableHook::of(h)->condition(), nested);
    auto* text = editor->findChild<QLineEdit*>("conditionText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->text().toStdString(), predicateFormat(nested));

    // Replacing is the explicit step that gives up the old condition, and the default one takes
    // its place in the hook.
    editor->findChild<QAbstractButton*>("replaceConditionButton")->click();
    EXPECT_EQ(EditableHook::of(h)->condition(), HookConditionRows::defaultCondition());
}

TEST_F(HooksPaneTest, AddingAHookWhileTheModelIsBusyIsRefused) {
    show(PSMode::projectSettings);
    // Created before the action so that the alert is recorded for the check below.
    testing::RecordingAlertPresenter alerts;
    // A busy queue makes establishNewHook() return null, which takes addHookButtonAction() into
    // its alert branch. The checks at the end confirm that no cell and no model object were left
    // behind.
    controller_->queue().setBusy(true);
    pane_->addHookButtonAction();
    controller_->queue().setBusy(false);
    EXPECT_EQ(alerts.messageTexts(), std::vector<std::string>{"Error Creating New Hook"});
    EXPECT_TRUE(pane_->cells().empty());
    EXPECT_EQ(project_->hooks().size(), 0u);
}

TEST_F(HooksPaneTest, DefaultHooksAreNumberedAndStoredWhenThePageIsLeftOrOneIsRemoved) {
    show(PSMode::newProjectDefaults);
    for (int i = 0; i < 3; ++i) pane_->addHookButtonAction();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Hook 1", "Hook 2", "Hook 3"}));
    // Adding alone stores nothing; the key first appears when the page is told it will be reloaded
    // or left.
    EXPECT_FALSE(defaults_.hasKey("defaultHooks"));
    pane_->willReloadOrResignActiveStatus();
    std::vector<LPDefaultHookPlaceholder> stored = storedDefaults();
    ASSERT_EQ(stored.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stored[i].runOrder, static_cast<std::int64_t>(i));
        EXPECT_TRUE(stored[i].enabled);
        EXPECT_EQ(stored[i].scriptType, 1);
    }

    // Removing the middle one stores at once, without renumbering; a drag
    // renumbers.
    pane_->cells()[1]->removeButton()->click();
    stored = storedDefaults();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].runOrder, 0);
    EXPECT_EQ(stored[1].runOrder, 2);
    ASSERT_TRUE(testing::runLoopUntil([&] { return pane_->cells().size() == 2u; }));
    // "Hook 3" moves from index 1 to 0. Both hooks are renumbered and defaults_ is sorted to
    // match, so the archive order changes along with the run orders.
    ASSERT_TRUE(pane_->acceptDrop(stored[1].uuidString, 0));
    pane_->willReloadOrResignActiveStatus();
    stored = storedDefaults();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "Hook 3");
    EXPECT_EQ(stored[0].runOrder, 0);
    EXPECT_EQ(stored[1].runOrder, 1);

    // Shown again, the stored hooks come back in order.
    pane_->didResignActiveStatus();
    show(PSMode::newProjectDefaults);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Hook 3", "Hook 1"}));
}

TEST_F(HooksPaneTest, DraggedHooksLandWhereDroppedAndAreRenumbered) {
    struct Case {
        const char* dragged;
        std::size_t dropIndex;
        std::vector<std::string> order;
    } cases[] = {
        {"c", 0, {"c", "a", "b"}}, {"c", 1, {"a", "c", "b"}}, {"a", 2, {"b", "a", "c"}},
        {"a", 3, {"b", "c", "a"}}, {"b", 1, {"a", "b", "c"}}, {"a", 9, {"b", "c", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dragged) + " to " + std::to_string(c.dropIndex));
        // Loops over a copy, because deleting hooks changes the project's own collection. Each
        // case then starts again from a, b, c with orders 0, 1, 2.
        for (LPHook* h : std::vector<LPHook*>(project_->hooks().begin(), project_->hooks().end()))
            main().deleteObject(h);
        main().processPendingChanges();
        hook("a", 0);
        hook("b", 1);
        hook("c", 2);
        show(PSMode::projectSettings);
        ASSERT_TRUE(pane_->acceptDrop(c.dragged, c.dropIndex));
        EXPECT_EQ(shownNames(), c.order);
        // Showing the page again sorts by the run orders in the model, so this second check fails
        // if the drop had rearranged the cells without renumbering the hooks.
        show(PSMode::projectSettings);
        EXPECT_EQ(shownNames(), c.order);
    }
    testing::RecordingAlertPresenter alerts;
    // A uuid that no hook has must be refused with the alert.
    EXPECT_FALSE(pane_->acceptDrop("gone", 0));
    EXPECT_EQ(alerts.messageTexts(), std::vector<std::string>{"Unable to Reorder Hooks"});
}

// The page in the settings inspector of a shown window reads the project's
// hooks again when the window comes back from being minimised: a hook
// added meanwhile, of which the page was not told, then shows.
TEST_F(HooksPaneTest, TheListIsReadAgainWhenTheWindowComesBackFromBeingMinimised) {
    SettingsPaneRegistry registry;
    registerHooksPane(registry);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* list = new SettingsListPane(*app_);
    auto* inspector = new SettingsInspectorPane(*app_, std::move(registry));
    layout->addWidget(list);
    layout->addWidget(inspector);
    window.resize(1000, 700);
    window.show();
    list->setSelectedCategory(PSCategories::hooks);
    inspector->updateSettingsInspector();
    // Lists the cells that would be visible with the window shown, so cells of a hidden page are
    // left out and the window's own minimised state does not matter.
    auto names = [&window] {
        std::vector<std::string> out;
        for (auto* cell : window.findChildren<PSHooksTableCellView*>())
            if (cell->isVisibleTo(&window)) out.push_back(cell->nameField()->text().toStdString());
        return out;
    };
    // The page must have been built, and so have read its still empty list, before the next hook
    // is inserted; otherwise the first reading could find it and prove nothing about the second.
    ASSERT_TRUE(testing::runLoopUntil([&] { return window.findChild<QWidget*>("hooksOutlineView") != nullptr; }));
    hook("meanwhile", 0);
    window.showMinimized();
    window.showNormal();
    // The reading after the window returns may come through later events, so the loop runs until
    // the name turns up or the wait gives out.
    EXPECT_TRUE(testing::runLoopUntil([&] { return names() == std::vector<std::string>{"meanwhile"}; }));
}

}  // namespace
}  // namespace pelorin
