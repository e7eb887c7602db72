// Configuration files follow the model: real files in a real folder, the
// main loop's real timers (with a short delay, and once with the real one).
#include "model/ConfigFileSync.h"
#include "model/HookApprovalKeeper.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ProjectBatchSteps.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <fstream>

#include "model/ConfigFileRepresentation.h"
#include "model/ConfigFileWriter.h"
#include "model/ControllerTestFixture.h"
#include "model/ModelBatchRunner.h"
#include "platform/MainLoopWorkQueue.h"
#include "platform/Task.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts the configuration files written (each write tells the watcher to
// skip the written path first).
class CountingBridge : public HeadlessAppBridge {
public:
    CountingBridge() : HeadlessAppBridge([](const std::string&) {}) {}
    int writesTo(const fs::path& path) const {
        int n = 0;
        for (const std::string& p : skippedPaths()) n += p == path.string();
        return n;
    }
};

class RefreshRecorder : public ModelBatchRunner {
public:
    std::vector<LPProject*> refreshed;
    void addNewProjects(const std::vector<std::string>&, const std::optional<std::string>&) override {}
    void addNewFrameworks(const std::vector<std::string>&) override {}
    void refreshProjectsOrFrameworks(const std::vector<LPProject*>& p) override {
        refreshed.insert(refreshed.end(), p.begin(), p.end());
    }
    void refreshAllProjectsAndFrameworks(const void*) override {}
};

class ConfigFileSync : public ControllerTest {
protected:
    ModelController& startSyncing(MainLoop::Duration delay = 300ms) {
        ModelController::Options o = options();
        o.settingsFileRewriteDelay = delay;
        o.appBridge = bridge_;
        return start(std::move(o));
    }
    void edit(LPProject* p, const std::string& value) {
        p->settings()->setBuildFolderName(value);
        main().processPendingChanges();
    }
    fs::path visible(const std::string& project) { return root_ / project / "config.pelorin3"; }
    fs::path hidden(const std::string& project) { return root_ / project / ".config.pelorin3"; }
    std::shared_ptr<CountingBridge> bridge_ = std::make_shared<CountingBridge>();
};

TEST_F(ConfigFileSync, BurstOfEditsWritesOnceAfterTheLast) {
    startSyncing(500ms);
    LPProject* p = addProject("site");
    Clock::time_point last;
    for (int i = 0; i < 10; ++i) {
        edit(p, "build" + std::to_string(i));
        last = Clock::now();
        runLoopFor(100ms);
        EXPECT_FALSE(fs::exists(visible("site"))) << "written after edit " << i;
    }
    ASSERT_TRUE(runLoopUntil([&] { return fs::exists(visible("site")); }, 3s));
    EXPECT_GE(Clock::now() - last, 500ms);
    runLoopFor(600ms);
    EXPECT_EQ(bridge_->writesTo(visible("site")), 1);
    std::ifstream in(visible("site"));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("build9"), std::string::npos);
}

TEST_F(ConfigFileSync, RealDelayIsThreeSeconds) {
    startSyncing(std::chrono::milliseconds(3000));
    LPProject* p = addProject("site");
    // Only the lower bound is exact: a loaded machine may write later.
    const auto begin = std::chrono::steady_clock::now();
    edit(p, "out");
    ASSERT_TRUE(runLoopUntil([&] { return fs::exists(visible("site")); }, 20s));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 3000ms);
}

TEST_F(ConfigFileSync, OneChangeTouchingTwoProjectsWritesBoth) {
    startSyncing();
    LPProject* a = addProject("a");
    LPProject* b = addProject("b");
    a->settings()->setBuildFolderName(std::string("x"));
    b->settings()->setBuildFolderName(std::string("y"));
    main().processPendingChanges();
    ASSERT_TRUE(runLoopUntil([&] { return fs::exists(visible("a")) && fs::exists(visible("b")); }, 3s));
}

