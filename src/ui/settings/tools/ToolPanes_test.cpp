// The Terser and ESLint pages as the settings inspector shows them, over a
// real model controller's project and user defaults: their special rows,
// search, descriptions, and edits landing in the mode's store.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

#include <QComboBox>
#include "model/ControllerTestFixture.h"
#include "model/SettingsSyncer.h"
#include "platform/AlertService.h"
#include "platform/RecordingDesktopServices.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "ui/kit/DocsPopover.h"
#include "ui/kit/DocsPopoverContent.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/StaticListModel.h"
#include "ui/kit/StaticListTableView.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/tools/BabelSettingsPage.h"
#include "ui/settings/tools/ESLintSettingsPage.h"
#include "ui/settings/tools/LintSettingsTable.h"
#include "ui/settings/tools/PurgeCSSSettingsPage.h"
#include "ui/settings/tools/RollupEntriesTableController.h"
#include "ui/settings/tools/RollupSettingsPage.h"
#include "ui/settings/tools/SimpleListTableController.h"
#include "ui/settings/tools/TerserSettingsPage.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Gives each test a populated project, registered defaults and an app controller whose selection
// is that project. Tests create a page themselves and call present to show it in a mode, and again
// to make it read its store afresh.
class ToolPanesTest : public testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ModelController& model = start();
        // The defaults are registered before the project is populated, because
        // populateSettingsEntity is handed this same store.
        defaults_.registerDefaults(SettingsSyncer::canonicalDefaults());
        project_ = addProject("site");
        SettingsSyncer::populateSettingsEntity(*project_, nullptr, defaults_);
        main().processPendingChanges();
        selection_ = project_->objectID();
        app_ = std::make_unique<SettingsAppController>(model, defaults_, selection_);
    }
    void TearDown() override {
        // Adding a section to the column made window_ its parent, and a QWidget deletes its
        // children. The sections are detached first so that destroying the window does not take
        // them along.
        if (window_)
            for (QWidget* child : window_->findChildren<PSSectionView*>(Qt::FindDirectChildrenOnly))
                child->setParent(nullptr);
        window_.reset();
        // The app controller was built over the fixture's model controller, so it goes before the
        // base class tears down.
        app_.reset();
        ControllerTest::TearDown();
    }
    // Shows the page in a new window the way a category or mode change would. Sections from the
    // previous call are detached first, since the page hands out the same widgets again and the
    // old window is destroyed below.
    std::vector<PSSectionView*> present(SettingsPage& page, PSCategory category, PSMode mode) {
        if (window_)
            for (QWidget* child : window_->findChildren<PSSectionView*>(Qt::FindDirectChildrenOnly))
                child->setParent(nullptr);
        // Called while the page still has its previous category and mode; the new ones are set
        // only afterwards. Both must be in place before sectionViews, which picks the store by
        // mode and, on the Terser page, returns nothing for a foreign category.
        page.willReloadOrResignActiveStatus();
        page.setActiveCategory(category);
        page.setActiveSettingsMode(mode);
        std::vector<PSSectionView*> sections = page.sectionViews();
        window_ = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window_.get());
        for (PSSectionView* s : sections) column->addWidget(s);
        window_->show();
        return sections;
    }

    UserDefaults defaults_;
    LPProject* project_ = nullptr;
    Observable<ObjectID> selection_{0};
    std::unique_ptr<SettingsAppController> app_;
    std::unique_ptr<QWidget> window_;
};

