/*
 * Runs the pane against real npm processes, a registry served on loopback and a model with two
 * projects, then checks the rows, alerts, desktop calls and npm actions that come out. The suite
 * publishes its test packages once; each test gets new projects and, at its first pane() call, a
 * new pane. npm actions are recorded instead of run, so packages that must exist on disk come from
 * install(). Readings, searches and changelogs arrive asynchronously: a test starts one, turns the
 * event loop until a condition holds, and then looks. Canned registry responses and alert answers
 * have to be in place before the call that meets them.
 */
#include "ui/packages/PackagesListPane.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "packages/NPMActionQueue.h"
#include "packages/NpmTool.h"
#include "packages/PackageRegistry.h"
#include "packages/testing/FakeNpmRegistry.h"
#include "pipeline/BundledTools.h"
#include "platform/Process.h"
#include "platform/RecordingDesktopServices.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/TempFolder.h"
#include "ui/kit/DocsPopover.h"
#include "ui/kit/DocsPopoverContent.h"
#include "ui/kit/DocumentationBrowser.h"
#include "ui/packages/PackagesOutlineModel.h"
#include "ui/packages/PackagesOutlineView.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using pelorin::testing::runLoopFor;
using pelorin::testing::runLoopUntil;

// An upper limit, not a delay: each wait ends as soon as its condition holds, so the long value
// costs time only when something fails.
constexpr auto kNpmWait = std::chrono::seconds(120);

// Names in the group's own order, so comparisons check the order too. Placeholder titles get
// brackets, which keeps "[No Active Project]" from being mistaken for a package of that name; a
// package row without a name gives "?".
std::vector<std::string> childNames(const PackageRow& group) {
    std::vector<std::string> out;
    for (const PackageRow& row : group->children())
        out.push_back(row->isPlaceholder ? "[" + row->placeholderTitle + "]"
                                         : row->packageName.value_or("?"));
    return out;
}

// The pane over a real model with two projects, the engines' npm and a
// registry of our own on loopback (the process's npm configuration points
// at it, so the pane's readings and searches go there).
class PackagesPaneTest : public pelorin::testing::ControllerTest {
protected:
    // One registry for the whole suite: the process's npm configuration is
    // set once, before any worker thread could read the environment.
    static void SetUpTestSuite() {
        scratch_ = new pelorin::testing::TempFolder("pelorin-packages-pane");
        registry_ = new testing::FakeNpmRegistry();
        // The variables must be set before publishAll, because environment() copies the process's
        // variables when it is called. The last argument of setenv makes these values replace ones
        // already set on the machine that runs the tests.
        for (const auto& [key, value] : registry_->npmEnvironment(scratch_->path() / "npm", {}))
            ::setenv(key.c_str(), value.c_str(), 1);
        std::string error;
        // The outcome is kept rather than asserted here: the npm error is printed once, and SetUp
        // then fails each test on published_ instead of letting it run against a registry without
        // packages.
        published_ = registry_->publishAll(fs::path(PELORIN_TESTDATA_DIR) / "packages", node(), npmCli(),
                                           environment(), &error);
        if (!published_) std::cerr << error << std::endl;
    }
    static void TearDownTestSuite() {
        // The registry stays up: work of the last test may still reach it.
        delete scratch_;
        scratch_ = nullptr;
    }

