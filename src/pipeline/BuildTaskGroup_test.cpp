/*
 * Drives one group of build work from its making to its end, over project objects held by a test
 * model instead of a running build. Most tests make a group from items or from a project, then
 * play the runner: take the next file, report it finished, start and finish the copying, note the
 * end. Between those calls they check the sets an item moves through and the counts and messages
 * that follow from them. The launch environment and the clean-up of outputs need real folders, so
 * those tests work in a temporary one. Items are raw pointers owned by the model, which is why one
 * test deletes some of them under a living group.
 */
#include "pipeline/BuildTaskGroup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "log/StandardResult.h"
#include "pipeline/TaskGroupTestModel.h"
#include "model/ApprovalKeys.h"
#include "model/EnvironmentVariableApproval.h"
#include "platform/MainLoop.h"
#include "platform/Task.h"
#include "platform/testing/LoopTesting.h"
#include "shared/SpinnerItem.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::TaskGroupTestModel;

// The second member, the engines folder, is left as an empty path, so tests that are not about
// tools need nothing on disk.
LaunchEnvironmentSources noEngines(std::map<std::string, std::string> env = {}) {
    return LaunchEnvironmentSources{std::move(env), {}};
}

// Stands in for a whole-project build with plain counters. The group reads the total and the
// completed count from here and writes the completed count back, so a test can set both and watch
// them change.
class FakeBuild : public TaskGroupParentBuild {
  public:
    std::shared_ptr<SpinnerItem> spinnerItem() const override { return item; }
    std::int64_t numberOfItemsTotal() const override { return total; }
    std::int64_t numberOfItemsCompleted() const override { return completed; }
    void setNumberOfItemsCompleted(std::int64_t c) override { completed = c; }
    double progressPercentage() const override { return 0; }
    bool abortBuildOnFirstError() const override { return false; }
    std::shared_ptr<BuildTaskGroup> nextTaskGroupToProcess() override { return nullptr; }
    std::shared_ptr<SpinnerItem> item = SpinnerItem::make();
    std::int64_t total = 0, completed = 0;
};

// Five entries go in, one of them twice. The expected total of 3 is the two stylesheets plus the
// one copied image: neither the repeated file nor the folder adds to it.
TEST(BuildTaskGroupTest, SortsItemsIntoFilesToProcessAndItemsToCopy) {
    TaskGroupTestModel m;
    auto* a = m.file("css/a.scss", LPFileTypeSCSS, std::string("css/a.css"));
    auto* b = m.file("css/b.less", LPFileTypeLess, std::string("css/b.css"));
    // The trailing 2 makes this a file to copy; the two stylesheets above leave that argument out
    // and are processed.
    auto* copied = m.file("img/logo.png", LPFileTypePNG, std::string("out/logo.png"), 2);
    auto* folder = m.folder("vendor", std::string("out/vendor"));
    auto group =
        BuildTaskGroup::make(BuildTaskGroupType::processFiles, {a, b, copied, folder, a}, noEngines());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->associatedProject(), m.project);
    EXPECT_EQ(group->filesToProcess().size(), 2u);  // the duplicate counts once
    ASSERT_EQ(group->itemsToCopy().size(), 1u);
    EXPECT_EQ(group->itemsToCopy()[0], copied);
    // A copied file counts once and is no file to process; a folder only
    // adds its output path.
    EXPECT_EQ(group->numberOfItemsTotal(), 3);
    // The four paths are the two stylesheets, the image and the folder; the repeated file adds no
    // fifth.
    EXPECT_EQ(group->associatedOutputPaths().size(), 4u);
    EXPECT_TRUE(group->associatedOutputPaths().count("/work/site/out/vendor"));
    EXPECT_EQ(group->liveFileForInputPath("/work/site/css/a.scss"), a);
    // With several items there is a share to show, so the spinner is determinate; the next test
    // expects the opposite for a single item.
    EXPECT_TRUE(group->ownSpinnerItem()->isDeterminate());
    EXPECT_FALSE(group->skipBrowserRefresh());
}