TEST_F(ConfigFileSync, ChangesThatAreNotSettingsMarkNothing) {
    ModelController& c = startSyncing();
    LPProject* disabled = addProject("off");
    disabled->setEnabled(false);
    main().processPendingChanges();
    edit(disabled, "x");
    EXPECT_FALSE(c.configFiles().isProjectAwaitingSettingsFileRewrite(disabled));

    LPProject* p = addProject("site");
    c.configFiles().willChangeNonsyncingAttribute(p);
    p->setSortIndex(std::int64_t{4});
    main().processPendingChanges();
    EXPECT_FALSE(c.configFiles().isProjectAwaitingSettingsFileRewrite(p));
    // Skipped once only.
    edit(p, "y");
    EXPECT_TRUE(c.configFiles().isProjectAwaitingSettingsFileRewrite(p));

    c.configFiles().setSyncAttributeChangesToProjectSettingsFile(false);
    LPProject* q = addProject("other");
    edit(q, "z");
    EXPECT_FALSE(c.configFiles().isProjectAwaitingSettingsFileRewrite(q));
}

TEST_F(ConfigFileSync, HidingTheFileMovesItAndLeavesNoTemporaryFile) {
    ModelController& c = startSyncing();
    LPProject* p = addProject("site");
    ASSERT_TRUE(c.configFiles().exportSettingsFile(p));
    ASSERT_TRUE(fs::exists(visible("site")));

    p->settings()->setHideConfigFile(true);
    main().processPendingChanges();
    // The file is written on the writer's thread; the watcher is told on the
    // main thread before it lands, and of the removal right after.
    ASSERT_TRUE(runLoopUntil([&] { return fs::exists(hidden("site")) && bridge_->writesTo(visible("site")) == 2; }, 3s));
    EXPECT_FALSE(fs::exists(visible("site")));
    EXPECT_EQ(bridge_->writesTo(hidden("site")), 1);
    EXPECT_EQ(bridge_->writesTo(visible("site")), 2);  // the first write, then its removal

    p->settings()->setHideConfigFile(false);
    main().processPendingChanges();
    // Written, then the other name removed, and the watcher told of both.
    ASSERT_TRUE(runLoopUntil([&] { return bridge_->writesTo(hidden("site")) == 2; }, 3s));
    EXPECT_TRUE(fs::exists(visible("site")));
    EXPECT_FALSE(fs::exists(hidden("site")));

    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(root_ / "site")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"config.pelorin3"});
}

TEST_F(ConfigFileSync, AUsersFileUnderTheOtherNameIsKept) {
    ModelController& c = startSyncing();
    LPProject* p = addProject("site");
    { std::ofstream(visible("site")) << "my notes, not a configuration file"; }
    p->settings()->setHideConfigFile(true);
    ASSERT_TRUE(c.configFiles().exportSettingsFile(p));
    EXPECT_TRUE(fs::exists(hidden("site")));
    std::ifstream in(visible("site"));
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "my notes, not a configuration file");
}

TEST_F(ConfigFileSync, TimerFiringDuringABatchWritesAfterIt) {
    ModelController& c = startSyncing(50ms);
    LPProject* p = addProject("site");
    c.queue().beginBatch();
    edit(p, "x");
    // The timer fires and queues the write behind the batch.
    ASSERT_TRUE(runLoopUntil([&] { return !c.queue().queue().empty(); }, 3s));
    EXPECT_FALSE(fs::exists(visible("site")));
    ASSERT_EQ(c.queue().queue().size(), 1u);
    EXPECT_EQ(c.queue().queue().front().action(), ModelQueueAction::rewriteSettingsFiles);
    c.queue().finishBatch();
    EXPECT_TRUE(fs::exists(visible("site")));
    EXPECT_TRUE(c.queue().isIdle());
}

TEST_F(ConfigFileSync, OutsideEditDropsThePendingWriteAndRefreshes) {
    ModelController& c = startSyncing(200ms);
    auto runner = std::make_shared<RefreshRecorder>();
    c.setBatchRunner(runner);
    LPProject* p = addProject("site");
    edit(p, "pending");
    c.configFiles().noticedProjectSettingsFileChanged(visible("site").string());
    EXPECT_FALSE(c.configFiles().isProjectAwaitingSettingsFileRewrite(p));
    EXPECT_EQ(runner->refreshed, std::vector<LPProject*>{p});
    runLoopFor(400ms);
    EXPECT_FALSE(fs::exists(visible("site")));
}