    void SetUp() override {
        ControllerTest::SetUp();
        ASSERT_TRUE(published_);
        start();
        alpha_ = addProject("alpha");
        beta_ = addProject("beta");
        // Both projects get the same explicit npm settings, so what a test sees does not hang on
        // defaults and a switch from alpha to beta changes the packages and nothing else.
        for (LPProject* p : {alpha_, beta_}) {
            LPProjectSettings* settings = p->settings();
            settings->setNpmAbbreviatedPath(std::string(""));
            settings->setNpmTargetDependencyListType(std::int64_t{1});
            settings->setNpmInstallOptionalDependencies(false);
            settings->setNpmSaveExactVersion(false);
            settings->setNpmCreatePackageLock(true);
            p->rootFolder()->setValid(true);
        }
        current_ = alpha_;
        desktop_ = std::make_shared<RecordingDesktopServices>();
        // From here on desktop calls land in the recorder, so opening a website leaves a record
        // and starts no browser. The previous services are kept because the installation is
        // process-wide and TearDown has to put them back.
        previousDesktop_ = DesktopServices::install(desktop_);
    }
    void TearDown() override {
        // The pane goes first, while the recorder is still installed and before the base fixture
        // takes its own state down; otherwise it would live on until the fixture's members are
        // destroyed.
        pane_.reset();
        DesktopServices::install(previousDesktop_);
        ControllerTest::TearDown();
    }

    // Static, like npmCli() and environment(), because SetUpTestSuite uses them before a fixture
    // object exists.
    static std::string node() { return BundledTools::nodeExecutablePath(); }
    static std::string npmCli() {
        return BundledTools::resourcePath("engines/node_modules/npm/bin/npm-cli.js");
    }
    static std::map<std::string, std::string> environment() {
        // Read anew at each call, so processes started after SetUpTestSuite inherit the variables
        // that point npm at the loopback registry.
        return BundledTools::launchEnvironment(Process::currentEnvironment());
    }

    // npm install in the project's folder, as a user would run it.
    void install(LPProject* project, const std::vector<std::string>& packages) {
        const fs::path folder = root_ / project->displayValue().value_or("");
        // Each call writes package.json afresh, so a second install into the same project would
        // start from a file without the first one's dependencies. The stream is a temporary: it is
        // flushed and closed at the end of this statement, before npm reads the file.
        std::ofstream(folder / "package.json") << R"({"name": "site", "version": "1.0.0", "private": true})";
        ProcessOptions o;
        o.executable = node();
        o.arguments = {npmCli(), "install"};
        o.arguments.insert(o.arguments.end(), packages.begin(), packages.end());
        o.workingDirectory = folder.string();
        o.environment = environment();
        o.timeout = std::chrono::seconds(300);
        ProcessResult r = Process::runSync(o);
        ASSERT_EQ(r.terminationStatus, 0) << r.standardOutput << r.standardError;
    }

    PackagesListPane& pane() {
        if (!pane_) {
            PackagesListPane::Services s;
            // The callbacks read the fixture's fields when they are called, not when the pane is
            // built. A test can therefore change current_ or npmPath_ while the pane exists, as
            // the project switch test does.
            s.currentProject = [this] { return current_; };
            s.isIdle = [] { return true; };
            s.performPackageAction = [this](const PackageAction& action, LPProject*) {
                // The action is only noted down, so nothing changes on disk. That is why the
                // uninstall test can put the same installed row through several answers.
                actions_.push_back(action);
            };
            s.npmPath = [this] { return npmPath_; };
            s.isShown = [] { return true; };
            s.fetchChangelog = [this](std::string) -> Task<std::string> {
                // Counted before the throw, so a failed fetch counts as well. As this is a
                // coroutine, the exception is carried by the task to whoever awaits it. The
                // coroutine reaches the fixture through the lambda object, which must outlive the
                // task.
                ++changelogFetches_;
                if (changelogFails_) throw std::runtime_error("no changelog tool");
                co_return changelog_;
            };
            pane_ = std::make_unique<PackagesListPane>(defaults_, std::move(s));
            pane_->resize(900, 600);
        }
        return *pane_;
    }

    // Reads the installed packages and waits until the project's npm work
    // (the reading and the update scan) is through.
    void readInstalled() {
        pane().viewWillAppear();
        waitForQueue();
    }
    void waitForQueue() {
        // The queue is shared by the projects, so this waits for alpha's work and beta's alike. An
        // empty queue says that npm's work is over, not that the pane has handled the result; the
        // extra 50 ms of event loop gives it time for that.
        ASSERT_TRUE(runLoopUntil([] { return NPMActionQueue::shared().entryCount() == 0; }, kNpmWait));
        runLoopFor(std::chrono::milliseconds(50));
    }