TEST_F(ToolPanesTest, TerserRowsShowAValueFieldOnlyForOptionsWithANumber) {
    TerserSettingsPage page(*app_);
    ASSERT_EQ(present(page, PSCategories::terser, PSMode::projectSettings).size(), 3u);
    // The project's flags: one without a number, one with 0.
    for (LPLintFlag* flag : project_->settings()->uglifyFlags()) {
        // -1 means the flag has no number, so its row gets neither field nor label. 0 is a real
        // number and must show as "0".
        if (flag->flagName() == std::optional<std::string>("dead_code")) flag->setFlagValue(-1);
        if (flag->flagName() == std::optional<std::string>("passes")) flag->setFlagValue(0);
    }
    main().processPendingChanges();
    // The rows were built before the flags changed, so the table is filled again, and the row
    // widgets are looked up only after that.
    page.reloadTableDataAndView();
    QWidget* deadCode = page.table()->rowWidget("dead_code");
    QWidget* passes = page.table()->rowWidget("passes");
    ASSERT_TRUE(deadCode && passes);
    EXPECT_FALSE(deadCode->findChild<QLineEdit*>("valueField"));
    EXPECT_FALSE(deadCode->findChild<QLabel*>("valueFieldLabel"));
    ASSERT_TRUE(passes->findChild<QLineEdit*>("valueField"));
    EXPECT_EQ(passes->findChild<QLineEdit*>("valueField")->text(), "0");
    // The title is the flag's name with its first letter raised; the underscore stays.
    EXPECT_EQ(deadCode->findChild<QCheckBox*>("checkbox")->text(), "Dead_code");

    // A typed number lands in the flag.
    QLineEdit* field = passes->findChild<QLineEdit*>("valueField");
    field->setFocus();
    // With the old "0" selected, the typed 3 replaces it instead of being added to it. Return then
    // ends the edit, which sends the number to the flag.
    field->selectAll();
    QTest::keyClicks(field, "3");
    QTest::keyClick(field, Qt::Key_Return);
    main().processPendingChanges();
    for (LPLintFlag* flag : project_->settings()->uglifyFlags())
        if (flag->flagName() == std::optional<std::string>("passes")) {
            EXPECT_EQ(flag->flagValue(), 3);
        }

    // Hiding descriptions drops them from every row; the link says so.
    auto* link = page.table()->findChild<LinkButton*>("showDescriptionsLinkButton");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), "Hide Descriptions");
    EXPECT_TRUE(page.table()->rowWidget("passes")->findChild<QLabel*>("descriptionLabel"));
    // The click flips the page's description switch and refills the table. Rows and link are
    // therefore looked up again below, after a turn of the event loop, instead of being reused.
    link->click();
    ::pelorin::testing::runLoopFor(std::chrono::milliseconds(0));
    EXPECT_FALSE(page.table()->rowWidget("passes")->findChild<QLabel*>("descriptionLabel"));
    EXPECT_EQ(page.table()->findChild<LinkButton*>("showDescriptionsLinkButton")->text(),
              "Show Descriptions");
}

TEST_F(ToolPanesTest, TerserGeneralSwitchesInBothModes) {
    TerserSettingsPage page(*app_);
    for (PSMode mode : {PSMode::projectSettings, PSMode::newProjectDefaults}) {
        SCOPED_TRACE(static_cast<int>(mode));
        present(page, PSCategories::terser, mode);
        QCheckBox* module = page.generalCheckbox("module");
        ASSERT_TRUE(module);
        // The start state is read, not assumed, since the two modes have separate stores.
        const bool was = module->isChecked();
        module->click();
        main().processPendingChanges();
        // Presenting again sets the checkbox from the store, so the next check covers the whole
        // round trip and not just the state the click left on the widget.
        present(page, PSCategories::terser, mode);
        EXPECT_EQ(page.generalCheckbox("module")->isChecked(), !was);
        // General options never show as rows.
        EXPECT_FALSE(page.table()->rowWidget("module"));
    }
    // New projects' switch is in the user default, the project's in its flag.
    EXPECT_TRUE(defaults_.dictionaryForKey("uglifyFlags")->count("module"));
}

