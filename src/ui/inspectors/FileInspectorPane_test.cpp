/*
 * Runs the file inspector's host against a real model, with the surrounding application replaced
 * by callbacks into the fixture. A test sets selection_, asks the host to update, and then reads
 * the active pane through its named outlets, or operates its controls and checks the model. The
 * callbacks record what was revealed, processed or asked, and return the answers the test has
 * stored. The pane follows the kinds in the selection, so the fixture holds a source, a made file,
 * plain files, and folders both indexed and skipped.
 */
#include "ui/inspectors/FileInspectorPane.h"
#include "ui/inspectors/OtherFileInspectorPane.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "indexing/ProjectBatchRunner.h"
#include "model/Entities.h"
#include "model/ModelController.h"
#include "model/ProjectItemsTestFixture.h"
#include "platform/UserDefaults.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "shared/LPConstants.h"
#include "ui/inspectors/FileInspectorChildPane.h"
#include "ui/inspectors/FolderFileInspectorPane.h"
#include "ui/inspectors/GeneralFileInspectorPanes.h"
#include "ui/inspectors/InspectorBottomBarView.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/inspectors/RootInspectorPane.h"

namespace pelorin {
namespace {

// The file inspector over a real model: a project "site" with
// css/{main.scss, site.css (made by main.scss)}, misc/{index.html,
// notes.txt}, and the skipped folder node_stuff. The test sets the
// selection.
class FileInspectorTest : public pelorin::testing::ProjectItemsTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        itemPaths_ = ItemPaths::slashAndName;
        start();
        runner_ = ProjectBatchRunner::install(*controller_);
        project_ = addProject("site");
        LPFolder* root = project_->rootFolder();
        css_ = folder(root, "css", true);
        scss_ = file<LPFileSCSS>(css_, "main.scss", LPFileTypeSCSS);
        cssOut_ = file<LPFileCSS>(css_, "site.css", LPFileTypeCSS);
        // main.scss writes site.css: the creator links say so.
        scss_->setOutputFullPath(cssOut_->inputFullPath());
        scss_->setOutputAbbreviatedPath(std::string("/css/site.css"));
        // The link back from the made file to its creator is what makes site.css count as an
        // output file. The path set on main.scss alone would leave the made file without a
        // creator.
        cssOut_->setCreatedByFile(scss_);
        misc_ = folder(root, "misc", true);
        html_ = file<LPFileOTHER>(misc_, "index.html", LPFileTypeOther);
        txt_ = file<LPFileOTHER>(misc_, "notes.txt", LPFileTypeOther);
        skipped_ = folder(root, "node_stuff", false);
        main().processPendingChanges();

        FileInspectorPane::Services services;
        services.modelController = controller_.get();
        services.defaults = &defaults_;
        // The callbacks capture the fixture and read its members when called, not now. A test can
        // therefore change selection_, chosen_ or confirm_ at any time and the next call sees the
        // new value.
        services.filesListIsActive = [] { return true; };
        services.selectedProjectOrFramework = [this] { return project_; };
        services.selectedItems = [this] { return selection_; };
        services.revealInFilesList = [this](LPFilesystemItem& item) { revealed_ = &item; };
        services.processFiles = [this](const std::vector<LPFilesystemItem*>& items) { processed_ = items; };
        services.chooseOutputPath = [this](const std::string&, const std::string&, bool) { return chosen_; };
        services.confirmOutputOutsideProject = [this](const std::string& folder) {
            asked_.push_back(folder);
            return confirm_;
        };
        host_ = std::make_unique<FileInspectorPane>(std::move(services));
        host_->setRootInspectorPane(&frame_);
        // The makers go in before the frame presents the host, so any pane asked for from then on
        // can be found. Language panes are not among them, which some tests below rely on.
        registerGeneralFileInspectorPanes(host_->paneFactory());
        frame_.presentContentFromController(host_.get());
    }
    void TearDown() override {
        // The order matters: the frame was given a plain pointer to the host, so it lets go first.
        // The host in turn holds a plain pointer to the controller, so it is destroyed before the
        // base class takes the model down.
        frame_.presentContentFromController(nullptr);
        host_.reset();
        ControllerTest::TearDown();
    }