TEST_F(ConfigFileSync, RefreshWritesAMissingFileFirstExceptAtStartUp) {
    ModelController& c = startSyncing();
    LPProject* p = addProject("site");
    EXPECT_TRUE(c.batches().skipAutoBuildAfterRefresh());
    EXPECT_FALSE(c.configFiles().shouldRewriteSettingsFile(p));  // first refresh after start-up
    c.batches().setSkipAutoBuildAfterRefresh(false);
    EXPECT_TRUE(c.configFiles().shouldRewriteSettingsFile(p));  // file missing
    ASSERT_TRUE(c.configFiles().exportSettingsFile(p));
    EXPECT_FALSE(c.configFiles().shouldRewriteSettingsFile(p));  // file there, nothing due
    c.configFiles().queueSettingsFileRewrite(p);
    EXPECT_TRUE(c.configFiles().shouldRewriteSettingsFile(p));  // due
    EXPECT_FALSE(c.configFiles().isProjectAwaitingSettingsFileRewrite(p));
}

TEST_F(ConfigFileSync, ASettingChangedBeforeTheFirstRefreshAfterALaunchIsWrittenFirst) {
    ModelController& c = startSyncing(10s);
    LPProject* p = addProject("site");
    c.batches().setSkipAutoBuildAfterRefresh(false);
    ASSERT_TRUE(c.configFiles().exportSettingsFile(p));
    c.batches().setSkipAutoBuildAfterRefresh(true);  // the first refresh after a launch
    // A setting changed here and waiting to be written: written first, not
    // read over from the older file.
    edit(p, "dist");
    ASSERT_TRUE(c.configFiles().isProjectAwaitingSettingsFileRewrite(p));
    EXPECT_TRUE(c.configFiles().shouldRewriteSettingsFile(p));
    EXPECT_FALSE(c.configFiles().isProjectAwaitingSettingsFileRewrite(p));
}

