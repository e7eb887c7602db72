// The settings frame over a real model controller: the category list, the
// inspector's calls to the pages in their order, and the project-wide
// pages editing the project's settings and the defaults of new projects.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "model/EnvironmentVariableApproval.h"
#include "model/HookApprovalKeeper.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/SettingsSyncer.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"
#include "platform/Subscription.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "shared/LPConstants.h"
#include "ui/kit/ActionImageView.h"
#include "ui/kit/ProjectIconImage.h"
#include "ui/kit/Stepper.h"
#include "ui/settings/BuildSettingsPage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/PSProjectIconItem.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/PSVariablesTableController.h"
#include "ui/settings/PreviewSettingsPage.h"
#include "ui/settings/ProjectWidePanes.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsIndexOutlineView.h"
#include "ui/settings/SettingsInspectorPane.h"
#include "ui/settings/SettingsListPane.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/SettingsPaneRegistry.h"
#include "ui/settings/ToolsSettingsPage.h"
#include "ui/settings/languages/LanguagesSettingsPage.h"
#include "ui/settings/languages/PSLanguage.h"
#include "ui/settings/languages/StandardOutputSectionView.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using pelorin::testing::runLoopUntil;

// A page that writes down what the inspector tells it.
class RecordingController : public SettingsPage {
public:
    // The log is taken by reference, so the vector has to outlive the page. The fixture's log_
    // qualifies: TearDown destroys the window while log_ still exists, so a page that is told
    // something during that destruction can still write to it.
    RecordingController(SettingsAppController& app, std::string name, std::vector<std::string>& log)
        : SettingsPage(app), name_(std::move(name)), log_(log) {
        section_ = makeSection("recordedSection");
        section_->setTitle(QString::fromStdString(name_));
    }
    // The category and the mode are read at the moment of the call, not when the page was made. An
    // entry such as "Tools.sections(28,0)" therefore proves that the page knew its new category
    // before it was asked for its sections.
    std::vector<PSSectionView*> sectionViews() override {
        log_.push_back(name_ + ".sections(" + std::to_string(categoryNumber(activeCategory())) + "," +
                       std::to_string(static_cast<int>(activeSettingsMode())) + ")");
        return {section_};
    }
    // The three notices carry just the page's name. Since the pages of a test share one log, the
    // position of an entry shows how the calls to the page being left and to the page being opened
    // interleave.
    void willReloadOrResignActiveStatus() override { log_.push_back(name_ + ".willReloadOrResign"); }
    void didResignActiveStatus() override { log_.push_back(name_ + ".didResign"); }
    void didAppearWithActiveStatus() override { log_.push_back(name_ + ".didAppear"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
    // Made once in the constructor and returned again on later calls, so a reload hands the
    // inspector the same view.
    PSSectionView* section_;
};

// A Sass page with only the Output section.
class TestSassPane : public PSLanguage {
public:
    using PSLanguage::PSLanguage;
    QString fileTypeUIName() const override { return "Sass"; }
    QString processingTerm() const override { return "Compile"; }
    // The mask joins both syntaxes. The file in the copying test has the type LPFileTypeSCSS, so
    // that bit has to stay for the page to count the file as one of its own.
    LPFileType affectedFileType() const override { return LPFileTypeSass | LPFileTypeSCSS; }
    // Names the same group of values that the copying test changes through
    // settings().languageDefaultsSASS().
    std::string languageDefaultsKey() const override { return "languageDefaultsSASS"; }
    // The mode is ignored because the same section serves both. The section comes from the root
    // page, not from this object, which is why the test can reach its fields through
    // root->outputSectionView().
    std::vector<PSSectionView*> sectionViews(PSMode) override {
        return {rootLanguagesController().configuredStandardOutputSectionView()};
    }
};

// Each test gets a running model controller with one project, "site", already selected, and an app
// controller over both. No widget exists until the test calls show(), so a test can prepare the
// model first and hand over its own registry of pages.
class SettingsFrameTest : public pelorin::testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The options are changed before start() because they are moved into it.
        ModelController::Options o = options();
        o.settingsFileRewriteDelay = 20ms;
        start(std::move(o));
        project_ = addProject("site");
        // A store of its own, used just to fill the project's settings. The project and defaults_
        // therefore begin with the same canonical values but in separate places, and a later edit
        // to one can be checked not to have reached the other.
        UserDefaults canonical;
        canonical.registerDefaults(SettingsSyncer::canonicalDefaults());
        SettingsSyncer::populateSettingsEntity(*project_, nullptr, canonical);
        defaults_.registerDefaults(SettingsSyncer::canonicalDefaults());
        // The changes made while setting up are processed here, before the app controller and the
        // pages exist.
        main().processPendingChanges();
        // Set before the app controller is built, so that it starts with a project selected and
        // the first page shown has settings to read.
        selection_.set(project_->objectID());
        app_ = std::make_unique<SettingsAppController>(*controller_, defaults_, selection_);
    }
    // Taken down in the reverse order of use: the window with its panes and pages, which were
    // built on the app controller, then the app controller, then the model controller that the
    // base class started.
    void TearDown() override {
        window_.reset();
        app_.reset();
        ControllerTest::TearDown();
    }