    // Shows the pane for a selection; the names of the sections shown.
    std::vector<QString> show(std::vector<LPFilesystemItem*> selection) {
        // The host reads the selection through its callback during the update, so the member must
        // be set first.
        selection_ = std::move(selection);
        host_->updateFileInspector();
        std::vector<QString> names;
        FileInspectorChildPane* pane = host_->activeChildController();
        // A pane that is not divided into sections yields an empty list rather than a failure.
        if (auto* content = dynamic_cast<SectionedInspectorDataSource*>(pane))
            for (InspectorPaneSectionView* section : content->mainContentViews())
                names.push_back(section->objectName());
        return names;
    }
    QString text(const char* name) {
        QWidget* outlet = host_->activeChildController()->outlet(name);
        if (auto* label = qobject_cast<QLabel*>(outlet)) return label->text();
        // A missing outlet or one that is not a label gives this marker, so a comparison fails
        // with the outlet's name in the message instead of crashing.
        return "(no label " + QString(name) + ")";
    }
    template <class T>
    T* control(const char* name) {
        // Null when the outlet is missing or has another type. Most callers use the result at
        // once, so the test must first show a pane that has this control.
        return qobject_cast<T*>(host_->activeChildController()->outlet(name));
    }

    UserDefaults defaults_;
    // Held here so that the runner lives through the whole test.
    std::shared_ptr<ProjectBatchRunner> runner_;
    LPFolder* css_ = nullptr;
    LPFolder* misc_ = nullptr;
    LPFolder* skipped_ = nullptr;
    LPFileSCSS* scss_ = nullptr;
    LPFileCSS* cssOut_ = nullptr;
    LPFileOTHER* html_ = nullptr;
    LPFileOTHER* txt_ = nullptr;
    std::vector<LPFilesystemItem*> selection_;
    LPFilesystemItem* revealed_ = nullptr;
    std::vector<LPFilesystemItem*> processed_;
    // What the path chooser returns when the host asks: a folder and a file name or name pattern.
    FileInspectorPane::Services::ChosenOutputPath chosen_;
    bool confirm_ = false;
    // The folders the host asked about, in order. An empty list shows that no confirmation was
    // requested.
    std::vector<std::string> asked_;
    RootInspectorPane frame_;
    std::unique_ptr<FileInspectorPane> host_;
};

TEST_F(FileInspectorTest, EveryPaneTheFactoryMakesHasAllItsOutlets) {
    // The names come from the factory itself, so a pane added to the registration function is
    // covered without a change here.
    for (const std::string& name : host_->paneFactory().registeredNames()) {
        SCOPED_TRACE(name);
        FileInspectorChildPane* pane = host_->pane(name);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->interfaceName(), name);
        EXPECT_FALSE(pane->outletNames().empty());
        EXPECT_EQ(pane->missingOutlets(), std::vector<QString>{});
        // Made once and kept.
        EXPECT_EQ(host_->pane(name), pane);
    }
}

TEST_F(FileInspectorTest, APaneWithoutAMakerFallsBackToTheProjectSummary) {
    // main.scss is an SCSS file, for which the choice is "iSass". No maker has that name in this
    // fixture, so the host shows the summary sections instead.
    EXPECT_EQ(show({scss_}), (std::vector<QString>{"infoSectionView", "contentsSectionView"}));
    EXPECT_EQ(host_->activeChildController()->interfaceName(), "iProjectInfo");
}