// The data file is saved with a setting whose configuration file is still
// to be written, and the process ends without writing it (a kill). The next
// start writes the file from the data file before reading it, unless the
// file changed after the save (written at a quit, or edited by someone).
TEST_F(ConfigFileSync, ASettingSavedAheadOfItsFileIsNotReadOverAtTheNextStart) {
    struct Case {
        const char* what;
        bool quits;                   // else ends without the writes a quit makes
        const char* fileAfterTheEnd;  // null: left as the end left it
        bool writtenFirst;
    };
    const Case cases[] = {
        {"killed before the write", false, nullptr, true},
        {"quit, which writes it", true, nullptr, false},
        {"killed, then the file edited by someone", false, "{\"settingsFileVersion\": \"3\"}", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ModelController& c = startSyncing(10s);
        LPProject* p = addProject("site");
        c.batches().setSkipAutoBuildAfterRefresh(false);
        ASSERT_TRUE(c.configFiles().exportSettingsFile(p));
        edit(p, "dist");
        ASSERT_TRUE(c.configFiles().isProjectAwaitingSettingsFileRewrite(p));
        bool saved = false;
        c.contexts().saveDataToDisk([&](const std::optional<std::string>& failure) { saved = !failure; });
        ASSERT_TRUE(runLoopUntil([&] { return saved; }, 10s));
        if (k.quits)
            quit();
        else
            controller_.reset();
        if (k.fileAfterTheEnd) std::ofstream(visible("site")) << k.fileAfterTheEnd;

        ModelController& again = startSyncing(10s);
        LPProject* kept = nullptr;
        for (ManagedObject* o : main().fetchAll(LPProject::entityName()))
            if (static_cast<LPProject*>(o)->uuid() == std::optional<std::string>("site-uuid")) kept = static_cast<LPProject*>(o);
        ASSERT_NE(kept, nullptr);
        ASSERT_TRUE(again.batches().skipAutoBuildAfterRefresh());  // the first refresh after a start
        EXPECT_EQ(again.configFiles().shouldRewriteSettingsFile(kept), k.writtenFirst);
        controller_.reset();
        fs::remove_all(storeDir_);
        fs::remove_all(root_ / "site");
    }
}

TEST_F(ConfigFileSync, AFrameworkGetsNoConfigurationFile) {
    ModelController& c = startSyncing();
    c.batches().setSkipAutoBuildAfterRefresh(false);
    LPProject* framework = addProject("kit", true);
    // Written before a refresh, after an edit, and when asked for at once.
    if (c.configFiles().shouldRewriteSettingsFile(framework)) c.configFiles().exportSettingsFile(framework);
    edit(framework, "x");
    EXPECT_TRUE(c.configFiles().exportNewConfigFile(framework));
    runLoopFor(600ms);
    EXPECT_FALSE(fs::exists(visible("kit")));
    EXPECT_FALSE(fs::exists(hidden("kit")));
}

TEST_F(ConfigFileSync, QuittingWritesWhatIsDue) {
    ModelController& c = startSyncing(10s);
    LPProject* p = addProject("site");
    edit(p, "x");
    EXPECT_TRUE(c.configFiles().isProjectAwaitingSettingsFileRewrite(p));
    quit();
    EXPECT_TRUE(fs::exists(visible("site")));
}

TEST_F(ConfigFileSync, EveryObjectOfTheFileFindsItsProject) {
    startSyncing();
    LPProject* p = addProject("site");
    ObjectContext& c = main();
    LPProjectSettings* settings = p->settings();
    auto* step = c.insert<LPBuildStep>();
    step->setParentProject(p);
    auto* script = c.insert<LPUserScript>();
    script->setParentBuildStep(step);
    auto* hook = c.insert<LPHook>();
    hook->setParentProject(p);
    auto* rule = c.insert<LPESLintRule>();
    rule->setParentProjectSettings(settings);
    auto* plugin = c.insert<LPBabelPlugin>();
    plugin->setParentProjectSettings(settings);
    auto* preset = c.insert<LPWebpPreset>();
    preset->setParentProjectSettings(settings);
    auto* purge = c.insert<LPPurgeCSSSettings>();
    purge->setParentProjectSettings(settings);
    auto* uglify = c.insert<LPLintFlag>();
    uglify->setParentProjectSettingsUglify(settings);
    auto* coffee = c.insert<LPLintFlag>();
    coffee->setParentProjectSettingsCoffeeLint(settings);
    auto* language = c.insert<LPLanguageDefaultsSASS>();
    settings->setLanguageDefaultsSASS(language);
    auto* link = c.insert<LPImportLink>();
    link->setParentProject(p);
    auto* fwLink = c.insert<LPProjectFrameworkLink>();
    fwLink->setProject(p);

    const std::vector<std::pair<const char*, ManagedObject*>> owned = {
        {"project", p},          {"root folder", p->rootFolder()}, {"settings", settings}, {"build step", step},
        {"user script", script}, {"hook", hook},                   {"ESLint rule", rule},  {"Babel plugin", plugin},
        {"WebP preset", preset}, {"PurgeCSS", purge},              {"Terser flag", uglify}, {"CoffeeLint flag", coffee},
        {"language", language},  {"import link", link},           {"framework link", fwLink},
    };
    for (auto [name, object] : owned) EXPECT_EQ(pelorin::ConfigFileSync::projectAffected(object), p) << name;
    EXPECT_EQ(pelorin::ConfigFileSync::projectAffected(FetchTemplates::allGroups(c).front()), nullptr);
    EXPECT_EQ(pelorin::ConfigFileSync::projectAffected(c.insert<LPUserScript>()), nullptr);  // no step
}

TEST(ConfigFileHash, EmptyOrMissingTextHasNoDigest) {
    EXPECT_EQ(HookApprovalKeeper::sha256Hash(std::nullopt), "");
    EXPECT_EQ(HookApprovalKeeper::sha256Hash(std::string()), "");
    EXPECT_EQ(HookApprovalKeeper::sha256Hash(std::string("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace pelorin::testing

namespace pelorin::testing {
namespace {

// Writes on the writer's thread keep the file exactly what the whole
// representation gives, whatever changed since the last write: entries of
// unchanged items are reused, changed ones rendered again.
class ConfigFileBackgroundWrites : public ConfigFileSync {
protected:
    std::string expectedText(LPProject* p) {
        return ConfigFileWriter::text(Value(projectConfigFileRepresentation(*p)));
    }
    struct Outcome {
        bool finished = false;
        bool ok = false;
    };
    // A background write of the project, awaited as an agent's reply is.
    std::shared_ptr<Outcome> ask(LPProject* p) {
        auto out = std::make_shared<Outcome>();
        [](std::shared_ptr<ConfigFileWriteCompletion> done, std::shared_ptr<Outcome> out) -> Task<void> {
            ConfigFileWriteCompletion::Awaiter a = done->written();
            out->ok = co_await a;
            out->finished = true;
        }(controller_->configFiles().exportNewConfigFileInBackground(p), out)
                                                                                                 .detach();
        return out;
    }
    std::string onDisk() {
        std::ifstream in(visible("site"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // The file once a background write is over; `meanwhile` is posted to
    // the main loop right after the write is asked for.
    std::string written(LPProject* p, std::function<void()> meanwhile = {}) {
        std::shared_ptr<Outcome> out = ask(p);
        if (meanwhile) MainLoop::post(std::move(meanwhile));
        EXPECT_TRUE(runLoopUntil([&] { return out->finished; }, 60s));
        EXPECT_TRUE(out->ok);
        return onDisk();
    }
    template <class T>
    T* addItem(LPProject* p, const std::string& path) {
        T* item = main().insert<T>();
        item->setInputAbbreviatedPath(path);
        item->setInputFullPath((root_ / "site").string() + path);
        item->setParentProject(p);
        main().processPendingChanges();
        return item;
    }
};

TEST_F(ConfigFileBackgroundWrites, EveryEditGivesTheBytesOfTheWholeRepresentation) {
    startSyncing(1h);
    LPProject* p = addProject("site");
    auto* scss = addItem<LPFileSCSS>(p, "/css/a.scss");
    auto* js = addItem<LPFileJS>(p, "/js/app.js");
    auto* other = addItem<LPFileJS>(p, "/js/lib.js");
    auto* folder = addItem<LPFolder>(p, "/vendor");
    scss->setOutputAction(std::int64_t{1});
    LPImportLink* link = nullptr;

    struct Edit {
        const char* what;
        std::function<void()> apply;
    } edits[] = {
        {"nothing changed", [] {}},
        {"an attribute of a file", [&] { scss->setOutputAction(std::int64_t{2}); }},
        {"a file renamed", [&] { js->setInputAbbreviatedPath(std::string("/js/main.js")); }},
        {"a folder now skipped", [&] { folder->setShouldIndex(false); }},
        {"a folder indexed again", [&] { folder->setShouldIndex(true); }},
        {"a file now a shadow item", [&] { other->setIsShadowItem(true); }},
        {"a shadow item back in the project", [&] { other->setIsShadowItem(false); }},
        {"a file added", [&] { addItem<LPFileSCSS>(p, "/css/b.scss"); }},
        {"a hand-made import link", [&] {
             link = main().insert<LPImportLink>();
             link->setCreatedInApp(true);
             link->setBaseFile(js);
             link->setLinkedFile(other);
         }},
        {"the linked file renamed", [&] { other->setInputAbbreviatedPath(std::string("/js/vendor.js")); }},
        {"a project setting", [&] { p->settings()->setBuildFolderName(std::string("dist")); }},
        {"the link no longer followed", [&] { link->setFollowForSyntaxChecking(false); }},
        {"a file removed", [&] { main().deleteObject(scss); }},
        {"two files with one path", [&] { addItem<LPFileJS>(p, "/js/vendor.js"); }},
        {"a project setting", [&] { p->settings()->setBuildFolderName(std::string("public")); }},
    };
    for (const Edit& e : edits) {
        e.apply();
        main().processPendingChanges();
        EXPECT_EQ(written(p), expectedText(p)) << e.what;
    }
}

// Changes asked for while the project's file is being written wait for
// that write; one more write then takes all of them. Every asker hears of
// the write that holds its change, and a write waited for at a refresh or at
// quitting holds them too.
TEST_F(ConfigFileBackgroundWrites, ChangesAskedForDuringAWriteShareTheNextOne) {
    startSyncing(1h);
    LPProject* p = addProject("site");
    addItem<LPFileSCSS>(p, "/css/a.scss");
    const int before = bridge_->writesTo(visible("site"));

    // A change, and a write of it asked for in the background.
    auto change = [&](const std::string& value) {
        edit(p, value);
        return ask(p);
    };
    std::vector<std::shared_ptr<Outcome>> outcomes;
    outcomes.reserve(30);
    for (int i = 0; i < 30; ++i) outcomes.push_back(change("build" + std::to_string(i)));
    ASSERT_TRUE(runLoopUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->finished; }); },
        20s));
    for (const auto& o : outcomes) EXPECT_TRUE(o->ok);
    EXPECT_EQ(onDisk(), expectedText(p));
    EXPECT_LE(bridge_->writesTo(visible("site")) - before, 2);

    // Held back, then waited for at once (a refresh, quitting): on disk.
    auto first = change("first");
    auto second = change("second");
    controller_->configFiles().waitForSettingsFileWrites();
    EXPECT_NE(onDisk().find("second"), std::string::npos);
    ASSERT_TRUE(runLoopUntil([&] { return first->finished && second->finished; }, 20s));
    EXPECT_TRUE(first->ok);
    EXPECT_TRUE(second->ok);

    // The project goes while a change waits: its asker hears it was not
    // written.
    auto third = change("third");
    auto fourth = change("fourth");
    main().deleteObject(p);
    main().processPendingChanges();
    ASSERT_TRUE(runLoopUntil([&] { return third->finished && fourth->finished; }, 20s));
    EXPECT_TRUE(third->ok);
    EXPECT_FALSE(fourth->ok);
}

// Changes that commands queued on the main thread's work queue make one
// after another, while the entries are not rendered yet, all go into the
// first write: the rendering waits behind them instead of writing the first
// change alone and the others in a second write.
TEST_F(ConfigFileBackgroundWrites, ChangesQueuedTogetherShareTheFirstWrite) {
    startSyncing(1h);
    LPProject* p = addProject("site");
    for (int i = 0; i < 50; ++i) addItem<LPFileJS>(p, "/js/f" + std::to_string(i) + ".js");
    const int before = bridge_->writesTo(visible("site"));

    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < 10; ++i)
        MainLoopWorkQueue::shared().add([&, i] {
            edit(p, "queued" + std::to_string(i));
            outcomes.push_back(ask(p));
        });
    ASSERT_TRUE(runLoopUntil(
        [&] {
            return outcomes.size() == 10 &&
                   std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->finished; });
        },
        20s));
    for (const auto& o : outcomes) EXPECT_TRUE(o->ok);
    EXPECT_NE(onDisk().find("queued9"), std::string::npos);
    EXPECT_EQ(onDisk(), expectedText(p));
    EXPECT_EQ(bridge_->writesTo(visible("site")) - before, 1);
}

// The entries of a big project's items are rendered a few milliseconds per
// turn of the main loop before the write is asked for: work posted meanwhile
// runs first, and a change it makes is in the file that answers the asker.
TEST_F(ConfigFileBackgroundWrites, ABigProjectIsRenderedAFewItemsAtATime) {
    startSyncing(1h);
    LPProject* p = addProject("site");
    for (int i = 0; i < 20000; ++i) {
        auto* file = main().insert<LPFileJS>();
        const std::string path = "/js/f" + std::to_string(i) + ".js";
        file->setInputAbbreviatedPath(path);
        file->setInputFullPath((root_ / "site").string() + path);
        file->setParentProject(p);
    }
    main().processPendingChanges();

    edit(p, "before");
    const std::string text = written(p, [&] { edit(p, "meanwhile"); });
    EXPECT_NE(text.find("meanwhile"), std::string::npos) << "rendered in one go before other work ran";
    EXPECT_EQ(text, expectedText(p));
}

}  // namespace
}  // namespace pelorin::testing