    // The list and the inspector side by side in a shown window, the list
    // on screen (as when the command pane shows it).
    void show(SettingsPaneRegistry registry) {
        window_ = std::make_unique<QWidget>();
        // The layout is installed on the window, so adding the panes to it makes them the window's
        // children. The window deletes them, and list_ and inspector_ must not be used after
        // window_ is reset.
        auto* layout = new QHBoxLayout(window_.get());
        list_ = new SettingsListPane(*app_);
        inspector_ = new SettingsInspectorPane(*app_, std::move(registry));
        layout->addWidget(list_);
        layout->addWidget(inspector_);
        window_->resize(1000, 700);
        window_->show();
        // Called directly so that the page of the starting category is active when show() returns.
        // The tests ask for page<T>() straight away, without running the event loop.
        inspector_->updateSettingsInspector();
    }
    SettingsPaneRegistry projectWide() {
        SettingsPaneRegistry registry;
        registerProjectWidePanes(registry);
        return registry;
    }
    // The two modes keep separate categories with separate setters, so the list's present mode
    // decides which one is written. A test that changes the mode has to do so before calling this.
    void open(PSCategory category) {
        if (list_->settingsMode() == PSMode::projectSettings)
            list_->setSelectedCategory(category);
        else
            list_->setSelectedCategoryNewProjectDefaultsMode(category);
    }
    template <class T>
    T* page() {
        // Gives null both when no page is active and when the active page is of another type, so a
        // null check also tells which page the inspector is showing. It needs show() to have run.
        return dynamic_cast<T*>(inspector_->activeSettingsPage());
    }
    // Types into a field as a user does, ending with Return.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        // With the old text selected, the first key typed replaces it. An empty text sends no keys
        // at all, so the old content would stay; a caller that wants an empty field has to delete
        // the content first.
        field->selectAll();
        QTest::keyClicks(field, text);
        // Return makes the line edit report that editing is finished, without the focus having to
        // move to another widget.
        QTest::keyClick(field, Qt::Key_Return);
    }
    LPProjectSettings& settings() { return *project_->settings(); }
    // Reads the row highlighted in the outline, not the category the list has stored. The two can
    // differ: a language chosen while its group is collapsed is stored but not highlighted. An
    // empty string means that nothing is selected.
    QString selectedRow() const {
        const QModelIndexList rows = list_->outlineView()->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? QString() : rows.first().data().toString();
    }

    LPProject* project_ = nullptr;
    // What recording pages were told (they outlive the test body).
    std::vector<std::string> log_;
    // Stands for the defaults of new projects. Pages in that mode write here, and the tests both
    // read these values and change them behind the pages' backs.
    UserDefaults defaults_;
    // Holds the ID of the selected project; 0 means that there is none.
    Observable<ObjectID> selection_;
    std::unique_ptr<SettingsAppController> app_;
    std::unique_ptr<QWidget> window_;
    SettingsListPane* list_ = nullptr;
    SettingsInspectorPane* inspector_ = nullptr;
};

TEST_F(SettingsFrameTest, TheInspectorTellsThePagesInTheirOrder) {
    std::vector<std::string>& log = log_;
    SettingsPaneRegistry registry;
    registry.add("general", {PSCategories::general},
                 [&log](SettingsAppController& app) { return std::make_unique<RecordingController>(app, "General", log); });
    registry.add("hooks", {PSCategories::hooks},
                 [&log](SettingsAppController& app) { return std::make_unique<RecordingController>(app, "Hooks", log); });
    // One page is registered for two categories, so that the step from Autoprefixer to npm stays
    // on the same page and must not make it resign.
    registry.add("tools", {PSCategories::autoprefixer, PSCategories::npm},
                 [&log](SettingsAppController& app) { return std::make_unique<RecordingController>(app, "Tools", log); });
    show(std::move(registry));
    // The calls expected when moving from the page left active by the step before. On a change of
    // page, the new page is asked for its sections between the old page's two notices: General
    // hears that it will resign, Hooks gives its sections, General has resigned, Hooks has
    // appeared.
    struct Step {
        PSCategory category;
        std::vector<std::string> calls;
    } steps[] = {
        {PSCategories::hooks,
         {"General.willReloadOrResign", "Hooks.sections(4,0)", "General.didResign", "Hooks.didAppear"}},
        // The same page again: a reload, no resignation.
        {PSCategories::hooks, {"Hooks.willReloadOrResign", "Hooks.sections(4,0)", "Hooks.didAppear"}},
        {PSCategories::autoprefixer,
         {"Hooks.willReloadOrResign", "Tools.sections(24,0)", "Hooks.didResign", "Tools.didAppear"}},
        // Two categories of one controller: told the new category first.
        {PSCategories::npm, {"Tools.willReloadOrResign", "Tools.sections(28,0)", "Tools.didAppear"}},
    };
    // No page was active before the first showing, so nothing is told to resign or reload; the log
    // starts with the request for sections.
    EXPECT_EQ(log, (std::vector<std::string>{"General.sections(0,0)", "General.didAppear"}));
    // The steps build on one another. Moved or removed, a step would change which page is active
    // for the next and so the calls expected there.
    for (const Step& step : steps) {
        SCOPED_TRACE(categoryNumber(step.category));
        log.clear();
        open(step.category);
        EXPECT_EQ(log, step.calls);
    }
    // Leaving the screen resigns the page; the next showing starts afresh.
    log.clear();
    inspector_->hide();
    // The resignation is not expected at once but from the event loop. Waiting for two entries and
    // then comparing the whole log also catches a third one that should not be there.
    ASSERT_TRUE(runLoopUntil([&] { return log.size() >= 2; }, 60s));
    EXPECT_EQ(log, (std::vector<std::string>{"Tools.willReloadOrResign", "Tools.didResign"}));
    // Hidden and shown again at once (the frame presenting it anew): still
    // the active page.
    inspector_->show();
    inspector_->updateSettingsInspector();
    // Cleared after the page is active again, so that the check below sees just what hiding and
    // showing at once causes.
    log.clear();
    inspector_->hide();
    inspector_->show();
    // Gives anything that hiding put off the time to run. By then the inspector is visible again,
    // so the page must have been told nothing.
    pelorin::testing::runLoopFor(50ms);
    EXPECT_TRUE(log.empty());
    inspector_->hide();
    // The wait lets the resignation really happen. Showing the inspector again without it would be
    // the case tested just above, where the page stays active.
    ASSERT_TRUE(runLoopUntil([&] { return log.size() >= 2; }, 60s));
    log.clear();
    inspector_->show();
    inspector_->updateSettingsInspector();
    // After a completed resignation the page starts as on a first showing: sections, then
    // appearance, with no notice of a reload before them.
    EXPECT_EQ(log, (std::vector<std::string>{"Tools.sections(28,0)", "Tools.didAppear"}));
    // A group's value written from outside changes nothing but the first call.
    log.clear();
    list_->setSettingsMode(PSMode::projectSettings);
    list_->setSelectedCategory(PSCategories::group);
    inspector_->updateSettingsInspector();
    // No page is registered for the group, so the page that was active is told that a reload is
    // coming, but it is neither asked for sections nor made to resign.
    EXPECT_EQ(log, (std::vector<std::string>{"Tools.willReloadOrResign"}));
}