TEST_F(ToolPanesTest, EsLintSearchNoResultsAndDocumentationInThePopover) {
    // Records what would be handed to the desktop, so the test can show that the documentation
    // click opened nothing outside the application. The earlier service is put back at the end.
    auto recorder = std::make_shared<RecordingDesktopServices>();
    auto previous = DesktopServices::install(recorder);
    ESLintSettingsPage page(*app_);
    ASSERT_EQ(present(page, PSCategories::esLint, PSMode::projectSettings).size(), 3u);
    QTest::keyClicks(page.searchField(), "camel");
    // The search reacts to the typed text alone; no Return is sent.
    ASSERT_EQ(page.table()->rows().size(), 2u);
    QWidget* camel = page.table()->rowWidget("camelcase");
    ASSERT_TRUE(camel);
    EXPECT_EQ(camel->findChild<QCheckBox*>("checkbox")->text(), "Camelcase");
    auto* docs = camel->findChild<LinkButton*>("ruleDocumentationButton");
    ASSERT_TRUE(docs);
    docs->click();
    // The rule's page in the documentation popover, not in the browser.
    DocsPopover* popover = page.docsPopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->content()->title(), "ESLint Documentation");
    EXPECT_EQ(popover->content()->placeholder(), "Downloading Documentation");
    EXPECT_TRUE(recorder->calls().empty());
    popover->closePopover();

    // Only web pages are fetched.
    LintSettingRow local = page.table()->rows().at(1);
    // A copy of a real row is given a file: address. The popover was closed just above, so its
    // staying hidden shows that this address does not open it.
    local.documentationURL = "file:///etc/passwd";
    page.showRuleDocumentation(local, camel);
    EXPECT_FALSE(popover->isVisible());

    page.searchField()->setText("no such rule");
    // A search without matches still leaves one row, the one that carries the "No Results" title,
    // while the description link goes away.
    ASSERT_EQ(page.table()->rows().size(), 1u);
    auto* title = page.table()->findChild<QLabel*>("titleLabel");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "No Results");
    EXPECT_FALSE(page.table()->findChild<LinkButton*>("showDescriptionsLinkButton"));
    DesktopServices::install(previous);
}

TEST_F(ToolPanesTest, EsLintRuleAndEnvironmentEditsInBothModes) {
    ESLintSettingsPage page(*app_);
    for (PSMode mode : {PSMode::projectSettings, PSMode::newProjectDefaults}) {
        SCOPED_TRACE(static_cast<int>(mode));
        present(page, PSCategories::esLint, mode);
        page.searchField()->setText("semi");
        QWidget* semi = page.table()->rowWidget("semi");
        ASSERT_TRUE(semi);
        QCheckBox* check = semi->findChild<QCheckBox*>("checkbox");
        const bool was = check->isChecked();
        check->click();
        // The argument is the environment's bit position: 9 belongs to the mask bit 1 << 9, which
        // is 0x200, checked at the end.
        QCheckBox* jest = page.environmentCheckbox(9);
        const bool jestWas = jest->isChecked();
        jest->click();
        main().processPendingChanges();
        // The search is cleared so that the page is presented with its full table, then set again
        // to find the rule's row.
        page.searchField()->clear();
        present(page, PSCategories::esLint, mode);
        page.searchField()->setText("semi");
        EXPECT_EQ(page.table()->rowWidget("semi")->findChild<QCheckBox*>("checkbox")->isChecked(), !was);
        EXPECT_EQ(page.environmentCheckbox(9)->isChecked(), !jestWas);
        page.searchField()->clear();
    }
    const std::int64_t projectMask = project_->settings()->esLintEnvironmentsMask().value_or(0);
    // The project was filled from the defaults and had bit 9 flipped once, so the bit must now
    // differ from the registered one. The comparison uses the registered defaults because the
    // second pass flipped the current default as well.
    EXPECT_NE(projectMask & 0x200, defaults_.registeredDefaults()["esLintEnvironmentsMask"].toInteger().value_or(0) & 0x200);
}