TEST_F(FileInspectorTest, ChangesAreFollowedOnlyWhileTheFrameShowsTheHost) {
    show({css_});
    // The selection is set directly, because show() would update the host itself and hide whether
    // the notification was followed.
    selection_ = {html_};
    frame_.presentContentFromController(nullptr);
    host_->handleModelNotification();
    EXPECT_EQ(host_->activeChildController()->interfaceName(), "iFolder");
    // The host keeps its pane while hidden, and follows once shown again.
    EXPECT_NE(host_->activeContentController(), nullptr);
    frame_.presentContentFromController(host_.get());
    host_->handleModelNotification();
    EXPECT_EQ(host_->activeChildController()->interfaceName(), "iOther");
}

// A pane with pages, as a library of language panes registers one.
class PagedPane : public FileInspectorChildPane, public MultiPaneInspectorDataSource {
public:
    explicit PagedPane(FileInspectorPane& host)
        : FileInspectorChildPane("iSass", host), section_(own(new InspectorPaneSectionView)) {
        section_->setObjectName("pagedSection");
    }
    std::vector<QString> orderedPaneTitles() const override { return {"Options", "Linked Files"}; }
    int indexOfActivePane() const override { return page_; }
    void setIndexOfActivePane(int index) override { page_ = index; }
    std::vector<InspectorPaneSectionView*> mainContentViews() override { return {section_}; }
    std::vector<QString> outletNames() const override { return {"pagedSection"}; }

private:
    InspectorPaneSectionView* section_;
    int page_ = 0;
};

TEST_F(FileInspectorTest, ARegisteredPaneIsUsedAndKeepsTheScrollOfItsOwnPage) {
    // Registration after SetUp is still in time, since a pane is made only on first use and no
    // earlier step has asked for "iSass".
    host_->paneFactory().registerPane(
        "iSass", [](FileInspectorPane& host) { return std::make_unique<PagedPane>(host); });
    show({scss_});
    EXPECT_EQ(host_->activeChildController()->interfaceName(), "iSass");
    // The scroll position is dropped when the pane has just changed. The second show() finds the
    // same pane on the same page and keeps it, and moving to the page-less pane of index.html
    // drops it again.
    EXPECT_FALSE(host_->preserveScrollPosition());
    show({scss_});
    EXPECT_TRUE(host_->preserveScrollPosition());
    show({html_});
    EXPECT_FALSE(host_->preserveScrollPosition());
    // Another pane without pages again leaves the setting as it was.
    host_->setPreserveScrollPosition(true);
    show({html_});
    EXPECT_TRUE(host_->preserveScrollPosition());
}

TEST_F(FileInspectorTest, PreferredWidthFromTheDefault) {
    // A missing value or one below 250 gives 250, and one above 20000 gives 20000. Values between
    // pass through, so 251 stays 251 and 30000 becomes 20000.
    const std::vector<std::pair<std::optional<std::int64_t>, int>> cases = {
        {std::nullopt, 250}, {0, 250}, {100, 250}, {250, 250}, {251, 251}, {30000, 20000}};
    for (const auto& [stored, width] : cases)
        EXPECT_EQ(FileInspectorPane::preferredWidthFromDefault(stored), width) << stored.value_or(-1);
    defaults_.set(FileInspectorPane::widthDefaultsKey, Value(std::int64_t{400}));
    // Only the first two services are given, which is enough to read the width. The stored 400
    // becomes the preferred width, between the limits 250 and 20000.
    FileInspectorPane host{FileInspectorPane::Services{&*controller_, &defaults_}};
    EXPECT_EQ(host.widthsForPane(), PaneWidth(250, 20000, 400));
}

TEST_F(FileInspectorTest, MixedSelectionsCountTheirItems) {
    // The made file is counted like the others, giving three. The word depends on the mix: files
    // alone are "Files", files with folders are "Items", and folders alone, or nothing at all, are
    // "Folders".
    show({html_, scss_, cssOut_});
    EXPECT_EQ(host_->activeChildController()->interfaceName(), "iUnlike");
    EXPECT_EQ(text("titleLabel"), "3 Files");
    show({html_, css_});
    EXPECT_EQ(text("titleLabel"), "2 Items");
    // The pane itself, for selections the host gives other panes.
    auto& unlike = dynamic_cast<SectionedInspectorDataSource&>(*host_->pane("iUnlike"));
    for (const auto& [selection, title] : std::vector<std::pair<std::vector<LPFilesystemItem*>, QString>>{
             {{css_, misc_}, "2 Folders"}, {{}, "0 Folders"}}) {
        selection_ = selection;
        // Asking for the content views is what refreshes the title from the current selection; the
        // host is not updated in this loop.
        unlike.mainContentViews();
        EXPECT_EQ(text("titleLabel"), title);
    }
}

