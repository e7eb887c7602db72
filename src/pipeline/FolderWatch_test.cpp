// The compiler's folder watching (FolderWatch, driven through the compiler)
// against a real store, real folders and, where the watcher matters, real
// inotify.
#include "pipeline/Compiler.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "BuildPaths.h"
#include "indexing/FolderWatcher.h"
#include "indexing/ProjectBatchRunner.h"
#include "model/Bookmark.h"
#include "model/ControllerTestFixture.h"
#include "model/FetchTemplates.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelLookups.h"
#include "model/ProjectLifecycle.h"
#include "pipeline/CompilerListener.h"
#include "pipeline/FolderWatch.h"
#include "platform/Hash.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t kFile = FolderChangeFlagItemIsFile;
constexpr std::uint64_t kDir = FolderChangeFlagItemIsDir;

class CompilerWatching : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ModelController& c = start();
        ProjectBatchRunner::install(c);
        site_ = (root_ / "site").string();
        fs::copy(fs::path(PELORIN_TESTDATA_DIR) / "projects" / "site", site_, fs::copy_options::recursive);
        fs::create_directories(site_ + "/node_modules/pkg");
        c.queue().addNewProjects({site_});
        settle();
        ASSERT_NE(file("/css/style.scss"), nullptr);
        compiler_ = std::make_unique<Compiler>(
            c, Compiler::Options{0.05, [this](const std::string& line) { console_.push_back(line); }});
        refreshes_ =
            NotificationCenter::defaultCenter().observe(ModelController::StartedRefreshingNotification,
                                                        nullptr, [this](const Notification&) { ++started_; });
    }
    void TearDown() override {
        compiler_.reset();
        ControllerTest::TearDown();
    }

    void settle() {
        ASSERT_TRUE(runLoopUntil([&] { return controller_->queue().isIdle(); }, 20s));
    }
    LPFile* file(const std::string& relative) {
        auto found = ModelLookups::projectContaining(site_ + relative, false, &main());
        return found.item && found.item->isKindOf(LPFile::entityName()) ? static_cast<LPFile*>(found.item)
                                                                        : nullptr;
    }
    void write(const std::string& relative, const std::string& text) {
        fs::create_directories(fs::path(site_ + relative).parent_path());
        std::ofstream(site_ + relative) << text;
    }
    // One batch, as the watcher delivers it.
    void deliver(const std::vector<FolderChange>& events) {
        compiler_->folderWatch().pathWatcherNoticedEvents(compiler_->pathWatcher(), events);
        // What the batch started runs before the model is waited for.
        ASSERT_TRUE(runLoopUntil([&] { return !compiler_->isCheckingConfigurationFiles(); }, 20s));
        bool flushed = false;
        MainLoop::post([&] { flushed = true; });
        ASSERT_TRUE(runLoopUntil([&] { return flushed; }, 20s));
        settle();
    }
    static FolderChange event(const std::string& path, std::uint64_t flags) {
        FolderChange e;
        e.eventPath = path;
        e.eventFlags = flags;
        return e;
    }

    std::string site_;
    std::unique_ptr<Compiler> compiler_;
    std::vector<std::string> console_;
    Subscription refreshes_;
    int started_ = 0;
};

TEST_F(CompilerWatching, NoiseNeverCausesModelWork) {
    const std::uint64_t created = FolderChangeFlagItemCreated | kFile;
    for (const std::string relative :
         {"/.git/objects/ab", "/css/.DS_Store", "/css/new.scss.tmp", "/img/a.png.bak", "/logs/DEBUG.LOG",
          "/css/x-pn-source-map-reference.css", "/.sass-cache/a/b.scss", "/node_modules/pkg/index.js",
          "/.config.pelorin3.tmp-abcdefghij", "/css/.style.scss.tmp-0123456789"}) {
        write(relative, "x");
        deliver({event(site_ + relative, created)});
        EXPECT_EQ(started_, 0) << relative;
    }
    // A new file anywhere else is taken into its project on its own.
    write("/css/new.scss", "a{}");
    deliver({event(site_ + "/css/new.scss", created)});
    EXPECT_EQ(started_, 0);
    EXPECT_NE(file("/css/new.scss"), nullptr);
}