// PurgeCSS's lists: an entry added and edited, and a removal that takes every
// copy of the entry in any case, land in the mode's store as whole arrays.
TEST_F(ToolPanesTest, PurgeCSSListsWriteWholeArraysInBothModes) {
    PurgeCSSSettingsPage page(*app_);
    for (PSMode mode : {PSMode::projectSettings, PSMode::newProjectDefaults}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::vector<PSSectionView*> sections = present(page, PSCategories::purgeCSS, mode);
        ASSERT_EQ(sections.size(), 4u);
        EXPECT_EQ(sections[1]->title(), QString("Skipped Content"));
        // Reads the store directly, past the page. A project keeps the list on its PurgeCSS
        // settings object; the defaults keep it inside one "purgeCSS" dictionary. A missing key
        // leaves v without an array and gives an empty list.
        auto stored = [&](const char* key) -> std::vector<std::string> {
            Value v;
            if (mode == PSMode::projectSettings)
                v = project_->settings()->purgeCSSSettings()->valueForKey(key);
            else if (std::optional<Value::Dictionary> d = defaults_.dictionaryForKey("purgeCSS"); d && d->count(key))
                v = d->at(key);
            std::vector<std::string> out;
            if (const Value::Array* a = v.arrayPtr())
                for (const Value& e : *a) out.push_back(e.toString().value_or(""));
            return out;
        };
        StaticListModel* safe = page.safeList()->model();
        // Each setData ends one edit and writes the array. Two entries that differ only in case
        // are both accepted and keep the order in which they were added.
        for (const char* entry : {"keep-me", "KEEP-ME", "also-kept"}) {
            const int row = safe->addEntry();
            safe->setData(safe->index(row, 0), QString(entry), Qt::EditRole);
        }
        main().processPendingChanges();
        EXPECT_EQ(stored("safelistEntries"), (std::vector<std::string>{"keep-me", "KEEP-ME", "also-kept"}));
        // Removing row 0 takes "KEEP-ME" along with "keep-me", so one of the three entries is
        // left.
        safe->removeEntry(0);
        main().processPendingChanges();
        EXPECT_EQ(stored("safelistEntries"), std::vector<std::string>{"also-kept"});
        // The other lists are untouched.
        EXPECT_TRUE(stored("blocklistEntries").empty());
        // Shown again, the list reads what was stored.
        present(page, PSCategories::purgeCSS, mode);
        // present made the controller reload, so these entries come from the store and not from
        // the model's earlier state.
        EXPECT_EQ(page.safeList()->model()->entries(), QStringList{"also-kept"});

        QCheckBox* keyframes = sections[0]->findChild<QCheckBox*>("removeKeyframesCheckbox");
        const bool was = keyframes->isChecked();
        keyframes->click();
        main().processPendingChanges();
        // The same switch is read from the settings object in one mode and from the defaults
        // dictionary in the other; at() throws if the click did not store the key.
        const Value flag = mode == PSMode::projectSettings
                               ? project_->settings()->purgeCSSSettings()->valueForKey("removeKeyframes")
                               : defaults_.dictionaryForKey("purgeCSS")->at("removeKeyframes");
        EXPECT_EQ(flag.toBool(), std::optional<bool>(!was));
    }
}

