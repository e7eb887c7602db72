/*
 * Exercises the framework settings pages and the gate that decides whether a project folder may be
 * emptied. The gate runs on real temporary folders. The fixture's page gets lambdas that record
 * each install request and return a preset folder, so its assertions read what the page asked for,
 * not what an install did. Those tests usually go through show(), which sets category and mode
 * before asking for the sections. The last test uses a real application controller instead and
 * runs the event loop until Bourbon's files are on disk.
 */
#include "ui/settings/frameworks/FrameworksSettingsPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <fstream>

#include "agent/wire/AgentWorkRequests.h"
#include "app/AppController.h"
#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelLookups.h"
#include "pipeline/BundledTools.h"
#include "pipeline/Compiler.h"
#include "platform/Observable.h"
#include "platform/UserDefaults.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "ui/kit/CopyToClipboardButton.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsPaneFixture.h"
#include "ui/settings/frameworks/FoundationInstallGate.h"
#include "ui/settings/frameworks/LinkedFrameworksTableView.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Library = FrameworksSettingsPage::Library;

// Covers the three verdicts: install without a question, ask first, or refuse. The "only-config"
// entries differ in case and in a leading dot and still count as nothing to lose, while a lone
// ".env" leads to a question, so hidden files are not ignored in general.
TEST(FoundationInstallGateTest, OnlyAFolderThatCanBeListedIsEverEmptied) {
    testing::TempFolder folder{"gate"};
    using V = FoundationInstallGate::Verdict;
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        V verdict;
    } cases[] = {
        {"empty", {}, V::install},
        {"only-config", {".DS_Store", "CONFIG.pelorin3", ".config.PELORIN3"}, V::install},
        {"hidden-file", {".env"}, V::ask},
        {"a-page", {"config.pelorin3", "index.html"}, V::ask},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own subfolder, named after it, so the entries of one case cannot
        // change the verdict of the next.
        const fs::path dir = folder.path() / c.name;
        fs::create_directories(dir);
        for (const std::string& e : c.entries) std::ofstream(dir / e) << "x";
        const FoundationInstallGate::Outcome out = FoundationInstallGate::inspect(dir);
        EXPECT_EQ(out.verdict, c.verdict);
        // A reason comes only with a refusal; install and ask leave it empty.
        EXPECT_TRUE(out.reason.empty());
    }
    // Gone, or a file in place of the folder: nothing can be listed.
    std::ofstream(folder.path() / "plain-file") << "x";
    for (const fs::path& p : {folder.path() / "missing", folder.path() / "plain-file"}) {
        const FoundationInstallGate::Outcome out = FoundationInstallGate::inspect(p);
        EXPECT_EQ(out.verdict, V::refuse) << p;
        EXPECT_NE(out.reason.find("could not list"), std::string::npos) << out.reason;
    }
    // A path under the home folder is shortened in the question: "/home/ann/site" with home
    // "/home/ann" reads "~/site".
    EXPECT_EQ(FoundationInstallGate::questionText("/home/ann/site", "/home/ann"),
              "Foundation must be installed in a completely empty folder. If you click \u201cProceed\u201d, "
              "Pelorin "
              "will permanently delete all existing files and folders in \u201c~/site\u201d. Are you sure?");
    // "/home/annex/site" starts with the same characters as "/home/ann" but does not lie in it.
    // Comparing characters alone would give "~ex/site", so the match has to end at a folder
    // boundary.
    EXPECT_NE(FoundationInstallGate::questionText("/home/annex/site", "/home/ann").find("/home/annex/site"),
              std::string::npos);
}

// Builds the page with recording installs. The lambdas capture the fixture and read or fill its
// members when they are called, so a test can change chosen_ after the page exists.
class FrameworksPaneTest : public testing::SettingsPaneTest<FrameworksSettingsPage> {
protected:
    // The base class is set up first because the page is built from app_. Both install lambdas
    // return true, so the page sees each install as started.
    void SetUp() override {
        SettingsPaneTest::SetUp();
        FrameworksSettingsPage::Installs installs;
        installs.foundation = [this](FoundationInstallType kind, LPProject* p, bool deleting) {
            foundation_.push_back({kind, p, deleting});
            return true;
        };
        installs.library = [this](Library l, const std::string& folder, LPProject*) {
            libraries_.push_back({l, folder});
            return true;
        };
        installs.chooseFolder = [this](const QString&, const QString&) { return chosen_; };
        pane_ = std::make_unique<FrameworksSettingsPage>(*app_, installs);
    }
    // Category and mode are set before the sections are requested. Tests call it again after
    // changing links or the selection, to see the page with the new state.
    std::vector<PSSectionView*> show(PSCategory category) {
        pane_->setActiveCategory(category);
        pane_->setActiveSettingsMode(PSMode::projectSettings);
        return pane_->sectionViews();
    }
    // Without a root path this is an empty path, and a name appended to it would be relative to
    // the working directory; tests that write files here need a project with a root.
    fs::path rootFolder() const { return ModelLookups::rootPath(project_).value_or(""); }