    // Selects exactly these rows through the view's selection model, as clicks would. The rows
    // must be in the outline at that moment: rows of a group that is not shown have no valid
    // index.
    void select(const std::vector<PackageRow>& rows) {
        QItemSelection selection;
        for (const PackageRow& row : rows) {
            QModelIndex index = pane().outlineModel()->indexFor(row.get());
            ASSERT_TRUE(index.isValid()) << row->packageName.value_or("?");
            // The range runs across the row's columns, and the ranges are collected first so that
            // one ClearAndSelect call replaces the old selection in a single change.
            selection.select(index, index.siblingAtColumn(PackagesOutlineModel::fileSizeColumn));
        }
        pane().outlineView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // Looks at the group's direct children only, not at dependencies nested below them. It returns
    // null when nothing matches, since the ASSERT macros cannot be used in a function that returns
    // a value; callers check the result.
    PackageRow installedRow(const std::string& name) {
        for (const PackageRow& row : pane().installedPackagesGroup()->children())
            if (row->packageName == name) return row;
        return nullptr;
    }
    void search(const std::string& text) {
        // Setting the text from code does not count as pressing Return in a QLineEdit, so the
        // commit is called by hand.
        pane().searchField()->setText(QString::fromStdString(text));
        pane().searchFieldAction();
    }

    // Static because the registry, its folder and the publishing result belong to the suite.
    // Responses set by one test stay in force for the next ones, so a test that breaks a shared
    // package's response has to restore it.
    static inline testing::FakeNpmRegistry* registry_ = nullptr;
    static inline pelorin::testing::TempFolder* scratch_ = nullptr;
    static inline bool published_ = false;
    UserDefaults defaults_;
    pelorin::testing::RecordingAlertPresenter alerts_;
    std::shared_ptr<RecordingDesktopServices> desktop_;
    std::shared_ptr<DesktopServices> previousDesktop_;
    LPProject* alpha_ = nullptr;
    LPProject* beta_ = nullptr;
    // The project the pane is told about; null stands for no project. Changing it does not notify
    // the pane, so a test calls the pane afterwards.
    LPProject* current_ = nullptr;
    std::string npmPath_;
    std::string changelog_;
    bool changelogFails_ = false;
    int changelogFetches_ = 0;
    std::vector<PackageAction> actions_;
    // Built by the first pane() call. It holds a reference to defaults_, and being declared after
    // it, it would also be destroyed before it.
    std::unique_ptr<PackagesListPane> pane_;
};

TEST_F(PackagesPaneTest, WithoutAProjectTheInstalledListSaysSoWithoutAnAlert) {
    current_ = nullptr;
    // The placeholder is in place when the call returns, so this test needs no wait.
    pane().viewWillAppear();
    EXPECT_TRUE(alerts_.messageTexts().empty());
    EXPECT_EQ(childNames(pane().installedPackagesGroup()), std::vector<std::string>{"[No Active Project]"});
}

TEST_F(PackagesPaneTest, AProjectWithoutPackagesSaysSoAndScansNoUpdates) {
    // The request log is shared with the tests that ran before, so only entries from this position
    // on belong to this test.
    const std::size_t before = registry_->requests().size();
    readInstalled();
    EXPECT_EQ(childNames(pane().installedPackagesGroup()),
              std::vector<std::string>{"[No Installed Packages]"});
    EXPECT_TRUE(alerts_.requests().empty());
    const std::vector<std::string> requests = registry_->requests();
    // The published test packages have names beginning with "pel-", so a path with that text would
    // mean that npm asked for one of them. Other requests are let through.
    for (std::size_t i = before; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].find("pel-"), std::string::npos) << requests[i];
}