TEST_F(ToolPanesTest, RollupListsStoreSortedEntriesInBothModes) {
    RollupSettingsPage page(*app_);
    for (PSMode mode : {PSMode::projectSettings, PSMode::newProjectDefaults}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ASSERT_EQ(present(page, PSCategories::rollup, mode).size(), 3u);
        // Reads the array straight from the mode's store. Here both stores use the same key,
        // unlike PurgeCSS, whose defaults sit inside a dictionary.
        auto stored = [&](const char* key) -> std::vector<std::string> {
            const Value v = mode == PSMode::projectSettings ? project_->settings()->valueForKey(key)
                                                            : defaults_.objectForKey(key);
            std::vector<std::string> out;
            if (const Value::Array* a = v.arrayPtr())
                for (const Value& e : *a) out.push_back(e.toString().value_or(""));
            return out;
        };
        RollupEntriesTableController* externals = page.externals();
        // The rows below are numbered from 0, which relies on the mode's list being empty when its
        // pass starts.
        externals->addEntry();
        // addEntry opens an editor on the new row. It is ended here so that the setData calls
        // below make the edits without an open editor in the way.
        externals->tableView()->finishPendingEdit();
        // A new entry is stored once an edit of it ends.
        externals->setData(externals->index(0, 0), "  lodash-es ", Qt::EditRole);
        externals->setData(externals->index(0, 1), "_", Qt::EditRole);
        externals->addEntry();
        externals->tableView()->finishPendingEdit();
        // The second entry is at row 1 because saving sorts only the stored array and leaves the
        // rows where they are.
        externals->setData(externals->index(1, 0), "jquery", Qt::EditRole);
        externals->setData(externals->index(1, 1), "$", Qt::EditRole);
        main().processPendingChanges();
        // "  lodash-es " was trimmed, then quoted for its hyphen. The apostrophe (0x27) sorts
        // before "j" (0x6A), so the quoted name comes first.
        EXPECT_EQ(stored("rollupExternalEntries"), (std::vector<std::string>{"'lodash-es':::_", "jquery:::$"}));
        // An emptied module name keeps the old one.
        externals->setData(externals->index(1, 0), "  ", Qt::EditRole);
        // Two spaces trim to an empty string, so setFirst is not called and the row keeps its
        // name.
        EXPECT_EQ(externals->entries()[1].first, "jquery");
        externals->removeEntry(0);
        main().processPendingChanges();
        EXPECT_EQ(stored("rollupExternalEntries"), std::vector<std::string>{"jquery:::$"});
        EXPECT_TRUE(stored("rollupReplacementEntries").empty());
        present(page, PSCategories::rollup, mode);
        // The reload on presenting parses the stored "jquery:::$" back into its two fields.
        ASSERT_EQ(page.externals()->entries().size(), 1u);
        EXPECT_EQ(page.externals()->entries()[0], (RollupEntry{"jquery", "$"}));
    }
}

// A list stored by another hand while its page is shown (the configuration
// file read again): the table shows it, and the next edit starts from it.
TEST_F(ToolPanesTest, ListsFollowWhatIsStoredElsewhereWhileShown) {
    // The order matters: processing the pending changes lets the model report them, and the lists
    // answer by queuing a check, which runs only when the event loop then handles its events.
    auto settle = [&] {
        main().processPendingChanges();
        QCoreApplication::processEvents();
    };
    PurgeCSSSettingsPage purge(*app_);
    present(purge, PSCategories::purgeCSS, PSMode::projectSettings);
    ManagedObject* purgeSettings = project_->settings()->purgeCSSSettings();
    // Written to the object itself, not through the page, so only the list's observation can bring
    // it to the table.
    purgeSettings->setValueForKey("safelistEntries", Value(Value::Array{Value("from-file"), Value("kept")}));
    settle();
    StaticListModel* safe = purge.safeList()->model();
    EXPECT_EQ(safe->entries(), (QStringList{"from-file", "kept"}));
    // The removal starts from the two entries just taken over. A table still showing its earlier
    // list would have written that back instead of leaving "kept".
    safe->removeEntry(0);
    settle();
    EXPECT_EQ(purgeSettings->valueForKey("safelistEntries"), Value(Value::Array{Value("kept")}));

    RollupSettingsPage rollup(*app_);
    present(rollup, PSCategories::rollup, PSMode::projectSettings);
    // The same check for the Rollup table, whose model differs from the PurgeCSS one and has its
    // own observation.
    project_->settings()->setValueForKey("rollupExternalEntries",
                                         Value(Value::Array{Value("jquery:::$"), Value("lodash:::_")}));
    settle();
    RollupEntriesTableController* externals = rollup.externals();
    ASSERT_EQ(externals->entries().size(), 2u);
    // Row 1 is lodash, so removing row 0 below must leave "lodash:::_" in the project.
    EXPECT_EQ(externals->entries()[1], (RollupEntry{"lodash", "_"}));
    externals->removeEntry(0);
    settle();
    EXPECT_EQ(project_->settings()->valueForKey("rollupExternalEntries"),
              Value(Value::Array{Value("lodash:::_")}));

    // In the defaults of new projects too.
    present(rollup, PSCategories::rollup, PSMode::newProjectDefaults);
    defaults_.set("rollupReplacementEntries", Value(Value::Array{Value("DEBUG:::false")}));
    // A change of the user defaults may be reported on another thread, so one pass over the events
    // might come too early; the loop runs until the entry shows up.
    ASSERT_TRUE(testing::runLoopUntil([&] { return rollup.replacements()->entries().size() == 1u; }));
    EXPECT_EQ(rollup.replacements()->entries()[0], (RollupEntry{"DEBUG", "false"}));
}