    struct FoundationCall {
        FoundationInstallType kind;
        LPProject* project;
        bool deleting;
    };
    std::vector<FoundationCall> foundation_;
    std::vector<std::pair<Library, std::string>> libraries_;
    // Empty means the folder panel was cancelled, which is the state at the start of each test.
    std::optional<std::string> chosen_;
};

TEST_F(FrameworksPaneTest, FoundationEmptiesTheFolderOnlyAfterProceedAndNeverAnUnlistableOne) {
    show(PSCategories::zurbFoundation);
    // A file other than the configuration file makes the gate ask instead of installing at once.
    std::ofstream(rootFolder() / "index.html") << "<p>mine</p>";
    {
        testing::RecordingAlertPresenter alerts;
        alerts.answerNext(kAlertFirstButtonReturn);  // Cancel
        pane_->zurbInstallFilesButtonAction();
        // Asserted, not merely expected, because the next line reads the first request and needs
        // it to exist.
        ASSERT_EQ(alerts.messageTexts(), std::vector<std::string>{"Delete All Items In This Project?"});
        EXPECT_EQ(alerts.requests()[0].buttons, (std::vector<std::string>{"Cancel", "Proceed"}));
        // After Cancel the install is not even requested, so the project's file is still there.
        EXPECT_TRUE(foundation_.empty());
        EXPECT_TRUE(fs::exists(rootFolder() / "index.html"));

        alerts.answerNext(kAlertSecondButtonReturn);  // Proceed
        pane_->zurbInstallFilesButtonAction();
        // The single entry comes from the second click; the cancelled one added none.
        ASSERT_EQ(foundation_.size(), 1u);
        EXPECT_EQ(foundation_[0].kind, FoundationInstallType::current);
        EXPECT_EQ(foundation_[0].project, project_);
        EXPECT_TRUE(foundation_[0].deleting);
    }
    {
        // Nothing but the configuration file: no question.
        fs::remove(rootFolder() / "index.html");
        // The recording install deletes nothing, so index.html had to be removed by hand. With
        // only the configuration file added, the gate answers install, and the count of requests
        // goes from 1 to 2 without an alert.
        std::ofstream(rootFolder() / "config.pelorin3") << "{}";
        testing::RecordingAlertPresenter alerts;
        pane_->zurbInstallFilesButtonAction();
        EXPECT_TRUE(alerts.messageTexts().empty());
        EXPECT_EQ(foundation_.size(), 2u);
    }
    {
        // A folder that cannot be listed is refused with the reason.
        const fs::path root = rootFolder();
        // A plain file at the folder's path makes listing fail whatever permissions the user
        // running the test has.
        fs::remove_all(root);
        std::ofstream(root) << "a file where the folder was";
        testing::RecordingAlertPresenter alerts;
        pane_->zurbInstallFilesButtonAction();
        ASSERT_EQ(alerts.messageTexts(), std::vector<std::string>{"Foundation Was Not Installed"});
        EXPECT_NE(alerts.requests()[0].informativeText.find("could not list"), std::string::npos);
        // Still 2: the refusal alert offers no way on to the install, and the file at the root
        // path is left alone.
        EXPECT_EQ(foundation_.size(), 2u);
        EXPECT_TRUE(fs::is_regular_file(root));
    }
}

TEST_F(FrameworksPaneTest, LibrariesInstallIntoTheChosenFolderAndSusyPassesItsVersion) {
    show(PSCategories::susy);
    pane_->installFiles(Library::susy2);  // the panel was cancelled
    EXPECT_TRUE(libraries_.empty());
    // Only the path is passed on; the folder is not created here.
    chosen_ = (rootFolder() / "vendor").string();
    for (Library l : {Library::bourbon, Library::bitters, Library::susy2, Library::susy3})
        pane_->installFiles(l);
    // Exactly four entries in call order: the cancelled attempt left nothing behind, and the two
    // Susy versions arrive as different values.
    EXPECT_EQ(libraries_, (std::vector<std::pair<Library, std::string>>{{Library::bourbon, *chosen_},
                                                                        {Library::bitters, *chosen_},
                                                                        {Library::susy2, *chosen_},
                                                                        {Library::susy3, *chosen_}}));
}