TEST_F(PackagesPaneTest, AProjectSwitchDuringASlowListingShowsOnlyTheNewProjectsPackages) {
    // Each project gets a different package, so a late result for alpha would show up as pel-alpha
    // in the list and not pass for beta's.
    install(alpha_, {"pel-alpha@1.0.0"});
    install(beta_, {"pel-beta@1.0.0"});
    // npm that takes a while before it starts: alpha's reading is still
    // running when the project changes.
    const fs::path slow = root_ / "slow-npm.js";
    // The script stands in for npm: it waits 2.5 seconds, puts the real npm's path where a script
    // finds its own name, and loads it. The delay applies to beta's reading too, since npmPath_
    // stays the same.
    std::ofstream(slow) << "const real = " << '"' << npmCli() << '"'
                        << ";\nsetTimeout(() => { process.argv[1] = real; require(real); }, 2500);\n";
    npmPath_ = slow.string();
    pane().viewWillAppear();
    // Makes sure that alpha's reading is really under way before the switch; without an entry
    // there would be no late result to drop and the test would prove nothing.
    ASSERT_TRUE(NPMActionQueue::shared().hasEntry("alpha-uuid"));
    current_ = beta_;
    pane().repopulateInstalledPackages();
    waitForQueue();
    EXPECT_EQ(childNames(pane().installedPackagesGroup()), std::vector<std::string>{"pel-beta"});
    PackageRow beta = installedRow("pel-beta");
    ASSERT_TRUE(beta);
    // pel-beta brings pel-alpha along as a dependency. It belongs below pel-beta and not in the
    // top list, which the exact comparison above also checks.
    EXPECT_EQ(childNames(beta), std::vector<std::string>{"pel-alpha"});
}

TEST_F(PackagesPaneTest, AnUpdateScanThatNpmReportsAsFailedSaysSoWithNpmsWords) {
    install(alpha_, {"pel-alpha@1.0.0"});
    // The registry fails the package's document: npm outdated prints an
    // error object and exits 1, which is no report of zero updates.
    const std::string document = registry_->document("pel-alpha");
    registry_->setResponse("/pel-alpha", {500, R"({"error":"broken"})"});
    readInstalled();
    // Restored before the first assertion, so a failure below cannot leave the shared registry
    // broken for later tests.
    registry_->setResponse("/pel-alpha", {200, document});
    ASSERT_EQ(alerts_.messageTexts(), std::vector<std::string>{"Error Checking For Package Updates"});
    const std::string said = alerts_.requests().front().informativeText;
    // Searching backwards from position 0 can match only at the start, so this checks the prefix;
    // npm's own words follow it, and the next check finds the registry's status 500 in them.
    EXPECT_EQ(said.rfind("npm failed to determine outdated packages with this error: ", 0), 0u) << said;
    EXPECT_NE(said.find("500"), std::string::npos) << said;
    PackageRow alpha = installedRow("pel-alpha");
    ASSERT_TRUE(alpha);
    // The installed row is still listed, since the listing succeeded, but a failed scan must not
    // leave an update on it.
    EXPECT_FALSE(alpha->availableUpdate.has_value());
}

