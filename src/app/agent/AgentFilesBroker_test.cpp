// The files broker against a real store in a private folder.
#include "app/agent/AgentFilesBroker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/agent/AgentActivityMonitor.h"
#include "app/agent/AgentAppOperations.h"
#include "app/agent/AgentReadModel.h"
#include "app/agent/ModelActivitySource.h"
#include "app/agent/AgentSettingsError.h"
#include "model/ControllerTestFixture.h"
#include "platform/MainLoop.h"
#include "platform/store/ObjectContext.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using ModelSource = testing::ModelActivitySource;

class AgentFilesBrokerTest : public testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        LPModelController& model = start();
        project_ = addProject("site");
        source_ = std::make_shared<ModelSource>(model);
        monitor_ = std::make_unique<AgentActivityMonitor>(source_);
        broker_ = std::make_unique<AgentFilesBroker>(model, *monitor_);
    }
    void TearDown() override {
        broker_.reset();
        monitor_.reset();
        ControllerTest::TearDown();
    }

    LPFileJS* addScript(const std::string& name, bool valid) {
        auto* file = main().insert<LPFileJS>();
        file->setFileType(std::int64_t{0x40});
        file->setInputFullPath((root_ / "site" / name).string());
        file->setInputAbbreviatedPath("/" + name);
        file->setInputFilename(name);
        file->setParentProject(project_);
        file->setParentItem(project_->rootFolder());
        file->setValid(valid);
        file->setOutputAction(std::int64_t{0});
        file->setOutputFullPath((root_ / "site" / ("min-" + name)).string());
        file->setMinifierStyle(std::int64_t{0});
        main().processPendingChanges();
        return file;
    }

    // A read model whose listings follow the items and projects.
    std::shared_ptr<AgentReadModel> followingReadModel() {
        auto read = std::make_shared<AgentReadModel>();
        ObjectContext* context = &main();
        const EntityDescription* items = context->model().entity(LPFilesystemItem::entityName());
        const EntityDescription* projects = context->model().entity(LPProject::entityName());
        read->setGeneration([=] { return context->generation(*items) + context->generation(*projects); });
        broker_->setReadModel(read);
        return read;
    }

    // The refusal's message, or "" when the patch was taken.
    std::string refusal(AgentFilePatch patch) {
        auto done = std::make_shared<bool>(false);
        auto failure = std::make_shared<std::exception_ptr>();
        broker_->apply(std::move(patch), 1)
            .start([done](AgentFileSettingsSnapshot) { *done = true; },
                   [done, failure](std::exception_ptr e) {
                       *failure = e;
                       *done = true;
                   });
        EXPECT_TRUE(pelorin::testing::runLoopUntil([&] { return *done; }));
        try {
            if (*failure) std::rethrow_exception(*failure);
        } catch (const AgentSettingsError& e) {
            return e.code() + ": " + e.errorDescription();
        } catch (...) {
            return "other";
        }
        return "";
    }

    LPProject* project_ = nullptr;
    std::shared_ptr<ModelSource> source_;
    std::unique_ptr<AgentActivityMonitor> monitor_;
    std::unique_ptr<AgentFilesBroker> broker_;
};