TEST_F(FrameworksPaneTest, TheSusyVersionIsTheProjectsAndInstallHelpExplainsItself) {
    project_->settings()->setSusyVersion(std::int64_t{3});
    show(PSCategories::susy);
    QComboBox* popUp = pane_->susyVersionPopUp();
    // The version is the item's data, not its index, so the test does not depend on the order of
    // the items.
    EXPECT_EQ(popUp->currentData().toInt(), 3);
    popUp->setCurrentIndex(popUp->findData(2));
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent by hand to imitate one.
    emit popUp->activated(popUp->currentIndex());
    EXPECT_EQ(project_->settings()->susyVersion(), 2);
    pane_->didResignActiveStatus();  // no longer bound
    popUp->setCurrentIndex(popUp->findData(3));
    emit popUp->activated(popUp->currentIndex());
    // The pop-up now shows 3, but the project keeps the 2 stored before the page resigned.
    EXPECT_EQ(project_->settings()->susyVersion(), 2);

    testing::RecordingAlertPresenter alerts;
    pane_->installHelp("susy");
    pane_->installHelp("bitters");  // no help for it
    // Two calls but one message: the request for "bitters" shows no alert.
    ASSERT_EQ(alerts.messageTexts(), std::vector<std::string>{"Why Install Files?"});
    EXPECT_NE(alerts.requests()[0].informativeText.find("lock your Project to the current version of Susy"),
              std::string::npos);
}

// Each library's copy button puts its statement on the clipboard and shows
// the copied icon for a moment.
TEST_F(FrameworksPaneTest, CopyButtonsPutTheImportStatementOnTheClipboard) {
    struct Case {
        PSCategory category;
        const char* button;
        const char* statement;
    } cases[] = {
        {PSCategories::bourbonAndBitters, "bourbonCopyToClipboardButton", "@import 'bourbon';"},
        {PSCategories::bourbonAndBitters, "bittersCopyToClipboardButton", "@import 'bourbon', 'bitters/base';"},
        {PSCategories::nib, "nibCopyToClipboardButton", "@import 'nib'"},
        {PSCategories::susy, "susyCopyToClipboardButton", "@import 'susy';"},
        {PSCategories::jeet, "jeetCopyToClipboardButton", "@import 'jeet';"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        CopyToClipboardButton* button = nullptr;
        // A category can have several sections; Bourbon and Bitters share one, so each section is
        // searched until the named button turns up.
        for (PSSectionView* section : show(c.category))
            if (!button) button = section->findChild<CopyToClipboardButton*>(c.button);
        ASSERT_NE(button, nullptr);
        // Cleared for each case, so a statement left by the previous button cannot pass for this
        // one.
        QApplication::clipboard()->clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(QApplication::clipboard()->text(), c.statement);
        EXPECT_TRUE(button->isChecked());
        // The button unchecks itself without a second click. Events are processed at each check so
        // that Qt timers on this thread can fire.
        EXPECT_TRUE(testing::eventually([&] {
            QCoreApplication::processEvents();
            return !button->isChecked();
        }));
    }
}

TEST_F(FrameworksPaneTest, LinkedFrameworksAreSortedWithoutCaseAndSwitchedOnAndOff) {
    // The section is there even without links; the placeholder takes the place of the list.
    EXPECT_EQ(show(PSCategories::ownFrameworks).size(), 1u);
    EXPECT_FALSE(pane_->emptyPlaceholder()->isHidden());
    EXPECT_EQ(pane_->emptyPlaceholder()->text(), "You have not added any Framework folders.");

    std::vector<LPProjectFrameworkLink*> links;
    // Created out of order and in mixed case: sorting by character code would put "Beta" before
    // "alpha". links keeps creation order, so links[2] is "alpha", which becomes boxes[0].
    for (const char* name : {"gamma", "Beta", "alpha"}) {
        LPProject* framework = addProject(name, true);
        auto* link = main().insert<LPProjectFrameworkLink>();
        // static_cast makes no check at run time, so this relies on addProject(name, true) having
        // created a framework.
        link->setFramework(static_cast<LPFramework*>(framework));
        link->setProject(project_);
        links.push_back(link);
    }
    // Only "Beta" gets a stored state; the other two stay without one and must appear switched on.
    links[1]->setEnabled(false);
    main().processPendingChanges();
    show(PSCategories::ownFrameworks);
    EXPECT_TRUE(pane_->emptyPlaceholder()->isHidden());
    const auto& boxes = pane_->frameworksTable()->checkboxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0]->text(), "alpha");
    EXPECT_EQ(boxes[1]->text(), "Beta");
    EXPECT_EQ(boxes[2]->text(), "gamma");
    EXPECT_TRUE(boxes[0]->isChecked());  // never stored: on
    EXPECT_FALSE(boxes[1]->isChecked());
    boxes[0]->click();
    // The first click on a box that was on by default stores an explicit false.
    EXPECT_EQ(links[2]->enabled(), false);
    boxes[1]->click();
    EXPECT_EQ(links[1]->enabled(), true);

    // Shown for a framework without links.
    selection_.set(links[0]->framework()->objectID());
    // The selected project is now the framework "gamma", which has no links of its own, so the
    // text differs from the one for a project without any frameworks.
    show(PSCategories::ownFrameworks);
    EXPECT_EQ(pane_->emptyPlaceholder()->text(), "None, other than the currently-selected Framework.");
}