TEST_F(PackagesPaneTest, ShortSearchesWarnAndStillLookTheNameUp) {
    search("pel");
    ASSERT_EQ(alerts_.messageTexts(), std::vector<std::string>{"Search Term Is Too Short"});
    EXPECT_TRUE(alerts_.requests().front().showsSuppressionButton);
    EXPECT_NE(alerts_.requests().front().informativeText.find("exact match for \"pel\""), std::string::npos);
    ASSERT_TRUE(runLoopUntil(
        [&] {
            return childNames(pane().searchedPackagesGroup()) ==
                   std::vector<std::string>{"[No Results For \"pel\"]"};
        },
        kNpmWait));
    // A short term is looked up as an exact package name, at the package's own path and not
    // through the search address. The registry is shared by the suite, so another test that looked
    // up "pel" could raise this count.
    EXPECT_EQ(registry_->requestCount("/pel"), 1u);
    // While a search is shown, its group replaces the installed and favourites groups in the
    // outline.
    EXPECT_EQ(pane().outlineData(), std::vector<PackageRow>{pane().searchedPackagesGroup()});

    // Suppressed: no second warning; four characters never warn.
    AlertAnswer suppress;
    suppress.suppressionChecked = true;
    alerts_.answerNext(suppress);
    // This search still warns and takes the answer with the box ticked. "abd" is just as short but
    // now stays silent, and "abcd" is long enough, so the total is two: one for "pel" and one for
    // "abc".
    search("abc");
    search("abd");
    search("abcd");
    EXPECT_EQ(alerts_.messageTexts().size(), 2u);
    EXPECT_TRUE(defaults_.boolForKey(PackagesListPane::suppressShortSearchAlertKey));

    // Clearing the field brings back the installed and favourites groups.
    pane().searchField()->clear();
    // The rows are compared as pointers, so the same two groups must return, not copies of them.
    // Clearing the field is enough: nothing is committed and nothing is waited for.
    EXPECT_EQ(pane().outlineData(),
              (std::vector<PackageRow>{pane().installedPackagesGroup(), pane().favoritePackagesGroup()}));
}

TEST_F(PackagesPaneTest, AnOlderSearchAnsweringLateIsDropped) {
    const std::string hits = R"({"objects": [{"package": {"name": "pel-alpha", "version": "2.0.0"}}]})";
    // The response is registered under the whole path with its query, and held back for 2.5
    // seconds so that the second search overtakes it.
    registry_->setResponse("/-/v1/search?size=150&text=slowquery",
                           {200, R"({"objects": [{"package": {"name": "stale-hit", "version": "1.0.0"}}]})",
                            "application/json", std::chrono::milliseconds(2500)});
    registry_->setResponse("/-/v1/search?size=150&text=fastquery", {200, hits});
    search("slowquery");
    search("fastquery");
    ASSERT_TRUE(runLoopUntil(
        [&] { return childNames(pane().searchedPackagesGroup()) == std::vector<std::string>{"pel-alpha"}; },
        kNpmWait))
        << childNames(pane().searchedPackagesGroup()).front();
    // Waits until the registry has answered the slow query, which is when the entry's answered
    // value differs from a default one. Ending the test earlier would let it pass before the stale
    // hit had a chance to appear.
    ASSERT_TRUE(runLoopUntil(
        [&] {
            for (const auto& r : registry_->requestLog())
                if (r.path.find("slowquery") != std::string::npos && r.answered != decltype(r.answered){})
                    return true;
            return false;
        },
        kNpmWait));
    // The answer has left the registry but may not have reached the pane; half a second lets a
    // wrongly accepted one show itself.
    runLoopFor(std::chrono::milliseconds(500));
    EXPECT_EQ(childNames(pane().searchedPackagesGroup()), std::vector<std::string>{"pel-alpha"});

    registry_->setResponse("/-/v1/search?size=150&text=nothinglikeit", {200, R"({"objects": []})"});
    search("nothinglikeit");
    ASSERT_TRUE(runLoopUntil(
        [&] {
            return childNames(pane().searchedPackagesGroup()) ==
                   std::vector<std::string>{"[No Results For \"nothinglikeit\"]"};
        },
        kNpmWait));
}