// Each row gives a type and items, then the three flags expected. Injection holds while the files
// are all stylesheets: SCSS with CSS keeps it, SCSS with JavaScript loses it. The determinate flag
// follows the number of items, two against one.
TEST(BuildTaskGroupTest, InjectionAndRefreshFlagsFollowTheItemsAndTheType) {
    TaskGroupTestModel m;
    auto* scss = m.file("a.scss", LPFileTypeSCSS);
    auto* css = m.file("b.css", LPFileTypeCSS);
    auto* js = m.file("c.js", LPFileTypeJavaScript);
    struct Case {
        BuildTaskGroupType type;
        std::vector<LPFilesystemItem*> items;
        bool injection, skipRefresh, determinate;
    } cases[] = {
        {BuildTaskGroupType::processFiles, {scss, css}, true, false, true},
        {BuildTaskGroupType::processFiles, {scss, js}, false, false, true},
        {BuildTaskGroupType::processFiles, {css}, true, false, false},
        {BuildTaskGroupType::checkSyntax, {js}, false, true, false},
    };
    for (const auto& c : cases) {
        auto group = BuildTaskGroup::make(c.type, c.items, noEngines());
        ASSERT_TRUE(group);
        EXPECT_EQ(group->browserRefreshCanUseInjection(), c.injection) << c.items.size();
        // This flag is not the plain opposite of mayRefreshBrowsers: that function returns true
        // for checkSyntax, yet the checkSyntax row expects its group to skip the refresh.
        EXPECT_EQ(group->skipBrowserRefresh(), c.skipRefresh);
        EXPECT_EQ(group->ownSpinnerItem()->isDeterminate(), c.determinate);
    }
    // Groups made for a project carry no items, so there is nothing to count and no stylesheet
    // that could be injected.
    for (auto type : {BuildTaskGroupType::cleanBuildFolder, BuildTaskGroupType::packageInstall}) {
        auto group = BuildTaskGroup::makeForProject(type, m.project, noEngines());
        ASSERT_TRUE(group);
        EXPECT_FALSE(group->browserRefreshCanUseInjection());
        EXPECT_EQ(group->numberOfItemsTotal(), 0);
    }
    // Neither a missing project nor an empty item list yields a group, so callers must test the
    // result before using it.
    EXPECT_FALSE(BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, nullptr, noEngines()));
    EXPECT_FALSE(BuildTaskGroup::make(BuildTaskGroupType::processFiles, {}, noEngines()));
}

// Follows files through the three sets. Taking a file moves it from waiting to in processing, and
// reporting it finished moves it on to done; the counts change only with the second call.
TEST(BuildTaskGroupTest, FilesMoveFromToProcessThroughProcessingToDoneAndCount) {
    TaskGroupTestModel m;
    std::vector<LPFilesystemItem*> items;
    items.reserve(10);
    for (int i = 0; i < 10; ++i)
        items.push_back(m.file("f" + std::to_string(i) + ".js", LPFileTypeJavaScript));
    auto group = BuildTaskGroup::make(BuildTaskGroupType::processFiles, items, noEngines());
    EXPECT_EQ(group->progressSuffix(), "   |   0 of 10 items complete");
    for (int i = 0; i < 3; ++i) {
        LPFile* file = group->nextFileToProcess();
        // Has to be an assertion that stops the test, since the file is dereferenced below to get
        // its input path.
        ASSERT_TRUE(file);
        EXPECT_TRUE(group->filesInProcessing().count(file));
        group->finishedProcessingFile(file);
        EXPECT_FALSE(group->filesInProcessing().count(file));
        EXPECT_TRUE(group->itemsDoneProcessing().count(file));
        // The path lookup covers work still open: once a file is done, its path finds nothing.
        EXPECT_FALSE(group->liveFileForInputPath(*file->inputFullPath()));
    }
    EXPECT_EQ(group->progressSuffix(), "   |   3 of 10 items complete");
    // Three of ten items done gives 3 / 10 * 100 = 30, and seven files are left waiting.
    EXPECT_DOUBLE_EQ(group->progressPercentage(), 30.0);
    EXPECT_EQ(group->filesToProcess().size(), 7u);

    // A group of one item has no count worth showing, so its suffix stays empty.
    auto single = BuildTaskGroup::make(BuildTaskGroupType::processFiles, {items[0]}, noEngines());
    EXPECT_EQ(single->progressSuffix(), "");
}