TEST_F(SettingsFrameTest, EachModeRemembersItsCategoryAndExpansion) {
    show(projectWide());
    open(PSCategories::buildProcess);
    EXPECT_EQ(selectedRow(), "Build Process");
    EXPECT_NE(page<BuildSettingsPage>(), nullptr);

    // A language while "Languages" is collapsed: stored, nothing selected,
    // the page unchanged.
    open(PSCategories::sass);
    // What is stored and what is highlighted part here: the list answers Sass while the row and
    // the page remain those of Build Process.
    EXPECT_EQ(list_->selectedCategory(), PSCategories::sass);
    EXPECT_EQ(selectedRow(), "Build Process");
    EXPECT_NE(page<BuildSettingsPage>(), nullptr);
    // Puts the stored category back in line with the highlighted row. The return to project
    // settings further down expects to find Build Process waiting.
    list_->setSelectedCategory(PSCategories::buildProcess);

    // The defaults of new projects: their own category, no frameworks.
    list_->hide();
    // The mode has to be set after hiding and before showing. Hiding the list puts it back to
    // project settings at once, so a mode set earlier would be lost.
    list_->setSettingsMode(PSMode::newProjectDefaults);
    list_->show();
    inspector_->updateSettingsInspector();
    EXPECT_EQ(selectedRow(), "General");
    EXPECT_NE(page<GeneralSettingsPage>(), nullptr);
    EXPECT_TRUE(inspector_->newProjectDefaultsBannerView()->isVisible());
    list_->setSelectedCategoryNewProjectDefaultsMode(PSCategories::zurbFoundation);
    // Zurb Foundation has no row in the outline for new projects, so the highlighted row does not
    // move.
    EXPECT_EQ(selectedRow(), "General");

    // The banner's button ends the editing of the defaults: the files list.
    bool filesShown = false;
    app_->setShowFilesList([&filesShown] { filesShown = true; });
    // The button is looked up by its object name, so renaming it in the banner would leave this
    // click without a target.
    QTest::mouseClick(inspector_->newProjectDefaultsBannerView()->findChild<QPushButton*>("newProjectDefaultsDoneButton"),
                      Qt::LeftButton);
    EXPECT_TRUE(filesShown);

    // Leaving the screen returns the list to project settings, where its
    // category waited.
    list_->hide();
    EXPECT_EQ(list_->settingsMode(), PSMode::projectSettings);
    list_->show();
    inspector_->updateSettingsInspector();
    EXPECT_EQ(selectedRow(), "Build Process");
    EXPECT_FALSE(inspector_->newProjectDefaultsBannerView()->isVisible());

    // A category missing from the outline shown falls back to General in
    // both modes.
    list_->hide();
    list_->setSettingsMode(PSMode::newProjectDefaults);
    // Set while the list is hidden, so the missing category is met when the outline is next shown,
    // not when it is chosen.
    list_->setSelectedCategoryNewProjectDefaultsMode(PSCategories::susy);
    list_->show();
    EXPECT_EQ(selectedRow(), "General");
    // The project's own category falls back as well, although it was Build Process and its outline
    // was not the one shown.
    EXPECT_EQ(list_->selectedCategory(), PSCategories::general);
    EXPECT_EQ(list_->selectedCategoryNewProjectDefaultsMode(), PSCategories::general);
}

TEST_F(SettingsFrameTest, TheBuildFolderSwitchWaitsUntilTheModelIsIdle) {
    show(projectWide());
    open(PSCategories::buildProcess);
    auto* pane = page<BuildSettingsPage>();
    ASSERT_NE(pane, nullptr);
    // Just the name is given; the folder is not yet in use. The last check relies on this name, as
    // switching the folder on makes "public" the web root too.
    settings().setBuildFolderName(std::string("public"));
    int serverNotes = 0;
    Subscription note = NotificationCenter::defaultCenter().observe(
        ModelController::ActiveProjectDidChangeServerSettingsNotification, nullptr,
        [&serverNotes](const Notification&) { ++serverNotes; });
    // Without a build folder its names and Apply are not to be edited.
    auto folderControlsEnabled = [pane] {
        // Read afresh on each call, so the same three controls can be compared before and after
        // the click in one expectation.
        return std::vector<bool>{pane->buildFolderNameTextField()->isEnabled(),
                                 pane->sourceFolderNameTextField()->isEnabled(), pane->applyButton()->isEnabled()};
    };
    EXPECT_FALSE(pane->useBuildFolderCheckbox()->isChecked());
    EXPECT_EQ(folderControlsEnabled(), (std::vector<bool>{false, false, false}));
    // A batch of model work in progress.
    controller_->queue().beginBatch();
    // The click is aimed at the box itself near the left edge. A check box reacts just on its box
    // and label, and in a wide layout the middle of the widget can lie beyond both.
    QTest::mouseClick(pane->useBuildFolderCheckbox(), Qt::LeftButton, {},
                      QPoint(8, pane->useBuildFolderCheckbox()->height() / 2));
    // The controls follow the click at once, even though the setting has not been stored yet.
    EXPECT_EQ(folderControlsEnabled(), (std::vector<bool>{true, true, true}));
    // Long enough for a switch that did not wait to show itself. Neither the setting nor the
    // notification may have come by the end of it.
    pelorin::testing::runLoopFor(100ms);
    EXPECT_FALSE(settings().buildFolderActive().value_or(false));
    EXPECT_EQ(serverNotes, 0);
    controller_->queue().finishBatch();
    // Once the batch is finished, the setting and the notification arrive through the event loop
    // and are awaited one after the other. At least one notification is asked for, not an exact
    // number.
    ASSERT_TRUE(runLoopUntil([&] { return settings().buildFolderActive().value_or(false); }, 60s));
    ASSERT_TRUE(runLoopUntil([&] { return serverNotes > 0; }, 60s));
    EXPECT_EQ(settings().websiteRelativeRoot(), std::optional<std::string>("public"));
}