// What the output rules would pass over is refused before any part of the
// patch is applied, never answered as done.
TEST_F(AgentFilesBrokerTest, AChangeTheRulesWouldPassOverIsRefusedWhole) {
    LPFileJS* gone = addScript("gone.js", false);
    LPFileJS* source = addScript("source.js", true);
    LPFileJS* written = addScript("written.js", true);
    written->setCreatedByFile(source);
    main().processPendingChanges();

    struct Case {
        LPFileJS* file;
        std::optional<AgentOutputAction> action;
        std::optional<std::string> folder;
        const char* reason;
    } cases[] = {
        {gone, std::nullopt, (root_ / "site/out").string(), "not found on disk"},
        {written, AgentOutputAction::copy, std::nullopt, "is the output of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.file->inputFullPath());
        const std::optional<std::string> outputBefore = c.file->outputFullPath();
        AgentFilePatch patch;
        patch.path = *c.file->inputFullPath();
        patch.outputAction = c.action;
        patch.outputFolder = c.folder;
        patch.values["minifierStyle"] = AgentSettingValue::integer(1);
        const std::string reason = refusal(patch);
        EXPECT_EQ(reason.rfind("patchRefused: ", 0), 0u) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(c.file->minifierStyle(), std::optional<std::int64_t>(0));
        EXPECT_EQ(c.file->outputAction(), std::optional<std::int64_t>(0));
        EXPECT_EQ(c.file->outputFullPath(), outputBefore);
    }
}

// Listings kept for the network threads give what the broker gives, are
// taken once the items stayed the same from one listing to the next, and
// serve only for as long as the project's items stay as they were.
TEST_F(AgentFilesBrokerTest, KeptListingsFollowTheItems) {
    std::shared_ptr<AgentReadModel> read = followingReadModel();
    LPFileJS* first = addScript("b.js", true);
    addScript("a.js", true);

    AgentFileListRequest all((root_ / "site").string(), std::nullopt, std::nullopt, false, false);
    AgentFileListRequest page((root_ / "site").string(), "js", AgentOutputAction::compile, false, false, 1, 1);
    EXPECT_FALSE(read->list(all)) << "nothing kept before the main thread listed";
    const AgentFileList listed = broker_->list(all);
    EXPECT_FALSE(read->list(all)) << "kept after one listing only";
    EXPECT_EQ(broker_->list(all), listed);
    ASSERT_TRUE(pelorin::testing::runLoopUntil([&] { return read->list(all).has_value(); }));
    ASSERT_EQ(listed.files.size(), 2u);
    EXPECT_EQ(listed.files[0].relativePath, "/a.js");
    for (const AgentFileListRequest& request : {all, page}) {
        std::optional<AgentFileList> kept = read->list(request);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, broker_->list(request));
    }

    struct Change {
        const char* what;
        std::function<void()> apply;
        std::size_t compiled;  // files the listing then shows as compiled
    } changes[] = {
        {"an item's output action", [&] { first->setOutputAction(std::int64_t{1}); }, 1},
        {"a new file", [&] { addScript("c.js", true); }, 2},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        main().processPendingChanges();
        AgentFileListRequest compiled((root_ / "site").string(), std::nullopt, AgentOutputAction::compile, false,
                                      false);
        EXPECT_FALSE(read->list(compiled)) << "a listing of before the change was served";
        EXPECT_EQ(broker_->list(compiled).files.size(), c.compiled);
        EXPECT_EQ(broker_->list(compiled).files.size(), c.compiled);
        std::optional<AgentFileList> again;
        ASSERT_TRUE(pelorin::testing::runLoopUntil([&] { return (again = read->list(compiled)).has_value(); }));
        EXPECT_EQ(again->files.size(), c.compiled);
    }
    // An unknown language is left to the main thread, which refuses it.
    AgentFileListRequest unknown((root_ / "site").string(), "klingon", std::nullopt, false, false);
    EXPECT_FALSE(read->list(unknown));
    EXPECT_THROW(broker_->list(unknown), AgentSettingsError);
}

// The copy for the network threads is taken a few items per turn, with the
// main loop turning in between; items changed while it is taken leave
// nothing stale behind, and the next copy shows the change.
TEST_F(AgentFilesBrokerTest, KeptListingsAreTakenInTurns) {
    AgentFilesBroker::setListingTurnForTesting(std::chrono::microseconds(0));
    struct Restore {
        ~Restore() { AgentFilesBroker::setListingTurnForTesting(std::chrono::milliseconds(2)); }
    } restore;
    std::shared_ptr<AgentReadModel> read = followingReadModel();
    constexpr int files = 200;
    for (int i = 0; i < files; ++i) addScript("s" + std::to_string(i) + ".js", true);
    AgentFileListRequest all((root_ / "site").string(), std::nullopt, std::nullopt, false, false, 1000);

    // Other work runs while the copy is taken, and a request that comes
    // meanwhile is answered once it is kept.
    const AgentFileList listed = broker_->list(all);
    ASSERT_EQ(listed.files.size(), static_cast<std::size_t>(files));
    EXPECT_EQ(broker_->list(all), listed);
    std::optional<AgentFileList> waited;
    bool keptWhenAnswered = false;
    broker_->listOnceKept(all).start([&](AgentFileList l) {
        keptWhenAnswered = read->list(all).has_value();
        waited = std::move(l);
    });
    EXPECT_FALSE(waited) << "answered while the copy was taken";
    int turnsMeanwhile = 0;
    std::function<void()> tick = [&] {
        if (read->list(all)) return;
        ++turnsMeanwhile;
        MainLoop::post(tick);
    };
    MainLoop::post(tick);
    ASSERT_TRUE(pelorin::testing::runLoopUntil([&] { return read->list(all).has_value(); }));
    EXPECT_GE(turnsMeanwhile, files / 32);
    EXPECT_EQ(*read->list(all), listed);
    ASSERT_TRUE(pelorin::testing::runLoopUntil([&] { return waited.has_value(); }));
    EXPECT_TRUE(keptWhenAnswered);
    EXPECT_EQ(*waited, listed);

    // A file added while the copy is taken: that copy is dropped, and the
    // request that waited for it is answered with the change.
    addScript("late.js", true);
    broker_->list(all);
    broker_->list(all);
    waited.reset();
    broker_->listOnceKept(all).start([&](AgentFileList l) { waited = std::move(l); });
    MainLoop::post([&] { addScript("later.js", true); });
    ASSERT_TRUE(pelorin::testing::runLoopUntil([&] { return waited.has_value(); }));
    EXPECT_EQ(waited->files.size(), static_cast<std::size_t>(files + 2));
    pelorin::testing::runLoopFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(read->list(all)) << "a copy of before the change was kept";
    const AgentFileList now = broker_->list(all);
    EXPECT_EQ(now.files.size(), static_cast<std::size_t>(files + 2));
    EXPECT_EQ(broker_->list(all), now);
    ASSERT_TRUE(pelorin::testing::runLoopUntil([&] { return read->list(all).has_value(); }));
    EXPECT_EQ(*read->list(all), now);
}

}  // namespace
}  // namespace pelorin