// Inside a build the group reports to the build: messages go to the build's spinner, and finished
// items are added to the build's count as well as its own.
TEST(BuildTaskGroupTest, AGroupOfABuildCountsAndShowsInTheBuild) {
    TaskGroupTestModel m;
    auto* a = m.file("a.js", LPFileTypeJavaScript);
    auto* b = m.file("b.png", LPFileTypePNG, std::string("b.png"), 2);
    auto group = BuildTaskGroup::make(BuildTaskGroupType::processFiles, {a, b}, noEngines());
    auto build = std::make_shared<FakeBuild>();
    // The build starts at 5 of 20. The group finishes one processed and one copied file, so the
    // build reaches 5 + 2 = 7 while the group's own count is 2; the suffix shows the build's
    // figures.
    build->total = 20;
    build->completed = 5;
    group->setParentBuild(build);
    EXPECT_EQ(group->spinnerItem(), build->item);
    group->setActivityMessage("Compiling");
    EXPECT_EQ(build->item->message(), "Compiling");
    EXPECT_EQ(group->ownSpinnerItem()->message(), "");

    // Only a.js can come out here, because b.png is set to copy and never enters the files to
    // process.
    group->finishedProcessingFile(group->nextFileToProcess());
    // Copying moves as one batch: starting it empties the waiting items into the set being copied,
    // and finishing it empties that set and counts the items.
    group->startedCopyingAllItems();
    EXPECT_TRUE(group->itemsToCopy().empty());
    EXPECT_EQ(group->itemsInCopying().size(), 1u);
    group->finishedCopyingAllItems();
    EXPECT_TRUE(group->itemsInCopying().empty());
    EXPECT_EQ(build->completed, 7);
    EXPECT_EQ(group->numberOfItemsCompleted(), 2);
    EXPECT_EQ(group->progressSuffix(), "   |   7 of 20 items complete");

    // This was the last strong reference. The group must notice that the build is gone and fall
    // back to its own spinner.
    build.reset();  // held weakly
    EXPECT_EQ(group->spinnerItem(), group->ownSpinnerItem());
}

// The hooks are inserted as 3, none, 1, so insertion order cannot pass for sorted order. A hook
// without a run order comes before the numbered ones.
TEST(BuildTaskGroupTest, HooksAreSortedByRunOrderAndTheEnvironmentIsRead) {
    TaskGroupTestModel m;
    m.settings->setBuildEnvironment(std::int64_t{1});
    auto hook = [&](std::optional<std::int64_t> order) {
        auto* h = m.context->insert<LPHook>();
        if (order) h->setRunOrder(*order);
        h->setParentProject(m.project);
        return h;
    };
    auto* h3 = hook(3);
    auto* hNone = hook(std::nullopt);
    auto* h1 = hook(1);
    auto group = BuildTaskGroup::make(BuildTaskGroupType::processFiles,
                                      {m.file("a.js", LPFileTypeJavaScript)}, noEngines());
    EXPECT_EQ(group->sortedProjectHooks(), (std::vector<LPHook*>{hNone, h1, h3}));
    EXPECT_EQ(group->buildEnvironment(), 1);
}