TEST_F(PackagesPaneTest, ManyInstallCandidatesAskFirst) {
    struct Case {
        std::size_t rows;
        int answer;
        bool asked;
        bool installs;
    };
    // The limit lies between 10 and 11 rows: 10 install without a question, 11 ask first. With 11,
    // the second button installs nothing and the first installs them all. The answer of the first
    // case is never queued, as no alert is expected.
    const std::vector<Case> cases = {{10, kAlertFirstButtonReturn, false, true},
                                     {11, kAlertSecondButtonReturn, true, false},
                                     {11, kAlertFirstButtonReturn, true, true}};
    for (const Case& c : cases) {
        std::string objects;
        for (std::size_t i = 0; i < c.rows; ++i)
            objects +=
                std::string(i ? "," : "") + R"({"package": {"name": "hit-)" + std::to_string(i) + R"("}})";
        // Letters and digits only: the search text goes percent-encoded.
        const std::string query = "many" + std::to_string(c.rows) + "x" + std::to_string(c.answer);
        // The query holds both the row count and the answer, so the two cases with 11 rows still
        // get separate responses.
        registry_->setResponse("/-/v1/search?size=150&text=" + query,
                               {200, R"({"objects": [)" + objects + "]}"});
        search(query);
        ASSERT_TRUE(runLoopUntil([&] { return pane().searchedPackagesGroup()->children().size() == c.rows; },
                                 kNpmWait));
        select(pane().searchedPackagesGroup()->children());
        // The recorder keeps the alerts of earlier rounds, so the test counts the increase and not
        // the total.
        const std::size_t asked = alerts_.requests().size();
        actions_.clear();
        // Queued only when an alert is expected; an answer left over could be taken by the alert
        // of a later round.
        if (c.asked) alerts_.answerNext(c.answer);
        pane().installSelectedPackages();
        EXPECT_EQ(alerts_.requests().size() - asked, c.asked ? 1u : 0u) << c.rows;
        if (c.asked) {
            EXPECT_EQ(alerts_.requests().back().messageText, "Are You Sure?");
            EXPECT_EQ(alerts_.requests().back().buttons, (std::vector<std::string>{"Install All", "Cancel"}));
        }
        ASSERT_EQ(actions_.size(), c.installs ? 1u : 0u) << c.rows;
        // One action carries the whole selection, 10 or 11 endpoints, rather than one action for
        // each package.
        if (c.installs) {
            EXPECT_EQ(actions_.front().actionType, PackageActionType::install);
            EXPECT_EQ(actions_.front().packageEndpoints->size(), c.rows);
        }
    }
}