TEST_F(ToolPanesTest, BabelPresetsPluginsAndTheProjectsOwnConfiguration) {
    BabelSettingsPage page(*app_);
    for (PSMode mode : {PSMode::projectSettings, PSMode::newProjectDefaults}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::vector<PSSectionView*> sections = present(page, PSCategories::babel, mode);
        ASSERT_EQ(sections.size(), 4u);
        // Groups in their fixed order, plug-ins sorted within each.
        const std::vector<LintSettingRow>& rows = page.table()->rows();
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(rows.front().isGroup);
        std::string firstPlugin;
        // Takes the first row that is not a group heading, so the test depends on no particular
        // plug-in name.
        for (const LintSettingRow& r : rows)
            if (!r.isGroup) {
                firstPlugin = r.name;
                break;
            }
        ASSERT_FALSE(firstPlugin.empty());
        // A plug-in switched on the page is stored and shown again.
        QCheckBox* box = page.table()->rowWidget(firstPlugin)->findChild<QCheckBox*>("checkbox");
        const bool was = box->isChecked();
        box->click();
        main().processPendingChanges();
        // Presenting again builds the rows from the store, and the row is looked up by name
        // because the earlier widget may be gone.
        present(page, PSCategories::babel, mode);
        EXPECT_EQ(page.table()->rowWidget(firstPlugin)->findChild<QCheckBox*>("checkbox")->isChecked(), !was);

        // The two preset boxes make one stored set.
        page.flowPresetCheckbox()->setChecked(false);
        // A click toggles, so a box that was already on is clicked a second time. The flow box was
        // set to off above, and its single click turns it on.
        page.reactPresetCheckbox()->click();
        if (!page.reactPresetCheckbox()->isChecked()) page.reactPresetCheckbox()->click();
        page.flowPresetCheckbox()->click();
        main().processPendingChanges();
        const Value stored = mode == PSMode::projectSettings ? project_->settings()->valueForKey("babel7PresetType")
                                                             : defaults_.objectForKey("babel7PresetType");
        // Both boxes are on by now, and together they are stored as the one integer 6.
        EXPECT_EQ(stored.toInteger(), std::optional<std::int64_t>(6));

        // The project's own configuration: that choice alone.
        auto* type = sections.front()->findChild<QComboBox*>("configTypePopUpButton");
        ASSERT_TRUE(type);
        // The item is found by its data value 2, not by its position, so the order of the menu
        // does not matter.
        type->setCurrentIndex(type->findData(2));
        main().processPendingChanges();
        std::vector<PSSectionView*> alone = present(page, PSCategories::babel, mode);
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(alone[0]->objectName(), "disabledSettingsSectionView");
        // The single section has a selector of its own, with another object name than the usual
        // one. Choosing the item with data 0 there brings the four sections back.
        auto* back = alone[0]->findChild<QComboBox*>("disabledSettingsConfigTypePopUpButton");
        back->setCurrentIndex(back->findData(0));
        main().processPendingChanges();
        EXPECT_EQ(present(page, PSCategories::babel, mode).size(), 4u);
    }
}