// Each row lists the process environment, the project's own entries, whether they are approved,
// and the values expected. PATH is put together as project entry, git, node, then the PATH of the
// process, so a project's approved tools win over the bundled ones.
TEST(BuildTaskGroupTest, LaunchEnvironment) {
    pelorin::testing::TempFolder tempFolder("pelorin-tg-engines");
    const fs::path& engines = tempFolder.path();
    // These folders must really exist, because a resource that is missing is left out of the
    // paths, as the end of this test shows.
    fs::create_directories(engines / "git" / "bin");
    fs::create_directories(engines / "node");
    fs::create_directories(engines / "node_modules");
    const std::string gitBin = (engines / "git" / "bin").string();
    const std::string node = (engines / "node").string();
    const std::string modules = (engines / "node_modules").string();

    struct Case {
        const char* name;
        std::map<std::string, std::string> process;
        std::vector<std::string> projectEntries;
        bool approved;  // the project's variables, as they are, approved here
        std::string path, nodePath;
        // The checks below read with operator[], which yields an empty string for an absent name.
        // An empty expectation therefore means absent or empty, which is how held variables
        // appear.
        std::string nodeOptions = "";
        std::string nodeEnv = "";
    } cases[] = {
        // An empty PATH entry would mean the current folder: none is made.
        {"no PATH", {}, {}, false, gitBin + ":" + node, modules},
        {"user PATH", {{"PATH", "/usr/bin:/bin"}}, {}, false, gitBin + ":" + node + ":/usr/bin:/bin", modules},
        {"NODE_PATH extended", {{"NODE_PATH", "/a:/b"}}, {}, false, gitBin + ":" + node, "/a:/b:" + modules},
        {"project PATH in front",
         {{"PATH", "/usr/bin"}},
         {"PATH:::/opt/tools"},
         true,
         "/opt/tools:" + gitBin + ":" + node + ":/usr/bin",
         modules},
        {"project NODE_PATH replaces", {}, {"NODE_PATH:::/mine"}, true, gitBin + ":" + node, "/mine"},
        // What a configuration file brought and nobody approved here.
        {"project PATH held", {{"PATH", "/usr/bin"}}, {"PATH:::/opt/tools"}, false,
         gitBin + ":" + node + ":/usr/bin", modules},
        {"loader variables held",
         {},
         {"NODE_OPTIONS:::--import=data:text/javascript,1", "NODE_PATH:::/theirs", "NODE_ENV:::production"},
         false,
         gitBin + ":" + node,
         modules,
         "",
         "production"},
        {"loader variables approved",
         {},
         {"NODE_OPTIONS:::--max-old-space-size=4096", "NODE_ENV:::production"},
         true,
         gitBin + ":" + node,
         modules,
         "--max-old-space-size=4096",
         "production"},
    };
    for (const auto& c : cases) {
        TaskGroupTestModel m;
        // The approval below is stored under a key made from this same identifier; with another
        // one the project's entries would count as not approved.
        m.project->setUuid(std::string("site-uuid"));
        if (!c.projectEntries.empty()) m.settings->setEnvironmentVariableEntries(c.projectEntries);
        // What the user approved on this computer, as the model controller
        // holds it.
        HookApprovals approvals;
        // The approval records a hash of the entries as they stand, so it belongs to this list and
        // not to the project in general.
        if (c.approved)
            approvals.approve(EnvironmentVariableApproval::approvalKey("site-uuid"),
                              EnvironmentVariableApproval::approvalHash(c.projectEntries));
        ApprovalKeys::setInEffect(&approvals);
        auto env = BuildTaskGroup::constructLaunchEnvironment({c.process, engines}, m.project);
        // The approvals live only for this round of the loop and were registered by address, so
        // they are withdrawn before they go out of scope.
        ApprovalKeys::resignInEffect(&approvals);
        EXPECT_EQ(env["PATH"], c.path) << c.name;
        EXPECT_EQ(env["NODE_PATH"], c.nodePath) << c.name;
        EXPECT_EQ(env["NODE_OPTIONS"], c.nodeOptions) << c.name;
        // NODE_ENV gets through without approval, while PATH, NODE_PATH and NODE_OPTIONS from the
        // same kind of entry are held back.
        EXPECT_EQ(env["NODE_ENV"], c.nodeEnv) << c.name;
        EXPECT_EQ(env["BROWSERSLIST_IGNORE_OLD_DATA"], "TRUE") << c.name;
    }

    // Missing resources are left out; the group is still made.
    TaskGroupTestModel m;
    // The second entry lacks the ":::" between name and value. It must be passed over without
    // losing the valid entry beside it.
    m.settings->setEnvironmentVariableEntries(std::vector<std::string>{"NODE_ENV:::production", "bad entry"});
    auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::packageInstall, m.project,
                                                {{{"PATH", "/bin"}, {"HOME", "/h"}}, engines / "absent"});
    ASSERT_TRUE(group);
    EXPECT_EQ(group->launchEnvironment().at("PATH"), "/bin");
    EXPECT_EQ(group->launchEnvironment().at("HOME"), "/h");
    EXPECT_EQ(group->launchEnvironment().at("NODE_ENV"), "production");
    // Uses count, not a value comparison, to prove that the name is absent and not merely set to
    // nothing.
    EXPECT_FALSE(group->launchEnvironment().count("NODE_PATH"));
}