TEST_F(PackagesPaneTest, InstalledPackagesUninstallUpdateAndPruneAsAnswered) {
    install(alpha_, {"pel-alpha@1.0.0"});
    readInstalled();
    PackageRow alpha = installedRow("pel-alpha");
    ASSERT_TRUE(alpha);
    // 1.0.0 within ^1.0.0 while 2.0.0 is out: a breaking update.
    // The update scan follows the reading.
    ASSERT_TRUE(runLoopUntil([&] { return alpha->availableUpdate.has_value(); }, kNpmWait));
    EXPECT_EQ(alpha->availableUpdate->updateType, PackageUpdateType::breaking);
    EXPECT_EQ(
        pane().outlineModel()->headerData(PackagesOutlineModel::descriptionColumn, Qt::Horizontal).toString(),
        "Description & Updates");

    // Uninstall: the answer picks the lists package.json loses the package from.
    struct Uninstall {
        const char* answer;
        int button;
        // Zero and no value differ: with 0 the package is still uninstalled but no dependency list
        // is to be updated, while no value means that cancelling hands over no action at all.
        std::optional<std::int64_t> lists;
    };
    for (const Uninstall& u : {Uninstall{"Remove From List", kAlertFirstButtonReturn, 15},
                               Uninstall{"Keep In List", kAlertSecondButtonReturn, 0},
                               Uninstall{"Cancel", kAlertThirdButtonReturn, std::nullopt}}) {
        // Uninstalling works on the selection, so the row is selected again for each answer.
        select({alpha});
        actions_.clear();
        alerts_.answerNext(u.button);
        pane().uninstallSelectedPackages();
        EXPECT_EQ(alerts_.requests().back().messageText, "Remove From package.json?") << u.answer;
        // A fatal check, because front() on an empty vector below would be undefined behaviour.
        ASSERT_EQ(actions_.size(), u.lists ? 1u : 0u) << u.answer;
        if (u.lists) {
            EXPECT_EQ(actions_.front().actionType, PackageActionType::uninstall);
            EXPECT_EQ(*actions_.front().packageEndpoints, std::vector<std::string>{"pel-alpha"});
            EXPECT_EQ(actions_.front().dependencyListsToUpdate.rawValue, *u.lists) << u.answer;
        }
    }

    // A breaking update asks whether to raise the version limit.
    for (const auto& [button, raise] :
         {std::pair{kAlertFirstButtonReturn, true}, std::pair{kAlertSecondButtonReturn, false}}) {
        actions_.clear();
        alerts_.answerNext(button);
        // Updating takes its rows as an argument, so the selection plays no part here. Both
        // answers lead to one update action and differ only in the flag that raises the limit.
        pane().updatePackages({alpha});
        const AlertRequest asked = alerts_.requests().back();
        EXPECT_EQ(asked.messageText, "Increase Version Limit?");
        EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Raise Limit", "Keep Limit", "Cancel"}));
        EXPECT_NE(asked.informativeText.find("'pel-alpha' is limited to version"), std::string::npos);
        ASSERT_EQ(actions_.size(), 1u);
        EXPECT_EQ(actions_.front().actionType, PackageActionType::update);
        EXPECT_EQ(actions_.front().raiseSemVerLimitsForBreakingUpdates, raise);
        ASSERT_TRUE(actions_.front().updateInfoEndpoints);
        EXPECT_EQ(actions_.front().updateInfoEndpoints->size(), 1u);
    }

    // Prune keeps or removes the development dependencies.
    for (const auto& [button, lists] : {std::pair{kAlertFirstButtonReturn, std::int64_t{1}},
                                        std::pair{kAlertSecondButtonReturn, std::int64_t{3}}}) {
        actions_.clear();
        alerts_.answerNext(button);
        pane().pruneExtraneousPackages();
        EXPECT_EQ(alerts_.requests().back().messageText, "Remove Development Dependencies?");
        ASSERT_EQ(actions_.size(), 1u);
        EXPECT_EQ(actions_.front().actionType, PackageActionType::prune);
        // The second answer's 3 contains the first answer's 1 and one bit more, so the two prunes
        // differ by one kind of dependency.
        EXPECT_EQ(actions_.front().dependenciesToInstall.rawValue, lists);
    }
}

TEST_F(PackagesPaneTest, OnlyWebAddressesOpenAsHomepages) {
    struct Case {
        const char* name;
        std::optional<std::string> homepage;
        std::string opened;
    };
    const std::vector<Case> cases = {
        {"pkg-js", "javascript:alert(document.cookie)", "https://www.google.com/search?q=pkg-js"},
        {"pkg-file", "file:///etc/passwd", "https://www.google.com/search?q=pkg-file"},
        {"pkg-web", "https://example.org/pkg", "https://example.org/pkg"},
        {"pkg-none", std::nullopt, "https://www.google.com/search?q=pkg-none"},
    };
    for (const Case& c : cases) {
        PackageRegistryInfo info(c.name);
        // Stored as the registry gave it, past the client's own check.
        info.homepageURL = c.homepage;
        // The information goes into the process-wide registry cache, where websiteFor finds it
        // without a request. It outlasts this test, which is why the names are used nowhere else.
        PackageRegistry::shared().merge(info);
        EXPECT_EQ(PackagesListPane::websiteFor(c.name), c.opened) << c.name;
    }
    // Through the pane: each favourite's page once, none of the unsafe ones.
    Value::Array names;
    // Favourites are stored as a plain array of names, so writing that array and repopulating
    // gives one row for each case.
    for (const Case& c : cases) names.emplace_back(c.name);
    defaults_.set(PackagesListPane::favoritesKey, Value(names));
    pane().repopulateFavorites();
    select(pane().favoritePackagesGroup()->children());
    pane().openWebsiteAction();
    std::vector<std::string> opened;
    // The recorder may hold other desktop calls, so only opened addresses are picked out. Four
    // favourites must give four of them: a rejected homepage is replaced by a search and not
    // skipped.
    for (const DesktopCall& call : desktop_->calls())
        if (call.action == "openURL") opened.push_back(call.arguments.front());
    EXPECT_EQ(opened.size(), cases.size());
    for (const std::string& url : opened) {
        EXPECT_EQ(url.rfind("javascript:", 0), std::string::npos) << url;
        EXPECT_EQ(url.rfind("file:", 0), std::string::npos) << url;
    }
}