TEST_F(SettingsFrameTest, FolderNamesStayInsideTheProject) {
    show(projectWide());
    open(PSCategories::buildProcess);
    auto* build = page<BuildSettingsPage>();
    ASSERT_NE(build, nullptr);
    // The names are edited with a build folder in use.
    build->useBuildFolderCheckbox()->click();
    // In project mode the click is stored later, through the event loop, so the test waits for the
    // setting before it types a name.
    ASSERT_TRUE(runLoopUntil([&] { return settings().buildFolderActive().value_or(false); }));
    ASSERT_TRUE(build->buildFolderNameTextField()->isEnabled());
    struct Case {
        QString typed;
        // The value expected after the case, not the typed text made tidy. The cases run on one
        // project, so a refused name leaves what an earlier case stored: "../out" leaves
        // "site/assets" from the second case, and "a/../../x", which climbs one level above the
        // project, leaves "www".
        std::string stored;
        const char* refusal;  // part of the reason shown, or nullptr
    } cases[] = {
        {"/dist/", "dist", nullptr},
        {"site/assets", "site/assets", nullptr},
        {"../out", "site/assets", "lies outside the project"},
        {":www:", "www", nullptr},
        {"a/../../x", "www", "lies outside the project"},
        // Folders a clean build would empty.
        {".git", "www", "version-control folder"},
        {"deploy/.svn", "www", "version-control folder"},
        {"vendor/node_modules", "www", "node_modules"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(build->buildFolderNameTextField(), c.typed);
        EXPECT_EQ(settings().buildFolderName(), std::optional<std::string>(c.stored));
        EXPECT_EQ(build->folderRefusalLabel()->isVisible(), c.refusal != nullptr);
        // The field must agree with the setting after a refusal too: the refused text is replaced
        // by the name still in force.
        EXPECT_EQ(build->buildFolderNameTextField()->text().toStdString(), c.stored);
        if (c.refusal) {
            EXPECT_TRUE(build->folderRefusalLabel()->text().contains(c.refusal))
                << build->folderRefusalLabel()->text().toStdString();
        }
    }
    // The preview's web root too.
    open(PSCategories::browserRefreshing);
    auto* preview = page<PreviewSettingsPage>();
    ASSERT_NE(preview, nullptr);
    // (Turning the build folder on made it the web root; a refused name keeps it.)
    const std::optional<std::string> root = settings().websiteRelativeRoot();
    type(preview->websiteRelativeRootTextField(), "../out");
    EXPECT_EQ(settings().websiteRelativeRoot(), root);
    type(preview->websiteRelativeRootTextField(), "public");
    EXPECT_EQ(settings().websiteRelativeRoot(), std::optional<std::string>("public"));
}

TEST_F(SettingsFrameTest, TheRefreshDelaysStepperMovesItATenthOfASecondWithinItsRange) {
    show(projectWide());
    open(PSCategories::browserRefreshing);
    auto* preview = page<PreviewSettingsPage>();
    ASSERT_NE(preview, nullptr);
    Stepper* stepper = preview->browserRefreshDelayStepper();
    ASSERT_NE(stepper, nullptr);
    // Typed into the field, stepped with the stepper's arrows (keys here).
    struct Case {
        QString typed;
        Qt::Key key;
        int presses;
        // One press moves the value by 0.1 and the ends hold: 0.25 becomes 0.35, 0 stays 0 on a
        // press down, and 60 stays 60 after two presses up. The last case leaves 0.1 behind, which
        // the check after the loop depends on.
        double stored;
    } cases[] = {{"0.25", Qt::Key_Up, 1, 0.35},
                 {"1", Qt::Key_Down, 1, 0.9},
                 {"0", Qt::Key_Down, 1, 0.0},
                 {"60", Qt::Key_Up, 2, 60.0},
                 {"0", Qt::Key_Up, 1, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(preview->browserRefreshDelayTextField(), c.typed);
        // The stepper learns of the typed value through the model's change, so the change has to
        // be processed before the stepper is read or pressed.
        main().processPendingChanges();
        EXPECT_DOUBLE_EQ(stepper->value(), c.typed.toDouble()) << "the stepper follows the field";
        // The keys go straight to the stepper, so the steps start from its own value and not from
        // text in the field.
        for (int i = 0; i < c.presses; ++i) QTest::keyClick(stepper, c.key);
        main().processPendingChanges();
        ASSERT_TRUE(settings().browserRefreshDelay());
        EXPECT_DOUBLE_EQ(*settings().browserRefreshDelay(), c.stored);
        EXPECT_DOUBLE_EQ(preview->browserRefreshDelayTextField()->text().toDouble(), c.stored)
            << "the field follows the stepper";
    }
    // Once the page resigned, the stepper edits nothing.
    open(PSCategories::general);
    // The stepper still exists after its page was left, so the key does reach it. Had it still
    // been editing, 0.1 would have become 0.2.
    QTest::keyClick(stepper, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(*settings().browserRefreshDelay(), 0.1);
}

TEST_F(SettingsFrameTest, TheRefreshDelaysFieldShowsTheDelayInForceAfterAnyText) {
    show(projectWide());
    open(PSCategories::browserRefreshing);
    auto* preview = page<PreviewSettingsPage>();
    ASSERT_NE(preview, nullptr);
    settings().setBrowserRefreshDelay(2.0);
    main().processPendingChanges();
    // Each text typed over a delay of 2 seconds; the field then reads what
    // is stored.
    struct Case {
        QString typed;
        // Empty text stores 0. Text out of range (99999, 60.5, -3) or without a usable number
        // (soon, nan) leaves the 2 seconds in force, 60 is the highest value taken, and spaces
        // around a number are dropped. The case "nan" matters because Qt's number parsing accepts
        // it and comparisons with it are false, so checking for too small or too large would not
        // catch it.
        double stored;
        QString shown;
    } cases[] = {{"", 0.0, "0"},     {"99999", 2.0, "2"},   {"60.5", 2.0, "2"},
                 {"-3", 2.0, "2"},   {"soon", 2.0, "2"},    {"nan", 2.0, "2"},
                 {"60", 60.0, "60"}, {" 1.5 ", 1.5, "1.5"}, {"0.25", 0.25, "0.25"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Put back for each case, so that a rejected text is always measured against 2 and not
        // against what the case before stored.
        settings().setBrowserRefreshDelay(2.0);
        main().processPendingChanges();
        QLineEdit* field = preview->browserRefreshDelayTextField();
        field->setFocus();
        field->selectAll();
        // Needed for the empty case: type() sends no keys for an empty text, and the old value
        // would stay in the field and be stored again.
        QTest::keyClick(field, Qt::Key_Delete);
        type(field, c.typed);
        main().processPendingChanges();
        ASSERT_TRUE(settings().browserRefreshDelay());
        EXPECT_DOUBLE_EQ(*settings().browserRefreshDelay(), c.stored);
        EXPECT_EQ(preview->browserRefreshDelayTextField()->text(), c.shown);
        EXPECT_DOUBLE_EQ(preview->browserRefreshDelayStepper()->value(), c.stored);
    }
}

TEST_F(SettingsFrameTest, ControlsFollowChangesMadeElsewhere) {
    show(projectWide());
    open(PSCategories::buildProcess);
    auto* build = page<BuildSettingsPage>();
    ASSERT_NE(build, nullptr);
    type(build->buildFolderNameTextField(), "public");
    settings().setSourceFolderName(std::string("assets"));
    // The page hears of changes to the model when they are processed, not when the setter is
    // called.
    main().processPendingChanges();
    EXPECT_EQ(build->sourceFolderNameTextField()->text(), "assets");
    settings().setBuildFolderName(std::string("dist"));
    main().processPendingChanges();
    EXPECT_EQ(build->buildFolderNameTextField()->text(), "dist");
    // After the page resigned, it no longer moves.
    open(PSCategories::general);
    settings().setSourceFolderName(std::string("elsewhere"));
    main().processPendingChanges();
    // The page object and its fields outlive the resignation, so the old pointer can still be
    // read. It keeps "assets" because the page no longer listens.
    EXPECT_EQ(build->sourceFolderNameTextField()->text(), "assets");
}

TEST_F(SettingsFrameTest, TheBuildEnvironmentAndNodeEnvKeepInStep) {
    show(projectWide());
    auto* general = page<GeneralSettingsPage>();
    ASSERT_NE(general, nullptr);
    // An entry is a name and a value joined by three colons. The second variable is there to show
    // that rewriting NODE_ENV leaves its neighbours and their order alone.
    settings().setEnvironmentVariableEntries(std::vector<std::string>{"NODE_ENV:::development", "X:::1"});
    settings().setBuildEnvironment(LPBuildEnvironmentDevelopment);
    main().processPendingChanges();
    inspector_->updateSettingsInspector();
    // Choosing production rewrites NODE_ENV.
    QComboBox* environment = general->buildEnvironmentPopUpButton();
    environment->setCurrentIndex(environment->findData(0));
    // Setting the index from code does not make a combo box emit activated, which is kept for a
    // choice by the user. The test emits it to stand in for that choice.
    emit environment->activated(environment->currentIndex());
    EXPECT_EQ(settings().environmentVariableEntries(),
              (std::optional<std::vector<std::string>>{{"NODE_ENV:::production", "X:::1"}}));
    // Editing NODE_ENV in the table sets the build environment.
    PSVariablesTableController* variables = general->variablesTableController();
    ASSERT_EQ(variables->items().front().name(), "NODE_ENV");
    // Column 1 holds the value. The capital letter is deliberate input: "Development" has to be
    // recognised whatever its case.
    variables->setData(variables->index(0, 1), "Development", Qt::EditRole);
    ASSERT_TRUE(runLoopUntil([&] { return settings().buildEnvironment() == LPBuildEnvironmentDevelopment; }, 60s));

    // The same for the defaults of new projects.
    list_->hide();
    list_->setSettingsMode(PSMode::newProjectDefaults);
    list_->show();
    inspector_->updateSettingsInspector();
    general = page<GeneralSettingsPage>();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->projectNameTextField()->text(), "Not Applicable");
    // The two names differ in case alone. Just the exact NODE_ENV may be rewritten, so the second
    // entry has to come through unchanged.
    defaults_.set("environmentVariableEntries",
                  Value(Value::Array{Value("NODE_ENV:::production"), Value("node_env:::production")}));
    defaults_.set("buildEnvironment", Value(0));
    // The defaults were changed directly in the store, so the inspector is updated to have the
    // page read them before a choice is made on it.
    inspector_->updateSettingsInspector();
    general = page<GeneralSettingsPage>();
    environment = general->buildEnvironmentPopUpButton();
    environment->setCurrentIndex(environment->findData(1));
    emit environment->activated(environment->currentIndex());
    EXPECT_EQ(defaults_.objectForKey("environmentVariableEntries"),
              Value(Value::Array{Value("NODE_ENV:::development"), Value("node_env:::production")}));
    EXPECT_EQ(settings().buildEnvironment(), LPBuildEnvironmentDevelopment);  // the project is not touched
}

// Variables that came with the configuration file (set here without the
// pane) are marked as held; the button approves them as they stand, and
// editing them in the table approves them too.
TEST_F(SettingsFrameTest, VariablesFromElsewhereAreHeldUntilApprovedInThePane) {
    // The approval is kept per project, as a hash stored under a key made from the project's
    // identifier.
    const std::string key = EnvironmentVariableApproval::approvalKey("site-uuid");
    const std::vector<std::string> arrived{"NODE_ENV:::production", "NODE_OPTIONS:::--require=./x.js"};
    settings().setEnvironmentVariableEntries(std::vector<std::string>{"NODE_ENV:::production"});
    main().processPendingChanges();
    show(projectWide());
    auto* general = page<GeneralSettingsPage>();
    ASSERT_NE(general, nullptr);
    // The check uses isHidden(), which reports the banner's own state and does not depend on
    // whether its parents are on screen.
    EXPECT_TRUE(general->variablesApprovalBanner()->isHidden()) << "the build environment alone needs no approval";

    settings().setEnvironmentVariableEntries(arrived);
    main().processPendingChanges();
    inspector_->updateSettingsInspector();
    general = page<GeneralSettingsPage>();
    ASSERT_FALSE(general->variablesApprovalBanner()->isHidden());
    // The closing bracket straight after the name shows that the list ends there: NODE_ENV is not
    // among the variables that need approval.
    EXPECT_TRUE(general->variablesApprovalBanner()
                    ->findChild<QLabel*>("variablesApprovalTextField")
                    ->text()
                    .contains("(NODE_OPTIONS)"));
    // Showing the banner must not approve anything by itself; no hash exists until the button is
    // pressed.
    EXPECT_EQ(controller_->approvals().approvedHookHashes().count(key), 0u);
    general->approveVariablesButton()->click();
    EXPECT_EQ(controller_->approvals().approvedHookHashes().at(key),
              EnvironmentVariableApproval::approvalHash(arrived));
    EXPECT_TRUE(general->variablesApprovalBanner()->isHidden());

    // The file changes one of them: held again, until edited here.
    settings().setEnvironmentVariableEntries(
        std::vector<std::string>{"NODE_ENV:::production", "NODE_OPTIONS:::--require=./y.js"});
    main().processPendingChanges();
    inspector_->updateSettingsInspector();
    general = page<GeneralSettingsPage>();
    ASSERT_FALSE(general->variablesApprovalBanner()->isHidden());
    PSVariablesTableController* variables = general->variablesTableController();
    ASSERT_EQ(variables->items().size(), 2u);
    // Row 1 is NODE_OPTIONS and column 1 its value. The edit has to store the setting, renew the
    // approval and hide the banner within this call, since no events are processed before the
    // checks.
    variables->setData(variables->index(1, 1), "--require=./z.js", Qt::EditRole);
    EXPECT_EQ(settings().environmentVariableEntries(),
              (std::optional<std::vector<std::string>>{{"NODE_ENV:::production", "NODE_OPTIONS:::--require=./z.js"}}));
    EXPECT_EQ(controller_->approvals().approvedHookHashes().at(key),
              EnvironmentVariableApproval::approvalHash(*settings().environmentVariableEntries()));
    EXPECT_TRUE(general->variablesApprovalBanner()->isHidden());
}

TEST_F(SettingsFrameTest, TheProjectIconIsTheProjectsOwnPictureOrThePlainOne) {
    std::filesystem::create_directories(root_ / "site/img");
    QImage picture(16, 12, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(QString::fromStdString((root_ / "site/img/logo.png").string())));
    // A real picture just above the project's folder. The plain icon expected for
    // "/../outside.png" is thus due to where the file lies and not to its being absent.
    ASSERT_TRUE(picture.save(QString::fromStdString((root_ / "outside.png").string())));
    // A drawing that declares a size far larger than it is shown at.
    std::ofstream(root_ / "site/img/huge.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20000\" "
                                                  "height=\"10000\"><rect width=\"9\" height=\"9\"/></svg>";
    const QSize plain = GeneralSettingsPage::projectIconImage(nullptr).size();
    struct Case {
        // A name that begins with a slash is a path from the project's folder; one without is
        // looked up among the stock icons. Having no name gives the plain icon.
        std::optional<std::string> name;
        QSize size;
    } cases[] = {
        {std::nullopt, plain}, {"/img/logo.png", QSize(16, 12)}, {"/img/huge.svg", QSize(128, 64)},
        {"/img/missing.png", plain},
        {"/../outside.png", plain}, {"someAppImage", plain}, {"rocket", plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or("(none)"));
        project_->setIconImageName(c.name);
        EXPECT_EQ(GeneralSettingsPage::projectIconImage(project_).size(), c.size);
    }
    // A stock icon shows its own drawing; an unknown name the plain one.
    const QImage plainImage = GeneralSettingsPage::projectIconImage(nullptr);
    // The stock icon has the same size as the plain one, so the sizes above cannot tell them apart
    // and the pictures themselves are compared.
    project_->setIconImageName(std::string("rocket"));
    EXPECT_NE(GeneralSettingsPage::projectIconImage(project_), plainImage);
    project_->setIconImageName(std::string("someAppImage"));
    EXPECT_EQ(GeneralSettingsPage::projectIconImage(project_), plainImage);
    project_->setIconImageName(std::string("/img/logo.png"));
    show(projectWide());
    auto* general = page<GeneralSettingsPage>();
    ASSERT_NE(general, nullptr);
    EXPECT_TRUE(general->projectIconImageView()->isEnabled());
    EXPECT_EQ(general->projectIconImageView()->image().size(), QSize(16, 12));
    // Not for the defaults of new projects.
    list_->hide();
    list_->setSettingsMode(PSMode::newProjectDefaults);
    list_->show();
    inspector_->updateSettingsInspector();
    // The page object is the same one in both modes, so the pointer obtained before the change of
    // mode is still good.
    EXPECT_FALSE(general->projectIconImageView()->isEnabled());
    EXPECT_EQ(general->projectIconImageView()->image().size(), plain);
}

// The chooser opens from a click on the icon, offers the stock icons, and a
// choice becomes the project's icon at once, told to the other views; the
// icon the project has already is no change. New-project defaults have no
// icon to choose.
TEST_F(SettingsFrameTest, TheIconChooserStoresTheChosenIconAndTellsTheOtherViews) {
    project_->setIconImageName(std::string("leaf"));
    show(projectWide());
    // The clicks below are aimed at places on the screen's widgets, so the window has to be really
    // shown and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    auto* general = page<GeneralSettingsPage>();
    ASSERT_NE(general, nullptr);
    int told = 0;
    const Subscription telling = NotificationCenter::defaultCenter().observe(
        ProjectIconImage::didChangeNotification, general, [&told](const Notification&) { ++told; });
    const QImage before = general->projectIconImageView()->image();

    QTest::mouseClick(general->projectIconImageView(), Qt::LeftButton);
    ASSERT_TRUE(general->projectIconPopover()->isVisible());
    std::vector<std::string> offered;
    // The choices are read when the chooser opens, which is why they are collected after the click
    // and not before.
    for (const PSProjectIconItem& item : general->projectIconDataArray()) offered.push_back(item.imageUID);
    EXPECT_EQ(offered, ProjectIconImage::offeredNames());
    // Nothing is chosen by opening.
    EXPECT_EQ(project_->iconImageName(), "leaf");
    EXPECT_EQ(told, 0);

    QListView* grid = general->projectIconCollectionView();
    // Rows in the grid follow the order of the offered names, so the position in the list is the
    // row. The name has to be among those offered; otherwise the position found would be one past
    // the last row.
    const auto rowOf = [&](const std::string& name) {
        const auto at = std::find(offered.begin(), offered.end(), name);
        return grid->model()->index(static_cast<int>(at - offered.begin()), 0);
    };
    // The row has to be scrolled into view before its rectangle is asked for, because the
    // rectangle is given in coordinates of the viewport and the click must land inside it.
    grid->scrollTo(rowOf("rocket"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(rowOf("rocket")).center());
    EXPECT_EQ(project_->iconImageName(), "rocket");
    // The choice is also marked as the user's own, apart from the name that is stored.
    EXPECT_EQ(project_->iconImageWasSetByUser(), true);
    EXPECT_EQ(told, 1);
    EXPECT_NE(general->projectIconImageView()->image(), before);
    EXPECT_TRUE(general->projectIconPopover()->isVisible());

    // The icon the project has: no change, nothing told.
    grid->selectionModel()->clear();
    grid->selectionModel()->select(rowOf("rocket"), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(told, 1);

    // Closed, the choices are let go; the next opening reads them again.
    general->projectIconPopover()->hide();
    EXPECT_TRUE(general->projectIconDataArray().empty());
    QTest::mouseClick(general->projectIconImageView(), Qt::LeftButton);
    // A full list again shows that the choices were read anew, since closing had emptied it.
    EXPECT_EQ(general->projectIconDataArray().size(), offered.size());
    general->projectIconPopover()->hide();

    list_->hide();
    list_->setSettingsMode(PSMode::newProjectDefaults);
    list_->show();
    inspector_->updateSettingsInspector();
    QTest::mouseClick(general->projectIconImageView(), Qt::LeftButton);
    EXPECT_FALSE(general->projectIconPopover()->isVisible());
    EXPECT_EQ(project_->iconImageName(), "rocket");
}

TEST_F(SettingsFrameTest, NewProjectDefaultsAreEditedWithoutTouchingTheProject) {
    show(projectWide());
    list_->hide();
    list_->setSettingsMode(PSMode::newProjectDefaults);
    list_->setSelectedCategoryNewProjectDefaultsMode(PSCategories::buildProcess);
    list_->show();
    inspector_->updateSettingsInspector();
    auto* build = page<BuildSettingsPage>();
    ASSERT_NE(build, nullptr);
    // Written explicitly so that the test starts from a folder not in use, whatever the canonical
    // defaults say.
    defaults_.set("buildFolderActive", Value(false));
    inspector_->updateSettingsInspector();
    const bool projectBefore = settings().buildFolderActive().value_or(false);
    EXPECT_FALSE(build->buildFolderNameTextField()->isEnabled());
    build->useBuildFolderCheckbox()->click();
    // Unlike the switch for a project, the value is expected in the defaults at once, with no wait
    // for the model.
    EXPECT_EQ(defaults_.objectForKey("buildFolderActive").toBool(), std::optional<bool>(true));
    // The names are the defaults' to edit; Apply has no project to move.
    EXPECT_TRUE(build->buildFolderNameTextField()->isEnabled());
    EXPECT_FALSE(build->applyButton()->isEnabled());
    type(build->buildFolderNameTextField(), "www/");
    EXPECT_EQ(defaults_.stringForKey("buildFolderName"), std::optional<std::string>("www"));
    // Called directly because the disabled button cannot be clicked. The action itself has to
    // leave the project alone in this mode, and the short run of the event loop gives any
    // postponed work the time to show.
    build->applyBuildFolderChangesButtonAction();
    pelorin::testing::runLoopFor(50ms);
    EXPECT_EQ(settings().buildFolderActive().value_or(false), projectBefore);
    EXPECT_NE(settings().buildFolderName(), std::optional<std::string>("www"));
}

TEST_F(SettingsFrameTest, TheToolsPagesShowTheQueryAndKeepNpmInsideTheProject) {
    show(projectWide());
    list_->setSelectedCategory(PSCategories::autoprefixer);
    auto* tools = page<ToolsSettingsPage>();
    ASSERT_NE(tools, nullptr);
    // A setting with no value is shown as "[Unknown]", not as an empty text.
    settings().setBrowserslistString(std::nullopt);
    main().processPendingChanges();
    inspector_->updateSettingsInspector();
    EXPECT_EQ(tools->autoprefixerBrowserslistTextField()->text(), "[Unknown]");
    settings().setBrowserslistString(std::string("last 2 versions"));
    main().processPendingChanges();
    inspector_->updateSettingsInspector();
    EXPECT_EQ(tools->autoprefixerBrowserslistTextField()->text(), "last 2 versions");
    // The target-browsers button opens that category in the same mode.
    tools->editTargetBrowsersButtonAction();
    EXPECT_EQ(list_->selectedCategory(), PSCategories::targetBrowsers);
    EXPECT_EQ(selectedRow(), "Target Browsers");

    open(PSCategories::npm);
    tools = page<ToolsSettingsPage>();
    ASSERT_NE(tools, nullptr);
    type(tools->npmAbbreviatedpathTextField(), "../elsewhere");
    EXPECT_TRUE(tools->npmFolderRefusalLabel()->isVisible());
    // A refused folder is not stored: the setting is still empty, and an absent value counts as
    // empty here.
    EXPECT_EQ(settings().npmAbbreviatedPath().value_or(""), "");
    type(tools->npmAbbreviatedpathTextField(), "app");
    EXPECT_FALSE(tools->npmFolderRefusalLabel()->isVisible());
    EXPECT_EQ(settings().npmAbbreviatedPath(), std::optional<std::string>("app"));
    // With no project, project mode shows no npm section.
    selection_.set(0);
    // The change of selection alone is not relied on to clear the page; the inspector is updated
    // explicitly.
    inspector_->updateSettingsInspector();
    EXPECT_TRUE(inspector_->sectionsShown().empty());
}

// The query shown beside Autoprefixer's option follows the setting while the
// page is shown (changed on the Target Browsers page, or read again from the
// configuration file), in either mode.
TEST_F(SettingsFrameTest, TheAutoprefixerPageFollowsTheTargetBrowserQuery) {
    show(projectWide());
    list_->setSelectedCategory(PSCategories::autoprefixer);
    auto* tools = page<ToolsSettingsPage>();
    ASSERT_NE(tools, nullptr);
    // The same label is watched to the end of the test. The inspector is not updated between a
    // change to the setting and its check, so the new text can come just from the page following
    // the setting.
    QLabel* query = tools->autoprefixerBrowserslistTextField();
    settings().setBrowserslistString(std::string("last 1 chrome version"));
    main().processPendingChanges();
    EXPECT_EQ(query->text(), "last 1 chrome version");
    settings().setBrowserslistString(std::nullopt);
    main().processPendingChanges();
    EXPECT_EQ(query->text(), "[Unknown]");

    list_->hide();
    list_->setSettingsMode(PSMode::newProjectDefaults);
    list_->show();
    list_->setSelectedCategoryNewProjectDefaultsMode(PSCategories::autoprefixer);
    inspector_->updateSettingsInspector();
    // One page object serves both modes. This has to hold, because the label taken from it earlier
    // is used for the rest of the test.
    ASSERT_EQ(page<ToolsSettingsPage>(), tools);
    defaults_.set("browserslistString", Value("firefox 100"));
    // A change in the defaults reaches the page through the event loop, whereas the project's
    // settings above needed just their pending changes processed.
    ASSERT_TRUE(runLoopUntil([&] { return query->text() == "firefox 100"; }, 10s))
        << query->text().toStdString();
    // Once the page resigned, the query is no longer followed.
    list_->setSelectedCategoryNewProjectDefaultsMode(PSCategories::general);
    defaults_.set("browserslistString", Value("safari 15"));
    // Gives a late notice the chance to arrive before the old text is taken as proof that the page
    // no longer follows.
    QCoreApplication::processEvents();
    EXPECT_EQ(query->text(), "firefox 100");
}

TEST(SettingsDefaultsSyncTest, NodeEnvAndTheBuildEnvironmentInTheDefaults) {
    using P = ProjectSettingsEnvironmentSyncPriority;
    // In these cases 0 is production and 1 is development. The priority says which side wins:
    // either the environment is written into the NODE_ENV entry, or the entry sets the
    // environment.
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        Value environment;
        P priority;
        // No value means that the entries are not to be written. When the build environment wins,
        // a list comes back even if nothing in it changed: the unknown environment 7 returns
        // "NODE_ENV:::x" as it was, and an empty list stays empty without a NODE_ENV being added.
        std::optional<std::vector<std::string>> written;
        // Filled just when NODE_ENV wins and its value is recognised. "Production" gives 0 and
        // "staging" gives nothing; with production followed by DEVELOPMENT, the later entry
        // decides and the result is 1.
        std::optional<std::int64_t> environmentSet;
    } cases[] = {
        {"development rewrites", {"NODE_ENV:::production", "A:::b"}, Value(1), P::buildEnvironmentValue,
         std::vector<std::string>{"NODE_ENV:::development", "A:::b"}, std::nullopt},
        {"the name test is exact", {"node_env:::production"}, Value(1), P::buildEnvironmentValue,
         std::vector<std::string>{"node_env:::production"}, std::nullopt},
        {"written back without NODE_ENV", {"A:::b"}, Value(0), P::buildEnvironmentValue,
         std::vector<std::string>{"A:::b"}, std::nullopt},
        {"an unknown environment keeps the entry", {"NODE_ENV:::x"}, Value(7), P::buildEnvironmentValue,
         std::vector<std::string>{"NODE_ENV:::x"}, std::nullopt},
        {"Production in any case", {"NODE_ENV:::Production"}, Value(1), P::nodeEnvValue, std::nullopt, 0},
        {"staging changes nothing", {"NODE_ENV:::staging"}, Value(1), P::nodeEnvValue, std::nullopt, std::nullopt},
        {"the last match decides", {"NODE_ENV:::production", "NODE_ENV:::DEVELOPMENT"}, Value(0), P::nodeEnvValue,
         std::nullopt, 1},
        {"no NODE_ENV is made", {}, Value(1), P::buildEnvironmentValue, std::vector<std::string>{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto sync = GeneralSettingsPage::syncDefaults(c.entries, c.environment, c.priority);
        EXPECT_EQ(sync.entries, c.written);
        EXPECT_EQ(sync.buildEnvironment, c.environmentSet);
    }
}

// Copying a changed language default onto existing files: when it happens.
TEST_F(SettingsFrameTest, ALanguageDefaultIsCopiedOntoExistingFilesOnlyWhenAllowed) {
    // The one existing file the default may be copied onto. It belongs to the project, is valid
    // and has the type the test page declares. Its style starts at 0, so the first case, which
    // sets 1, shows a visible change.
    auto* scss = main().insert<LPFileSCSS>();
    scss->setInputFilename(std::string("a.scss"));
    scss->setInputFullPath((root_ / "site/a.scss").string());
    scss->setInputAbbreviatedPath(std::string("a.scss"));
    scss->setParentItem(project_->rootFolder());
    scss->setParentProject(project_);
    scss->setValid(true);
    scss->setFileType(LPFileTypeSCSS);
    scss->setValueForKey("outputStyle", Value(0));
    main().processPendingChanges();
    SettingsPaneRegistry registry;
    // The pane has to be added before show(), which moves the registry into the inspector.
    PSLanguagePanes& languages = registerLanguagesCategory(registry);
    languages.add(PSCategories::sass, [](LanguagesSettingsPage& root, SettingsAppController& app) {
        return std::make_unique<TestSassPane>(root, app);
    });
    show(std::move(registry));
    // Sass lies below the Languages group. While the group is collapsed the choice would be stored
    // but no language page would open.
    list_->outlineView()->expandAll();
    open(PSCategories::sass);
    auto* root = dynamic_cast<LanguagesSettingsPage*>(inspector_->activeSettingsPage());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->outputSectionView()->title(), std::optional<QString>("Sass Output"));
    // The output fields show the language's values, and an empty value as
    // an empty field, never another language's example in its place.
    LPLanguageDefaults* sassDefaults = settings().languageDefaultsSASS();
    sassDefaults->setValueForKey("autoOutputPathRelativePath", Value(std::string("../styles")));
    sassDefaults->setValueForKey("autoOutputPathReplace1", Value(std::string("")));
    sassDefaults->setValueForKey("autoOutputPathReplace2", Value(std::string("")));
    main().processPendingChanges();
    StandardOutputSectionView* output = root->outputSectionView();
    const std::pair<QLineEdit*, const char*> outputFields[] = {
        {output->relativeToPathTextField(), "autoOutputPathRelativePath"},
        {output->replacePathComponentTextField1(), "autoOutputPathReplace1"},
        {output->replacePathComponentTextField2(), "autoOutputPathReplace2"},
        {output->outputPathFilenamePatternTextField(), "autoOutputPathFilenamePattern"},
    };
    for (const auto& [shown, key] : outputFields) {
        // A structured binding cannot be captured by a lambda in C++17, so the pointer is copied
        // into an ordinary variable for the wait below.
        QLineEdit* const field = shown;
        const std::string stored = sassDefaults->valueForKey(key).toString().value_or("");
        ASSERT_TRUE(runLoopUntil([&] { return field->text().toStdString() == stored; })) << key;
        // The placeholder matters just where the field is empty, as it would then be seen in place
        // of the value.
        if (stored.empty()) {
            EXPECT_EQ(field->placeholderText(), QString()) << key;
        }
    }

    pelorin::testing::RecordingAlertPresenter alerts;
    struct Case {
        const char* what;
        PSMode mode;
        bool suppressed;
        int answer;  // 0: no question expected
        bool busy;
        bool copied;
        bool asked;
    } cases[] = {
        {"asked and confirmed", PSMode::projectSettings, false, kAlertFirstButtonReturn, false, true, true},
        {"asked and skipped", PSMode::projectSettings, false, kAlertSecondButtonReturn, false, false, true},
        {"not asked once suppressed", PSMode::projectSettings, true, 0, false, true, false},
        {"not while busy", PSMode::projectSettings, true, 0, true, false, false},
        {"never for new projects", PSMode::newProjectDefaults, false, 0, false, false, false},
    };
    // The value must differ from the file's present one, or an omitted copy would look like a
    // copy. The file goes 1, stays 1 while the default is 2, becomes 3, and stays 3 while the
    // default is 0 and then 1.
    std::int64_t style = 0;  // each case a new value (1 to 5, as 1, 2, 3, 0, 1)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defaults_.set("suppressPSLanguageSettingAutoApplyAlert", Value(c.suppressed));
        // An answer is prepared just for the cases that expect a question, so none is left over to
        // answer a later case.
        if (c.answer) alerts.answerNext(c.answer);
        root->setActiveSettingsMode(c.mode);
        ++style;
        settings().languageDefaultsSASS()->setValueForKey("outputStyle", Value(style % 4));
        // The presenter keeps the questions of earlier cases, so a new one is recognised by the
        // count having grown.
        const std::size_t questions = alerts.requests().size();
        // The queue is busy just around the action and is released before the checks, so the state
        // does not reach the next case.
        controller_->queue().setBusy(c.busy);
        root->languageSettingAction("outputStyle");
        controller_->queue().setBusy(false);
        EXPECT_EQ(alerts.requests().size() > questions, c.asked);
        // Compares whether the file has the new value with whether it should, so a copy that was
        // not allowed fails the test just as a missing one does.
        EXPECT_EQ(scss->valueForKey("outputStyle").toInteger() == std::optional<std::int64_t>(style % 4), c.copied);
    }
}

}  // namespace
}  // namespace pelorin