TEST_F(FrameworksPaneTest, EachCategoryHasItsSectionsAndOthersNone) {
    struct Case {
        PSCategory category;
        std::vector<std::string> sections;
    } cases[] = {
        {PSCategories::bourbonAndBitters, {"bourbonSectionView", "bittersSectionView"}},
        {PSCategories::zurbFoundation, {"zurbSectionView"}},
        {PSCategories::susy, {"susySectionView"}},
        {PSCategories::nib, {"nibSectionView"}},
        {PSCategories::jeet, {"jeetSectionView"}},
        {PSCategories::hooks, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (PSSectionView* s : show(c.category)) names.push_back(s->objectName().toStdString());
        // Compares order as well as names: Bourbon comes before Bitters. The hooks category
        // belongs to another page and yields an empty list.
        EXPECT_EQ(names, c.sections) << categoryNumber(c.category);
    }
    // With no project selected, even a category that had a section in the loop shows none.
    selection_.set(0);
    EXPECT_TRUE(show(PSCategories::nib).empty());
}

// Through the page, with the application's own compiler: Bourbon's files
// land in the folder chosen in the project.
TEST(FrameworksPaneInstallTest, BourbonsFilesAreInstalledIntoTheChosenFolder) {
    testing::TempFolder folder{"frameworks-install"};
    // The old value is copied before it is overwritten. The variable is changed before the
    // controller is made, so data located through it goes into the temporary folder.
    const std::string previousData = qEnvironmentVariable("XDG_DATA_HOME").toStdString();
    ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
    fs::create_directories(folder.path() / "data");
    const fs::path site = folder.path() / "site";
    fs::create_directories(site / "vendor");
    std::ofstream(site / "index.html") << "<p>site</p>\n";
    UserDefaults defaults;
    {
        std::shared_ptr<AppController> controller = AppController::make({}, defaults);
        ModelController& model = controller->modelController();
        model.queue().addNewProjects({site.string()});
        // Projects are added through a queue, so the test waits for both the project and an idle
        // queue; front() below needs a non-empty list.
        ASSERT_TRUE(testing::runLoopUntil(
            [&] { return model.allProjects().size() == 1 && model.queue().isIdle(); }, 120s));
        // Declared before app and pane, so it is destroyed after both.
        Observable<ObjectID> selection{model.allProjects().front()->objectID()};
        SettingsAppController app(model, defaults, selection);
        FrameworksSettingsPage::Installs installs;
        installs.library = [&](Library l, const std::string& into, LPProject* p) {
            // Any other library reports that it could not start, so only Bourbon can reach the
            // compiler here.
            return l == Library::bourbon && controller->appCompiler().bourbonInstallFiles(into, p);
        };
        installs.chooseFolder = [&](const QString&, const QString&) {
            return std::optional<std::string>((site / "vendor").string());
        };
        FrameworksSettingsPage pane(app, installs);
        pane.setActiveCategory(PSCategories::bourbonAndBitters);
        ASSERT_EQ(pane.sectionViews().size(), 2u);
        pane.installFiles(Library::bourbon);
        // The library's folders, as the engines folder holds them.
        const fs::path source = BundledTools::enginesFolder() / "bourbon" / "bourbon";
        // installed() searches for a folder called "library". Checking the source first makes a
        // missing one fail here at once, not after a wait of 120 seconds.
        ASSERT_TRUE(fs::is_directory(source / "library"));
        // Polled while files are still being copied. With an error code, a folder that cannot be
        // read ends the walk instead of throwing, and the answer is false until the next poll.
        auto installed = [&] {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(site / "vendor", ec);
                 it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->path().filename() == "library" && fs::is_directory(it->path())) return true;
            return false;
        };
        // The folder can appear before its contents are complete, so the wait also requires the
        // compiler to be idle before the block ends and the controller is released.
        ASSERT_TRUE(
            testing::runLoopUntil([&] { return installed() && !controller->isCompilingAnything(); }, 120s));
    }
    ::setenv("XDG_DATA_HOME", previousData.c_str(), 1);
}

}  // namespace
}  // namespace pelorin