TEST_F(PackagesPaneTest, AChangelogShowsTextOnlyAndFetchesNothing) {
    // The page tries scripts in its head and body, handlers on two elements and a remote image.
    // The image points at the test's own registry, so a load would show up in its request count.
    changelog_ =
        "<html><head><script>document.title='run'</script></head><body><h1>Changes</h1>"
        "<p onclick=\"alert(1)\">Fixed things.</p><img src=\"" +
        registry_->address() +
        "tracker.png\" onerror=\"alert(2)\" alt=\"\">"
        "<script>alert(3)</script></body></html>";
    PackageRow row =
        PackageTableRowData::package(PackageTableRowType::searchResult, "pel-alpha", std::nullopt);
    pane().show();
    pane().displayChangelog(row);
    DocsPopover* popover = pane().changelogPopover();
    // The popover exists as soon as displayChangelog returns, while its text arrives later; hence
    // the wait that follows.
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(runLoopUntil(
        [&] { return popover->content()->documentationView()->toPlainText().contains("Fixed things."); },
        kNpmWait));
    // Gives an image request time to reach the registry; a count of zero taken at once would prove
    // little.
    runLoopFor(std::chrono::milliseconds(500));
    const QString html = popover->content()->documentationView()->toHtml();
    // Both forms are needed: the plain text would reveal script source shown as words, while the
    // HTML would reveal attributes and addresses that are not visible.
    const QString text = popover->content()->documentationView()->toPlainText();
    EXPECT_FALSE(text.contains("alert")) << text.toStdString();
    EXPECT_FALSE(text.contains("document.title")) << text.toStdString();
    EXPECT_FALSE(html.contains("onerror")) << html.toStdString();
    EXPECT_FALSE(html.contains("tracker.png")) << html.toStdString();
    EXPECT_EQ(registry_->requestCount("/tracker.png"), 0u);
    EXPECT_EQ(popover->content()->title(), "'pel-alpha' Changelog");
}

TEST_F(PackagesPaneTest, AChangelogThatCannotBeFetchedShowsTheErrorViewAndItsRetryFetchesAgain) {
    changelogFails_ = true;
    PackageRow row =
        PackageTableRowData::package(PackageTableRowType::searchResult, "pel-alpha", std::nullopt);
    pane().show();
    pane().displayChangelog(row);
    DocsPopover* popover = pane().changelogPopover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(runLoopUntil([&] { return popover->content()->state() == DocsPopoverContent::State::failed; },
                             kNpmWait));
    EXPECT_FALSE(popover->content()->isSpinnerAnimating());
    // A failure is not retried by itself; the second fetch has to come from the button.
    EXPECT_EQ(changelogFetches_, 1);

    // Set before the click, since the fetch reads both fields when it runs.
    changelogFails_ = false;
    changelog_ = "<p>1.0.1: fixes</p>";
    popover->content()->retryButton()->click();
    ASSERT_TRUE(runLoopUntil(
        [&] { return popover->content()->documentationView()->toPlainText().contains("1.0.1: fixes"); },
        kNpmWait));
    EXPECT_EQ(changelogFetches_, 2);
    // Once shown, a retry shows the same text again and fetches nothing.
    popover->content()->retryButton()->click();
    EXPECT_EQ(changelogFetches_, 2);
    // Closed while the pane that owns it still exists, ahead of TearDown.
    popover->closePopover();
}

}  // namespace
}  // namespace pelorin