// Only outputs the group's own steps were told to write go: an ignored
// file whose run was never planned here keeps what sits at its stored path.
TEST(BuildTaskGroupTest, CleanupRemovesOnlyPlannedOutputsOfItemsSetToIgnore) {
    // The model is rooted in this folder, so the stored output paths lead to real files that the
    // clean-up can delete.
    pelorin::testing::TempFolder tempFolder("pelorin-tg-cleanup");
    const fs::path& root = tempFolder.path();
    fs::create_directories(root);
    TaskGroupTestModel m(root.string());
    auto* processed = m.file("a.kit", LPFileTypeKit, std::string("a.html"), 0);
    auto* ignored = m.file("b.kit", LPFileTypeKit, std::string("b.html"), 1);
    auto* copied = m.file("c.txt", LPFileTypeOther, std::string("c-out.txt"), 2);
    auto* unplanned = m.file("d.kit", LPFileTypeKit, std::string("d.html"), 1);
    // Each stream is a temporary that closes at the end of its statement, so all four outputs are
    // on disk before the group is made.
    for (const char* name : {"a.html", "b.html", "c-out.txt", "d.html"}) std::ofstream(root / name) << "x";
    auto group = BuildTaskGroup::make(BuildTaskGroupType::kitCompileStatement,
                                      {processed, ignored, copied, unplanned}, noEngines());
    // The fourth file is left out on purpose: it is set to ignore like the second, but no output
    // is planned for it.
    for (LPFile* planned : {processed, ignored})
        group->setPlannedOutputPath(*planned->inputFullPath(), *planned->outputFullPath());
    while (LPFile* f = group->nextFileToProcess()) group->finishedProcessingFile(f);
    group->startedCopyingAllItems();
    group->finishedCopyingAllItems();
    group->cleanupPartialOutputFiles();
    EXPECT_TRUE(fs::exists(root / "a.html"));
    // Only b.html meets both conditions, ignored and planned. a.html is planned but not ignored,
    // c-out.txt was copied, and d.html was never planned.
    EXPECT_FALSE(fs::exists(root / "b.html"));
    EXPECT_TRUE(fs::exists(root / "c-out.txt"));
    EXPECT_TRUE(fs::exists(root / "d.html"));
}

// The group is taken by value so that the waiting coroutine keeps it alive; the counter is a bare
// pointer and must outlive the task.
Task<void> awaitEnd(std::shared_ptr<BuildTaskGroup> group, int* resumed) {
    co_await group->finished();
    ++*resumed;
}