TEST_F(FileInspectorTest, AnOutputFileNamesItsCreator) {
    show({cssOut_});
    EXPECT_EQ(host_->activeChildController()->interfaceName(), "iTarget");
    EXPECT_EQ(text("titleLabel"), "Output File");
    EXPECT_EQ(text("infoTextField"),
              "This file is created when \"main.scss\" is processed. For more options, select that file.");
    // isHidden tells whether the button itself was hidden. isVisible would also be false whenever
    // a window around it is not on screen.
    EXPECT_FALSE(control<QWidget>("jumpLinkButton")->isHidden());
    control<QAbstractButton>("jumpLinkButton")->click();
    EXPECT_EQ(revealed_, scss_);
}

TEST_F(FileInspectorTest, FoldersShowTheirKind) {
    show({css_});
    EXPECT_EQ(text("titleTextField"), "css");
    EXPECT_EQ(text("subtitleTextField"), "2 Items");
    // The subtitle adds up the contents of the selected folders: two files in css and two in misc
    // make four, while the title counts the folders themselves.
    show({css_, misc_});
    EXPECT_EQ(text("titleTextField"), "2 Folders");
    EXPECT_EQ(text("subtitleTextField"), "4 Items");
    // node_stuff is not indexed and is not the build folder, so it gets the skipped kind, and with
    // it a different set of sections from css.
    EXPECT_EQ(show({skipped_}),
              (std::vector<QString>{"skippedFolderSectionView", "skippedFolderOutputSectionView"}));
    EXPECT_EQ(text("skippedTitleTextField"), "Skipped Folder");
    EXPECT_EQ(text("outputDetailsHeadingTextField"), "Details:");
    EXPECT_TRUE(control<QWidget>("lockOutputPathButton")->isHidden());
}

TEST_F(FileInspectorTest, AFolderSkippedOrCopiedThroughItsPopUp) {
    show({skipped_});
    auto* popUp = control<QComboBox>("outputActionPopUpButton");
    // The entry is found by its stored value, not its position, so reordering the menu does not
    // break the test.
    popUp->setCurrentIndex(popUp->findData(QVariant::fromValue<qlonglong>(2)));
    // QComboBox sends activated only for a choice made by the user. Setting the index in code does
    // not send it, so the test sends it by hand; without this line the model would not change.
    emit popUp->activated(popUp->currentIndex());
    EXPECT_EQ(skipped_->outputAction(), std::optional<std::int64_t>(2));
    EXPECT_EQ(text("outputDetailsHeadingTextField"), "To This Path:");
    EXPECT_FALSE(control<QWidget>("lockOutputPathButton")->isHidden());
}