TEST_F(CompilerWatching, RemovedAndRenamedItems) {
    // Deleting a known file takes it out of the model; an unknown path does nothing.
    fs::remove(site_ + "/js/app.js");
    deliver({event(site_ + "/js/app.js", FolderChangeFlagItemRemoved | kFile),
             event(site_ + "/js/never.js", FolderChangeFlagItemRemoved | kFile)});
    EXPECT_EQ(file("/js/app.js"), nullptr);
    EXPECT_EQ(started_, 0);

    // A file moved elsewhere whose bookmark does not find it: it leaves the
    // model, and its new place is taken in as new.
    fs::create_directories(site_ + "/styles");
    fs::rename(site_ + "/css/style.scss", site_ + "/styles/style.scss");
    deliver({event(site_ + "/css/style.scss", FolderChangeFlagItemRenamed | kFile),
             event(site_ + "/styles/style.scss", FolderChangeFlagItemRenamed | kFile)});
    EXPECT_EQ(file("/css/style.scss"), nullptr);
    EXPECT_NE(file("/styles/style.scss"), nullptr);
    // The old name of a moved item that the model does not know: nothing.
    deliver({event(site_ + "/gone.scss", FolderChangeFlagItemRenamed | kFile)});
    EXPECT_EQ(started_, 0);
}