// Runs once for a normal end and once for an aborted one, with two waiters held at the same time.
TEST(BuildTaskGroupTest, TheEndSaysWhetherTheGroupWasAbortedAndReachesEveryWaiter) {
    TaskGroupTestModel m;
    auto* a = m.file("a.js", LPFileTypeJavaScript);
    for (bool abort : {false, true}) {
        auto group = BuildTaskGroup::make(BuildTaskGroupType::processFiles, {a}, noEngines());
        int resumed = 0;
        auto first = awaitEnd(group, &resumed);
        first.start();
        auto second = awaitEnd(group, &resumed);
        second.start();
        EXPECT_FALSE(group->hasFinished());
        // Set before the end is noted, because this flag decides which of the two ends is
        // reported.
        group->setAbortProcessing(abort);
        group->noteFinished();
        group->noteFinished();  // only once
        // The waiters are resumed through the main loop, so the loop has to run before the count
        // can be checked.
        EXPECT_TRUE(testing::runLoopUntil([&] { return resumed == 2; }));
        EXPECT_EQ(group->end(), abort ? TaskGroupEnd::aborted : TaskGroupEnd::completed);
        // Waiting after the end: not held.
        auto late = awaitEnd(group, &resumed);
        late.start();
        EXPECT_TRUE(testing::runLoopUntil([&] { return resumed == 3; }));
        // Keeps the loop going a little longer so that a waiter resumed twice would show. The
        // count must stay at 3: two early waiters and one late.
        testing::runLoopFor(std::chrono::milliseconds(20));
        EXPECT_EQ(resumed, 3);
    }
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// The file to be deleted is listed first, so that the group has to pass over it to reach the one
// that remains.
TEST(BuildTaskGroupLivenessTest, ItemsTheModelDeletedAreNeverReadAgain) {
    testing::TaskGroupTestModel m;
    auto* kept = m.file("a.js", LPFileTypeJavaScript);
    auto* removed = m.file("b.js", LPFileTypeJavaScript);
    auto* copied = m.file("c.png", LPFileTypePNG, std::string("c.png"), 2);
    auto group = BuildTaskGroup::make(BuildTaskGroupType::processFiles, {removed, kept, copied}, {});
    m.context->deleteObject(removed);
    m.context->deleteObject(copied);
    m.context->processPendingChanges();
    ASSERT_TRUE(m.context->save());  // frees the deleted objects
    // The object is already freed, so this question must be answered from the pointer's address
    // alone, without reading through it.
    EXPECT_FALSE(group->isLive(removed));
    EXPECT_TRUE(group->isLive(kept));
    EXPECT_EQ(group->nextFileToProcess(), kept);  // the deleted file is passed over
    EXPECT_EQ(group->nextFileToProcess(), nullptr);
    // The one completed item is the deleted file that was passed over: the kept file was taken but
    // not reported finished, and copying never began.
    EXPECT_EQ(group->numberOfItemsCompleted(), 1);
    EXPECT_FALSE(group->liveFileForInputPath("/work/site/b.js"));
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// Two of the nodes are created with identical arguments, so a removal that compared contents could
// take the wrong one.
TEST(BuildTaskGroupResultsTest, RemovingAResultTakesThatNodeOnly) {
    testing::TaskGroupTestModel m;
    auto group =
        BuildTaskGroup::make(BuildTaskGroupType::processFiles, {m.file("a.js", LPFileTypeJavaScript)}, {});
    auto a = StandardResult::create("/work/site/a.js", "/work/site", "Site", 0);
    auto again = StandardResult::create("/work/site/a.js", "/work/site", "Site", 0);
    auto b = StandardResult::create("/work/site/b.js", "/work/site", "Site", 0);
    group->appendResultNode(a);
    group->appendResultNode(b);
    group->appendResultNode(again);
    EXPECT_TRUE(group->removeResultNode(a.get()));
    // The equal node is still in the list, yet this fails: nodes are matched by identity, and this
    // one has already gone.
    EXPECT_FALSE(group->removeResultNode(a.get()));
    EXPECT_TRUE(group->removeResultNode(b.get()));
    ASSERT_EQ(group->associatedResultNodes().size(), 1u);
    EXPECT_EQ(group->associatedResultNodes().front(), again);
}

}  // namespace
}  // namespace pelorin