TEST_F(FileInspectorTest, OtherFilesShowTheirOptionsAndWriteThem) {
    // The two files are given different settings on purpose, so that selecting both later produces
    // the mixed state of each control.
    html_->setShouldRunCacheBuster(true);
    html_->setHtmlMinifierStyle(std::optional<std::int64_t>(1));
    txt_->setHtmlMinifierStyle(std::optional<std::int64_t>(2));
    EXPECT_EQ(show({html_}), (std::vector<QString>{"fileOptionsSectionView", "standardOutputSectionView"}));
    // The pointer stays valid over the next show(), because the host keeps each pane it has made
    // and both selections use the same one.
    auto* pane = dynamic_cast<SectionedInspectorDataSource*>(host_->activeChildController());
    EXPECT_EQ(pane->mainContentViews().front()->title(), std::optional<QString>("html File"));
    EXPECT_EQ(control<QComboBox>("minifyPopUpButton")->currentData().toLongLong(), 1);

    show({html_, txt_});
    EXPECT_EQ(pane->mainContentViews().front()->title(), std::optional<QString>("2 Files"));
    auto* busting = control<QCheckBox>("cacheBusterCheckbox");
    auto* minify = control<QComboBox>("minifyPopUpButton");
    // Only index.html is known to have cache busting on, so the box is partly checked. The
    // minifier styles are 1 and 2, and with no common value the pop-up shows no entry at all.
    EXPECT_EQ(busting->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(minify->currentIndex(), -1);
    // A click on a partly checked box checks it, which writes true to both files. The third state
    // is then switched off, so later clicks move only between on and off.
    busting->click();
    EXPECT_FALSE(busting->isTristate());
    EXPECT_EQ(html_->shouldRunCacheBuster(), std::optional<bool>(true));
    EXPECT_EQ(txt_->shouldRunCacheBuster(), std::optional<bool>(true));
    minify->setCurrentIndex(minify->findData(QVariant::fromValue<qlonglong>(2)));
    emit minify->activated(minify->currentIndex());
    EXPECT_EQ(html_->htmlMinifierStyle(), std::optional<std::int64_t>(2));

    // Ignored, the options give way to the placeholder under the same title.
    html_->setOutputAction(std::int64_t{1});
    EXPECT_EQ(show({html_}),
              (std::vector<QString>{"processingOptionsPlaceholderView", "standardOutputSectionView"}));
    EXPECT_EQ(host_->processingOptionsPlaceholderView()->title(), std::optional<QString>("html File"));
}

TEST(OtherFileTitleTest, NamesTheExtensionAsTheFileIsNamed) {
    // The extension is what follows the last dot, with its case kept: "archive.tar.gz" gives "gz".
    // A leading dot starts no extension and a trailing dot leaves an empty one, so both give "
    // File" with its space. The generic title is used only when there is no path.
    const std::pair<std::optional<std::string>, QString> cases[] = {
        {"/w/site/index.html", "html File"},   {"/w/site/page.Php", "Php File"},
        {"/w/site/archive.tar.gz", "gz File"}, {"/w/site/README", " File"},
        {"/w/site/.htaccess", " File"},        {"/w/site/notes.", " File"},
        {std::nullopt, "Generic File"},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(OtherFileInspectorPane::singleFileTitle(path), title) << path.value_or("(none)");
}

TEST_F(FileInspectorTest, TheOutputActionGoesThroughTheRulesWhichSkipMadeFiles) {
    show({html_});
    auto* popUp = host_->standardOutputSectionView()->findChild<QComboBox*>("osvPopUpButton");
    ASSERT_NE(popUp, nullptr);
    popUp->setCurrentIndex(popUp->findData(QVariant::fromValue<qlonglong>(2)));
    emit popUp->activated(popUp->currentIndex());
    EXPECT_EQ(html_->outputAction(), std::optional<std::int64_t>(2));
    EXPECT_EQ(popUp->currentData().toLongLong(), 2);

    // A file that another file makes keeps its action.
    show({cssOut_, html_});
    // The pop-up found earlier is reused after the selection has changed, since the output section
    // belongs to the host and not to one pane. Value 1 reaches index.html, while site.css stays at
    // 0.
    popUp->setCurrentIndex(popUp->findData(QVariant::fromValue<qlonglong>(1)));
    emit popUp->activated(popUp->currentIndex());
    EXPECT_EQ(html_->outputAction(), std::optional<std::int64_t>(1));
    EXPECT_EQ(cssOut_->outputAction(), std::optional<std::int64_t>(0));
}

TEST_F(FileInspectorTest, AnOutputFolderOutsideTheProjectOnlyWhenConfirmed) {
    html_->setOutputAction(std::int64_t{2});
    show({html_});
    const std::string outside = (root_ / "elsewhere").string();
    // The star stands for the file's own name without its extension, so index.html with "*.htm"
    // becomes index.htm.
    chosen_ = std::pair{outside, std::string("*.htm")};
    host_->chooseOutputPathButtonAction();
    // The question was put once and answered no, as confirm_ starts false, so the output must not
    // have moved to the outside folder.
    EXPECT_EQ(asked_, std::vector<std::string>{outside});
    EXPECT_NE(html_->outputFullPath(), std::optional<std::string>(outside + "/index.htm"));

    confirm_ = true;
    host_->chooseOutputPathButtonAction();
    EXPECT_EQ(html_->outputFullPath(), std::optional<std::string>(outside + "/index.htm"));
    // Both marks are set together: one records that the path lies outside the project, the other
    // that the user picked it.
    EXPECT_TRUE(html_->outputFlagsHas(OutputFlag::pathOutsideProject));
    EXPECT_TRUE(html_->outputFlagsHas(OutputFlag::pathChosenByUser));

    // Inside the project nothing is asked.
    asked_.clear();
    // The name is left empty. The expected result is index.htm inside misc, the name set in the
    // step before, and the outside mark is cleared again.
    chosen_ = std::pair{misc_->inputFullPath().value_or(""), std::string()};
    host_->chooseOutputPathButtonAction();
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(html_->outputFullPath(),
              std::optional<std::string>(misc_->inputFullPath().value_or("") + "/index.htm"));
    EXPECT_FALSE(html_->outputFlagsHas(OutputFlag::pathOutsideProject));
}

// The chooser never takes another source file or the configuration file
// as an output: it says which file, and the output stays; an output that
// another file writes may be shared.
TEST_F(FileInspectorTest, AnOutputChosenOverAProjectFileIsRefused) {
    pelorin::testing::RecordingAlertPresenter alerts;
    html_->setOutputAction(std::int64_t{2});
    show({html_});
    const std::string site = project_->rootFolder()->inputFullPath().value_or("");
    struct Case {
        std::string folder, name;
        const char* refusedFor;  // the file the alert names, or nullptr when taken
    };
    // The first three targets are two source files and the configuration file. The last, site.css,
    // is written by main.scss, so it is accepted and index.html ends up sharing that path.
    const Case cases[] = {
        {misc_->inputFullPath().value_or(""), "notes.txt", "/misc/notes.txt"},
        {css_->inputFullPath().value_or(""), "main.scss", "/css/main.scss"},
        {site, "config.pelorin3", "config.pelorin3"},
        {css_->inputFullPath().value_or(""), "site.css", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, together with the alert count, so that a check looks only at
        // what this choice changed and not at alerts left by earlier cases.
        const std::optional<std::string> before = html_->outputFullPath();
        const std::size_t asked = alerts.requests().size();
        chosen_ = std::pair{c.folder, c.name};
        host_->chooseOutputPathButtonAction();
        if (!c.refusedFor) {
            EXPECT_EQ(alerts.requests().size(), asked);
            EXPECT_EQ(html_->outputFullPath(), std::optional<std::string>(c.folder + "/" + c.name));
            // An accepted path raises no alert, so the checks on its text are skipped.
            continue;
        }
        ASSERT_EQ(alerts.requests().size(), asked + 1);
        EXPECT_NE(alerts.requests().back().informativeText.find(c.refusedFor), std::string::npos)
            << alerts.requests().back().informativeText;
        EXPECT_EQ(html_->outputFullPath(), before);
    }
}

TEST_F(FileInspectorTest, TheLockMarksEverySelectedItem) {
    html_->setOutputAction(std::int64_t{2});
    txt_->setOutputAction(std::int64_t{2});
    // Starts with other bits set to show that the lock touches only its own. The lock adds 2, so 5
    // becomes 7, and the second click takes it off and gives 5 again.
    txt_->setOutputFlags(std::int64_t{5});
    show({html_, txt_});
    auto* lock = host_->standardOutputSectionView()->findChild<QAbstractButton*>("osvLockPathButton");
    ASSERT_NE(lock, nullptr);
    lock->click();
    EXPECT_EQ(html_->outputFlags(), std::optional<std::int64_t>(2));
    EXPECT_EQ(txt_->outputFlags(), std::optional<std::int64_t>(7));
    lock->click();
    EXPECT_EQ(html_->outputFlags(), std::optional<std::int64_t>(0));
    EXPECT_EQ(txt_->outputFlags(), std::optional<std::int64_t>(5));
}

TEST_F(FileInspectorTest, TheFolderSheetSetsEverythingBelowButMadeFiles) {
    show({css_});
    // The cast to a reference throws if another pane is active, which ends the test here rather
    // than at a null pointer later.
    auto& folders = dynamic_cast<FolderFileInspectorPane&>(*host_->activeChildController());
    folders.setOutputActionsLinkButtonAction();
    ASSERT_NE(folders.outputActionSheet(), nullptr);
    auto* action = folders.outputActionSheet()->findChild<QComboBox*>("outputActionSheetPopUpButton");
    // No activated signal is sent here; the choice reaches the files through the apply action that
    // follows.
    action->setCurrentIndex(action->findData(QVariant::fromValue<qlonglong>(1)));
    folders.setOutputActionSheetApplyButtonAction();
    // The source below css takes the new action, while site.css keeps 0 because another file makes
    // it. Applying also closes the sheet.
    EXPECT_EQ(scss_->outputAction(), std::optional<std::int64_t>(1));
    EXPECT_EQ(cssOut_->outputAction(), std::optional<std::int64_t>(0));
    EXPECT_FALSE(folders.outputActionSheet()->isVisible());
}

TEST_F(FileInspectorTest, ProcessingAsksOnlyWhenSomeOfSeveralAreIgnored) {
    txt_->setOutputAction(std::int64_t{1});
    show({txt_});
    // A single file goes straight to processing even though its output action is 1, the value
    // treated as ignored in the tests above.
    host_->singleButtonFooterView()->findChild<QPushButton*>("singleButtonFooterButton")->click();
    EXPECT_EQ(processed_, std::vector<LPFilesystemItem*>{txt_});
    processed_.clear();
    // A made file is neither processed nor counted.
    show({cssOut_, html_});
    host_->compileSelectedFilesAction(ProcessingTerm::process);
    EXPECT_EQ(processed_, std::vector<LPFilesystemItem*>{html_});
}

TEST_F(FileInspectorTest, TheProjectSummaryShowsDatesCountsAndTheEnvironment) {
    // Only this count is set, so the others show what an empty project displays: "0" for a count
    // and a word for each missing date.
    project_->setCountStylesheets(std::int64_t{1200});
    show({});
    EXPECT_EQ(text("lastBuiltDateTextField"), "Never");
    EXPECT_EQ(text("creationDateTextField"), "Unknown");
    // The expected text is built with the same locale, since the grouping of 1200 differs between
    // systems, as in "1,200" or "1.200".
    EXPECT_EQ(text("stylesheetsCountTextField"), QLocale().toString(1200));
    EXPECT_EQ(text("imagesCountTextField"), "0");
    EXPECT_EQ(host_->singleButtonFooterView()->findChild<QPushButton*>("singleButtonFooterButton")->text(),
              "Build Project");
    auto* environment = control<QComboBox>("environmentPopUpButton");
    // No environment has been stored yet, so the pop-up has no current entry. Choosing the entry
    // with value 1 writes it to the project's settings.
    EXPECT_EQ(environment->currentIndex(), -1);
    environment->setCurrentIndex(environment->findData(QVariant::fromValue<qlonglong>(1)));
    emit environment->activated(environment->currentIndex());
    EXPECT_EQ(project_->settings()->buildEnvironment(), std::optional<std::int64_t>(1));
}

}  // namespace
}  // namespace pelorin