// Answers alerts by the button given and keeps what was asked.
class AnsweringAlerts : public AlertPresenter {
public:
    // Keeps each request as its message and first button, such as "Dependencies Required |
    // Install", and writes "OK" for a request without buttons. It returns at once with the preset
    // answer, so no dialog waits for a user.
    AlertAnswer present(const AlertRequest& request) override {
        asked.push_back(request.messageText + " | " + (request.buttons.empty() ? "OK" : request.buttons.front()));
        return {answer, false, false};
    }
    bool answersOnAnyThread() const override { return true; }
    std::vector<std::string> asked;
    int answer = kAlertFirstButtonReturn;
};

// Built-ins need two packages in the project: the page offers to install
// them when they are missing, and says so for new projects.
TEST_F(ToolPanesTest, BabelBuiltInsAskForTheirPackages) {
    AnsweringAlerts alerts;
    // The presenter is a local object installed by pointer, so the previous one is put back at the
    // end, before alerts goes out of scope.
    AlertPresenter* previous = AlertService::installPresenter(&alerts);
    std::vector<std::vector<std::string>> installs;
    // Stands in for the package installer: it notes the packages asked for and returns true, which
    // means the installation could start.
    BabelSettingsPage page(*app_, [&](LPProject&, const std::vector<std::string>& packages) {
        installs.push_back(packages);
        return true;
    });
    const fs::path modules = fs::path(*project_->rootFolder()->inputFullPath()) / "node_modules";
    // The cases depend on their order: the last one writes the packages to disk, and they are not
    // removed between cases. For new projects there is only a notice; in a project the first
    // button installs and the second declines.
    struct Case {
        PSMode mode;
        bool installed;
        int answer;
        std::vector<std::string> asked;
        std::size_t installs;
    } cases[] = {
        {PSMode::newProjectDefaults, false, kAlertFirstButtonReturn, {"Dependencies Required | OK"}, 0},
        {PSMode::projectSettings, false, kAlertSecondButtonReturn, {"Dependencies Required | Install"}, 0},
        {PSMode::projectSettings, false, kAlertFirstButtonReturn, {"Dependencies Required | Install"}, 1},
        {PSMode::projectSettings, true, kAlertFirstButtonReturn, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        if (c.installed) {
            // Each package gets a folder with a minimal package.json under the project's
            // node_modules. With both present the page asks nothing and installs nothing.
            for (const char* p : {"core-js", "regenerator-runtime"}) {
                fs::create_directories(modules / p);
                std::ofstream(modules / p / "package.json") << "{}";
            }
        }
        present(page, PSCategories::babel, c.mode);
        // Cleared after presenting, so only what the selection below sets off is counted.
        alerts.asked.clear();
        installs.clear();
        alerts.answer = c.answer;
        auto* builtIns = window_->findChild<QComboBox*>("useBuiltInsPopUpButton");
        ASSERT_TRUE(builtIns);
        // Moved to the item with data 0 first, so that choosing 2 is a real change even when the
        // case before left 2 selected.
        builtIns->setCurrentIndex(builtIns->findData(0));
        builtIns->setCurrentIndex(builtIns->findData(2));
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
        // emits it itself.
        emit builtIns->activated(builtIns->currentIndex());
        ::pelorin::testing::runLoopFor(std::chrono::milliseconds(20));
        EXPECT_EQ(alerts.asked, c.asked);
        // An ASSERT, because the check below reads installs[0], which must exist.
        ASSERT_EQ(installs.size(), c.installs);
        if (c.installs) {
            EXPECT_EQ(installs[0], (std::vector<std::string>{"core-js", "regenerator-runtime"}));
        }
    }
    AlertService::installPresenter(previous);
}

}  // namespace
}  // namespace pelorin