// A known item that moved where its project does not index it (out of the
// project, into a skipped folder, or nowhere to be found) leaves the model
// at once, without a refresh; one moved within the project is followed.
TEST_F(CompilerWatching, ItemsMovedWhereTheProjectDoesNotIndexThemLeaveTheModel) {
    fs::create_directories(root_ / "outside");
    write("/js/b.js", "1;");
    write("/js/c.js", "1;");
    write("/js/d.js", "1;");
    controller_->queue().refreshProjectsOrFrameworks({controller_->entityForProjectOrFramework(site_)});
    settle();
    const int before = started_;
    struct Case {
        const char* from;
        std::string to;  // empty: deleted, the move is not followed
    } cases[] = {
        {"/js/b.js", (root_ / "outside/b.js").string()},
        {"/js/c.js", site_ + "/node_modules/pkg/c.js"},
        {"/js/d.js", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        ASSERT_NE(file(c.from), nullptr);
        if (c.to.empty()) {
            fs::remove(site_ + c.from);
        } else {
            fs::rename(site_ + c.from, c.to);
            Bookmark::noteLocation(c.to);  // as the watcher does for a move it follows
        }
        deliver({event(site_ + c.from, FolderChangeFlagItemRenamed | kFile)});
        EXPECT_EQ(file(c.from), nullptr);
        EXPECT_EQ(started_, before);
    }
    fs::create_directories(site_ + "/scripts");
    fs::rename(site_ + "/js/app.js", site_ + "/scripts/app.js");
    Bookmark::noteLocation(site_ + "/scripts/app.js");
    deliver({event(site_ + "/js/app.js", FolderChangeFlagItemRenamed | kFile)});
    EXPECT_EQ(started_, before + 1);
    EXPECT_NE(file("/scripts/app.js"), nullptr);
}

// A saved stylesheet is relinked whether it is built or not: a file it now
// imports takes the imported files' action at once.
TEST_F(CompilerWatching, ASavedFileIsRelinkedWhetherBuiltOrNot) {
    write("/css/theme.scss", "$accent: red;");
    controller_->queue().refreshProjectsOrFrameworks({controller_->entityForProjectOrFramework(site_)});
    settle();
    ASSERT_NE(file("/css/theme.scss"), nullptr);
    ASSERT_EQ(file("/css/theme.scss")->outputAction(), 0);
    ASSERT_EQ(file("/css/style.scss")->outputAction(), 0);
    const int before = started_;

    write("/css/style.scss", "@import \"partial\";\n@import \"theme\";\nbody { color: $ink; }");
    deliver({event(site_ + "/css/style.scss", FolderChangeFlagItemModified | kFile)});
    EXPECT_EQ(file("/css/theme.scss")->outputAction(), 1);
    EXPECT_EQ(file("/css/style.scss")->imports().size(), 2u);
    EXPECT_EQ(started_, before);
}

TEST_F(CompilerWatching, ConfigurationFileEditsAreNoticedByContent) {
    const std::string config = site_ + "/config.pelorin3";
    ASSERT_TRUE(fs::exists(config));
    const FolderChange modified = event(config, FolderChangeFlagItemModified | kFile);
    deliver({modified});  // the first event after start always counts
    EXPECT_EQ(started_, 1);
    deliver({modified});  // same bytes: nothing to do
    EXPECT_EQ(started_, 1);
    std::string text;
    {
        std::ifstream in(config);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(config) << text << "\n";
    deliver({modified});
    EXPECT_EQ(started_, 2);

    // Our own write (told right after it is made) is not noticed, however
    // many events it gives; an edit by hand right after it is, even when
    // both arrive in one batch.
    std::ofstream(config) << text << "\n\n";
    compiler_->skipNextChange(config);
    deliver({modified});
    deliver({modified});
    EXPECT_EQ(started_, 2);
    std::ofstream(config) << text << "\n\n\n";
    compiler_->skipNextChange(config);
    std::ofstream(config) << text;
    deliver({modified});
    EXPECT_EQ(started_, 3);

    // Told with the digest of what was written, the file is not read back:
    // the write is passed over, a later edit by hand is noticed.
    const std::string written = text + "\n\n\n\n";
    std::ofstream(config) << written;
    compiler_->skipNextChange(config, sha256Hex(written));
    deliver({modified});
    EXPECT_EQ(started_, 3);
    std::ofstream(config) << text;
    deliver({modified});
    EXPECT_EQ(started_, 4);

    // Writes made back to back, each told before it lands: the second is
    // told before the watcher reports the first. Neither is taken for an
    // edit by hand; an edit that restores what the first wrote, once the
    // second was seen, is.
    const std::string first = text + "\n1", second = text + "\n2";
    compiler_->skipNextChange(config, sha256Hex(first));
    std::ofstream(config) << first;
    compiler_->skipNextChange(config, sha256Hex(second));
    deliver({modified});
    std::ofstream(config) << second;
    deliver({modified});
    EXPECT_EQ(started_, 4);
    std::ofstream(config) << first;
    deliver({modified});
    EXPECT_EQ(started_, 5);
    std::ofstream(config) << text;
    deliver({modified});
    EXPECT_EQ(started_, 6);

    // A busy main loop: the word of a write, posted before the write landed,
    // is still queued when the watcher's batch that reads the file is
    // handled. The write is still ours.
    const std::string queued = text + "\nqueued";
    MainLoop::post([&] { compiler_->skipNextChange(config, sha256Hex(queued)); });
    std::ofstream(config) << queued;
    deliver({modified});
    EXPECT_EQ(started_, 6);
    std::ofstream(config) << text;
    deliver({modified});
    EXPECT_EQ(started_, 7);

    // Once its project is removed, the file's content is new again.
    deliver({modified});
    EXPECT_EQ(started_, 7);
    NotificationCenter::defaultCenter().post(ModelController::WillRemoveProjectOrFrameworkNotification,
                                             nullptr, {{"rootFolderPath", std::any(site_)}});
    deliver({modified});
    EXPECT_EQ(started_, 8);
}

// A named pipe put where the configuration file was is looked at without
// waiting for a writer: the change is passed on and nothing blocks.
TEST_F(CompilerWatching, APipeAsTheConfigurationFileBlocksNothing) {
    const std::string config = site_ + "/config.pelorin3";
    fs::remove(config);
    ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
    deliver({event(config, FolderChangeFlagItemCreated | kFile)});
    EXPECT_EQ(started_, 1);
    // Taking its content as known does not wait either.
    compiler_->skipNextChange(config);
}

// Observers hear of each change of the switch once, however often it is set
// to what it already is, and nothing after their handle ends.
TEST_F(CompilerWatching, ObserversHearEachChangeOfThePauseSwitchOnce) {
    std::vector<bool> first, second;
    Subscription a = compiler_->observePathWatcherIsPaused([&](bool paused) { first.push_back(paused); });
    Subscription b = compiler_->observePathWatcherIsPaused([&](bool paused) { second.push_back(paused); });
    for (bool paused : {true, true, false, false, true}) compiler_->setPathWatcherIsPaused(paused);
    EXPECT_EQ(first, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(second, first);
    b.cancel();
    compiler_->setPathWatcherIsPaused(false);
    EXPECT_EQ(first, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(second.size(), 3u);
    EXPECT_FALSE(compiler_->pathWatcherIsPaused());
}

TEST_F(CompilerWatching, PausedChangesAreDroppedForGoodAndSkippedChangesAreDropped) {
    write("/css/a.scss", "a{}");
    compiler_->setPathWatcherIsPaused(true);
    deliver({event(site_ + "/css/a.scss", FolderChangeFlagItemCreated | kFile)});
    EXPECT_EQ(file("/css/a.scss"), nullptr);
    compiler_->setPathWatcherIsPaused(false);
    settle();
    EXPECT_EQ(file("/css/a.scss"), nullptr) << "resuming replays nothing";
    deliver({event(site_ + "/css/a.scss", FolderChangeFlagItemCreated | kFile)});
    EXPECT_NE(file("/css/a.scss"), nullptr) << "a change after resuming is acted on";

    // Watching the folder that holds a skipped path, or no longer watching
    // it, clears every count of the path. (The folder is not left watched:
    // the model controller here does not tell the compiler of its own
    // writes, so the real watcher would report them.)
    struct Clearing {
        const char* relative;
        std::function<void()> clear;
    } clearings[] = {
        {"/css/b.scss",
         [&] {
             compiler_->watchFolder(site_);
             compiler_->stopWatchingFolders({site_});
         }},
        {"/css/c.scss", [&] { compiler_->stopWatchingFolders({site_}); }},
    };
    for (const Clearing& c : clearings) {
        SCOPED_TRACE(c.relative);
        write(c.relative, "b{}");
        compiler_->skipNextChange(site_ + c.relative);
        compiler_->skipNextChange(site_ + c.relative);
        deliver({event(site_ + c.relative, FolderChangeFlagItemCreated | kFile)});
        EXPECT_EQ(file(c.relative), nullptr);
        c.clear();
        EXPECT_TRUE(compiler_->proximateSkipPaths().empty());
        deliver({event(site_ + c.relative, FolderChangeFlagItemCreated | kFile)});
        EXPECT_NE(file(c.relative), nullptr);
    }
}

TEST_F(CompilerWatching, AHandledPathRestsForAMoment) {
    const std::string path = site_ + "/css/style.scss";
    const FolderChange saved = event(path, FolderChangeFlagItemModified | kFile);
    deliver({saved, saved});
    EXPECT_EQ(compiler_->recentlyHandledPaths().count(path), 1u);
    ASSERT_TRUE(runLoopUntil([&] { return compiler_->recentlyHandledPaths().empty(); }, 10s));
}

TEST_F(CompilerWatching, ChangesWhileTheModelIsBusyWaitForIt) {
    settle();
    controller_->queue().setBusy(true);
    compiler_->folderWatch().pathWatcherNoticedEvents(
        compiler_->pathWatcher(),
        {event(site_ + "/css/_partial.scss", FolderChangeFlagItemModified | kFile)});
    EXPECT_EQ(compiler_->busyQueueCount(), 1u);
    // Work the model had asked for meanwhile may run first: the change
    // waits for that too.
    controller_->queue().setBusy(false);
    EXPECT_TRUE(runLoopUntil([&] { return compiler_->busyQueueCount() == 0; }, 20s));
}

// Records what reached the browsers, and how many refreshes had begun then.
struct BrowserRefreshes : BrowserRefreshListener {
    explicit BrowserRefreshes(const int& started) : started(started) {}
    void changedFilesShouldReachBrowsers(const std::vector<std::string>& paths, bool) override {
        calls.push_back(paths);
        refreshesStartedAtCall.push_back(started);
    }
    // No page was sent anything.
    bool pagesShowStylesheet(const std::string&) const override { return false; }
    FetchWait whenPagesFetched(const std::vector<std::string>&, std::function<void()>) override {
        return nullptr;
    }
    const int& started;
    std::vector<std::vector<std::string>> calls;
    std::vector<int> refreshesStartedAtCall;
};

// An editor's save through a temporary file whose creation and rename over
// the file come in two batches: the first took the temporary file in as
// new; the rename is a save of the file it replaced, which keeps its place
// in the model, and the temporary item goes.
TEST_F(CompilerWatching, ATemporaryFileRenamedOverAKnownFileInALaterBatchIsASaveOfIt) {
    const std::string temporary = site_ + "/js/.app.js.swx";
    const std::string saved = site_ + "/js/app.js";
    const ObjectID id = file("/js/app.js")->objectID();
    file("/js/app.js")->setOutputAction(std::int64_t{1});  // nothing to build: a save reaches the browsers
    main().processPendingChanges();
    BrowserRefreshes browsers(started_);
    compiler_->setBrowserRefreshListener(&browsers);
    const std::uint64_t renamed = FolderChangeFlagItemRenamed | kFile;
    struct Case {
        const char* order;
        bool temporaryFirst;
    } cases[] = {{"the temporary name first", true}, {"the file's name first", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const int before = started_;
        browsers.calls.clear();
        write("/js/.app.js.swx", "saved;");
        deliver({event(temporary, FolderChangeFlagItemCreated | kFile)});
        ASSERT_NE(file("/js/.app.js.swx"), nullptr);
        fs::rename(temporary, saved);
        if (c.temporaryFirst)
            deliver({event(temporary, renamed), event(saved, renamed)});
        else
            deliver({event(saved, renamed), event(temporary, renamed)});
        EXPECT_EQ(file("/js/.app.js.swx"), nullptr);
        ASSERT_NE(file("/js/app.js"), nullptr);
        EXPECT_EQ(file("/js/app.js")->objectID(), id);
        EXPECT_EQ(file("/js/app.js")->outputAction(), 1) << "the file's settings stay";
        EXPECT_EQ(started_, before) << "no refresh";
        ASSERT_TRUE(runLoopUntil([&] { return !browsers.calls.empty(); }, 20s)) << "the save is acted on";
        EXPECT_EQ(browsers.calls.front(), std::vector<std::string>{saved});
    }
    compiler_->setBrowserRefreshListener(nullptr);
}

// A batch of hundreds of changes is acted on a part at a time, in order,
// with other work between its parts; a batch behind it waits for its end.
// It ends as it would in one go: each changed file noticed once and all of
// them together, removed files out of the model, and the new files of the
// batch behind brought in by one refresh.
// Gives the project's configuration file entries for 6,000 more files, as
// large a file as a large project's.
void makeConfigurationFileLarge(const std::string& site) {
    std::ifstream in(site + "/config.pelorin3");
    std::stringstream text;
    text << in.rdbuf();
    std::optional<Value> config = parseJson(text.str());
    ASSERT_TRUE(config && config->isDictionary());
    Value::Dictionary& files = *(*config->dictionaryPtr())["files"].dictionaryPtr();
    for (int i = 0; i < 6000; ++i)
        files["/gone/f" + std::to_string(i) + ".js"] = Value(Value::Dictionary{{"ft", Value(std::int64_t{64})}});
    std::ofstream(site + "/config.tmp", std::ios::trunc) << writeJson(*config);
    fs::rename(site + "/config.tmp", site + "/config.pelorin3");
}

// A large project's configuration file is read off the main loop before
// new items are taken in, and the batch waits for it: it then goes on where
// it stopped, each new file taken in once, and the batch behind it after
// it. A project removed while its batch waits takes nothing in.
TEST_F(CompilerWatching, ABatchWaitingForALargeConfigurationFileGoesOnWhereItStopped) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "the project removed meanwhile" : "the project kept");
        if (removed) {
            // A project of its own.
            site_ = (root_ / "site2").string();
            fs::copy(fs::path(PELORIN_TESTDATA_DIR) / "projects" / "site", site_, fs::copy_options::recursive);
            controller_->queue().addNewProjects({site_});
            settle();
            ASSERT_NE(file("/css/style.scss"), nullptr);
        }
        makeConfigurationFileLarge(site_);
        const std::uint64_t created = FolderChangeFlagItemCreated | kFile;
        const std::vector<std::string> names = {"/css/new1.scss", "/js/new2.js", "/css/new3.scss"};
        for (const std::string& name : names) write(name, "a { b: c; }");

        compiler_->folderWatch().pathWatcherNoticedEvents(compiler_->pathWatcher(),
                                            {event(site_ + names[0], created), event(site_ + names[1], created)});
        compiler_->folderWatch().pathWatcherNoticedEvents(compiler_->pathWatcher(), {event(site_ + names[2], created)});
        EXPECT_EQ(file(names[0]), nullptr) << "taken in before the file was read";
        EXPECT_EQ(compiler_->pendingBatchCount(), 2u);
        if (removed) controller_->lifecycle().remove(controller_->entityForProjectOrFramework(site_), true);
        ASSERT_TRUE(
            runLoopUntil([&] { return !compiler_->hasQueuedWork() && controller_->queue().isIdle(); }, 30s));
        for (const std::string& name : names)
            EXPECT_EQ(FetchTemplates::itemByInputFullPathIncludingShadows(main(), site_ + name).size(), removed ? 0u : 1u)
                << name;
        EXPECT_EQ(controller_->entityForProjectOrFramework(site_) == nullptr, removed);
        EXPECT_EQ(started_, 0) << "taken in without a refresh";
    }
}

TEST_F(CompilerWatching, ABigBatchIsActedOnOverSeveralTurnsInOrderAndEndsTheSame) {
    constexpr int count = 300;
    constexpr int removed = 40;
    auto relative = [](int i) { return "/many/f" + std::to_string(i) + ".txt"; };
    for (int i = 0; i < count; ++i) write(relative(i), "x");
    controller_->queue().refreshProjectsOrFrameworks({controller_->entityForProjectOrFramework(site_)});
    settle();
    for (int i = 0; i < count; ++i) {
        LPFile* f = file(relative(i));
        ASSERT_NE(f, nullptr) << relative(i);
        f->setOutputAction(std::int64_t{1});  // nothing to build: a change reaches the browsers
    }
    main().processPendingChanges();
    BrowserRefreshes browsers(started_);
    compiler_->setBrowserRefreshListener(&browsers);
    struct TurnGuard {
        TurnGuard() { Compiler::setBatchTurnForTesting(std::chrono::microseconds(1)); }
        ~TurnGuard() { Compiler::setBatchTurnForTesting(Compiler::batchTurn); }
    } shortTurns;

    // Saved files in a shuffled order, each twice, and removed files.
    std::vector<int> saved;
    for (int i = removed; i < count; ++i) saved.push_back((i * 7919) % (count - removed) + removed);
    std::vector<FolderChange> big;
    for (int round = 0; round < 2; ++round)
        for (int i : saved) big.push_back(event(site_ + relative(i), FolderChangeFlagItemModified | kFile));
    for (int i = 0; i < removed; ++i) {
        fs::remove(site_ + relative(i));
        big.push_back(event(site_ + relative(i), FolderChangeFlagItemRemoved | kFile));
    }
    write("/many/new.txt", "x");
    write("/many/new2.txt", "x");
    const int before = started_;

    compiler_->folderWatch().pathWatcherNoticedEvents(compiler_->pathWatcher(), big);
    EXPECT_EQ(compiler_->pendingBatchCount(), 1u) << "the whole batch was acted on in one block";
    compiler_->folderWatch().pathWatcherNoticedEvents(
        compiler_->pathWatcher(), {event(site_ + "/many/new.txt", FolderChangeFlagItemCreated | kFile),
                                   event(site_ + "/many/new2.txt", FolderChangeFlagItemCreated | kFile)});
    EXPECT_EQ(compiler_->pendingBatchCount(), 2u);
    EXPECT_EQ(started_, before) << "the batch behind did not wait";
    bool ranBetweenParts = false;
    MainLoop::post([&] { ranBetweenParts = compiler_->pendingBatchCount() == 2; });
    ASSERT_TRUE(runLoopUntil([&] { return !compiler_->hasQueuedWork(); }, 30s));
    settle();
    EXPECT_TRUE(ranBetweenParts);

    std::vector<std::string> expected;
    expected.reserve(saved.size());
    for (int i : saved) expected.push_back(site_ + relative(i));
    ASSERT_EQ(browsers.calls.size(), 1u);
    EXPECT_EQ(browsers.calls[0], expected);
    EXPECT_EQ(browsers.refreshesStartedAtCall[0], before);
    for (int i = 0; i < removed; ++i) EXPECT_EQ(file(relative(i)), nullptr) << relative(i);
    EXPECT_NE(file(relative(removed)), nullptr);
    EXPECT_NE(file("/many/new.txt"), nullptr);
    EXPECT_NE(file("/many/new2.txt"), nullptr);
    EXPECT_EQ(started_, before) << "new files are taken in without a refresh";
    // The saved files and the two taken in.
    EXPECT_EQ(compiler_->recentlyHandledPaths().size(), saved.size() + 2);
    compiler_->setBrowserRefreshListener(nullptr);
}

// A refresh that ends while a big batch is still being acted on has found
// what the rest of the batch reports: those items are the refresh's to
// build, whether their changes were kept during the refresh or not yet
// reached; a change to an item it did not find is acted on.
TEST_F(CompilerWatching, ARefreshEndingWithinABigBatchTakesTheItemsItFound) {
    constexpr int count = 200;
    auto relative = [](int i) { return "/fresh/g" + std::to_string(i) + ".txt"; };
    for (int i = 0; i < count; ++i) write(relative(i), "x");
    LPProject* project = controller_->entityForProjectOrFramework(site_);
    controller_->queue().refreshProjectsOrFrameworks({project});
    settle();
    LPFile* other = file("/js/app.js");
    ASSERT_NE(other, nullptr);
    other->setOutputAction(std::int64_t{1});
    // As a refresh leaves them when it watches the folder again.
    for (int i = 0; i < count; ++i) {
        LPFile* f = file(relative(i));
        ASSERT_NE(f, nullptr) << relative(i);
        f->setOutputAction(std::int64_t{1});
        project->addItemsToProcessAfterRefreshingObject(f);
    }
    main().processPendingChanges();
    BrowserRefreshes browsers(started_);
    compiler_->setBrowserRefreshListener(&browsers);
    compiler_->watchFolder(site_);
    ASSERT_TRUE(runLoopUntil([&] { return compiler_->pathWatcher().watchedFolderCount() > 0; }, 10s));
    compiler_->holdChangesDuringRefresh(site_);
    ASSERT_TRUE(compiler_->isHeldForRefresh(site_));
    struct TurnGuard {
        TurnGuard() { Compiler::setBatchTurnForTesting(std::chrono::microseconds(1)); }
        ~TurnGuard() { Compiler::setBatchTurnForTesting(Compiler::batchTurn); }
    } shortTurns;

    std::vector<FolderChange> big;
    for (int i = 0; i < count; ++i) {
        big.push_back(event(site_ + relative(i), FolderChangeFlagItemCreated | kFile));
        if (i == count / 2) big.push_back(event(site_ + "/js/app.js", FolderChangeFlagItemModified | kFile));
    }
    const int before = started_;
    compiler_->folderWatch().pathWatcherNoticedEvents(compiler_->pathWatcher(), big);
    // The refresh ends a few turns in.
    int turns = 0;
    std::function<void()> endRefresh = [&] {
        if (++turns < 10) return MainLoop::post(endRefresh);
        compiler_->watchFolder(site_);
    };
    MainLoop::post(endRefresh);
    ASSERT_TRUE(runLoopUntil([&] { return turns >= 10 && !compiler_->hasQueuedWork(); }, 30s));
    EXPECT_FALSE(compiler_->isHeldForRefresh(site_));
    settle();

    ASSERT_EQ(browsers.calls.size(), 1u);
    EXPECT_EQ(browsers.calls[0], std::vector<std::string>{site_ + "/js/app.js"});
    EXPECT_EQ(started_, before);
    compiler_->setBrowserRefreshListener(nullptr);
    compiler_->stopWatchingFolders({site_});
}

// The whole road on real inotify: a folder made with a file in it, a file
// deleted, and lost events, each reaching the model.
TEST_F(CompilerWatching, RealWatcherKeepsTheModelInStep) {
    compiler_->watchFolder(site_);
    ASSERT_TRUE(runLoopUntil([&] { return compiler_->pathWatcher().watchedFolderCount() > 0; }, 10s));
    write("/pages/about/index.html", "<p>hi</p>");
    ASSERT_TRUE(
        runLoopUntil([&] { return controller_->queue().isIdle() && file("/pages/about/index.html"); }, 20s));
    fs::remove(site_ + "/js/app.js");
    ASSERT_TRUE(runLoopUntil([&] { return file("/js/app.js") == nullptr; }, 20s));

    // Events of the real watcher may still be on their way: a compiler that
    // watches nothing takes the lost-events report.
    compiler_ = std::make_unique<Compiler>(*controller_);
    settle();
    const int before = started_;
    deliver({event(site_, FolderChangeFlagMustScanSubDirs | FolderChangeFlagKernelDropped | kDir)});
    EXPECT_EQ(started_, before + 1);
}

}  // namespace
}  // namespace pelorin::testing
