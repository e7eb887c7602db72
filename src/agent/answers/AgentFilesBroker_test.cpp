// The files broker against a real store in a private folder.
#include "agent/answers/AgentFilesBroker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>

#include "agent/answers/AgentActivityMonitor.h"
#include "agent/answers/AgentAppOperations.h"
#include "agent/answers/AgentReadModel.h"
#include "agent/answers/AgentSettingsError.h"
#include "agent/answers/testing/ModelActivitySource.h"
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
        ModelController& model = start();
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
        file->setFileType(LPFileTypeJavaScript);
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

    // Listings kept for the network threads, following the items and
    // projects as the application's are.
    std::shared_ptr<AgentReadModel> keptListings() {
        auto read = std::make_shared<AgentReadModel>();
        ObjectContext* context = &main();
        const EntityDescription* items = context->model().entity(LPFilesystemItem::entityName());
        const EntityDescription* projects = context->model().entity(LPProject::entityName());
        read->setGeneration([=] { return context->generation(*items) + context->generation(*projects); });
        broker_->setReadModel(read);
        return read;
    }

    // The broker's listing, taken through the main loop; rethrows its error.
    AgentFileList listed(const AgentFileListRequest& request) {
        std::optional<AgentFileList> out;
        std::exception_ptr failure;
        bool done = false;
        broker_->list(request).start(
            [&](AgentFileList l) {
                out = std::move(l);
                done = true;
            },
            [&](std::exception_ptr e) {
                failure = std::move(e);
                done = true;
            });
        EXPECT_TRUE(testing::runLoopUntil([&] { return done; }, std::chrono::seconds(20)));
        if (failure) std::rethrow_exception(failure);
        return out.value_or(AgentFileList{});
    }

    // The refusal's message, or "" when the patch was taken.
    std::string refusal(AgentFilePatch patch) {
        auto done = std::make_shared<bool>(false);
        auto failure = std::make_shared<std::exception_ptr>();
        broker_->apply(std::move(patch), 1)
            .start([done](const AgentFileSettingsSnapshot&) { *done = true; },
                   [done, failure](std::exception_ptr e) {
                       *failure = std::move(e);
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
// kept once the main thread listed the project twice with its items
// unchanged, and serve only for as long as the items stay as they were.
TEST_F(AgentFilesBrokerTest, KeptListingsFollowTheItems) {
    std::shared_ptr<AgentReadModel> read = keptListings();
    LPFileJS* first = addScript("b.js", true);
    addScript("a.js", true);

    AgentFileListRequest all((root_ / "site").string(), std::nullopt, std::nullopt, false, false);
    AgentFileListRequest page((root_ / "site").string(), "js", AgentOutputAction::compile, false, false, 1, 1);
    EXPECT_FALSE(read->list(all)) << "nothing kept before the main thread listed";
    const AgentFileList whole = listed(all);
    EXPECT_FALSE(read->list(all)) << "a copy kept after one listing only";
    EXPECT_EQ(listed(all), whole);
    ASSERT_EQ(whole.files.size(), 2u);
    EXPECT_EQ(whole.files[0].relativePath, "/a.js");
    for (const AgentFileListRequest& request : {all, page}) {
        std::optional<AgentFileList> kept = read->list(request);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, listed(request));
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
        EXPECT_EQ(listed(compiled).files.size(), c.compiled);
        EXPECT_EQ(listed(compiled).files.size(), c.compiled);
        std::optional<AgentFileList> again = read->list(compiled);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->files.size(), c.compiled);
    }
    // An unknown language is left to the main thread, which refuses it.
    AgentFileListRequest unknown((root_ / "site").string(), "klingon", std::nullopt, false, false);
    EXPECT_FALSE(read->list(unknown));
    EXPECT_THROW(listed(unknown), AgentSettingsError);
}

// Requests that arrive together list the project more than once: the one
// listing they share is kept at once, not after another copy.
TEST_F(AgentFilesBrokerTest, AListingSharedByRequestsThatArriveTogetherIsKept) {
    std::shared_ptr<AgentReadModel> read = keptListings();
    addScript("a.js", true);
    AgentFileListRequest all((root_ / "site").string(), std::nullopt, std::nullopt, false, false);
    std::vector<AgentFileList> answers;
    for (int i = 0; i < 2; ++i)
        broker_->list(all).start([&](AgentFileList l) { answers.push_back(std::move(l)); },
                                 [](const std::exception_ptr&) { ADD_FAILURE() << "the listing failed"; });
    ASSERT_TRUE(testing::runLoopUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[0], answers[1]);
    std::optional<AgentFileList> kept = read->list(all);
    ASSERT_TRUE(kept) << "the shared listing was not kept";
    EXPECT_EQ(*kept, answers[0]);
}

// Requests that arrive while a project's listing is being taken wait for it
// off the main thread: each gets its own page, cut on a worker, the same
// page the main thread gives; the listing is then kept. A request for a
// project not being listed, or naming an unknown language, is not taken.
TEST_F(AgentFilesBrokerTest, RequestsWaitingForAListingGetTheirPagesOffTheMainThread) {
    std::shared_ptr<AgentReadModel> read = keptListings();
    for (int i = 0; i < 30; ++i) addScript("s" + std::to_string(i) + ".js", true);
    const std::string site = (root_ / "site").string();
    const std::vector<AgentFileListRequest> waiting = {
        AgentFileListRequest(site, std::nullopt, std::nullopt, false, false, 5, 0),
        AgentFileListRequest(site, std::nullopt, std::nullopt, false, false, 5, 25),
        AgentFileListRequest(site, "js", AgentOutputAction::compile, true, false, 100, 3),
    };
    AgentFileListRequest unknown(site, "klingon", std::nullopt, false, false);
    AgentFileListRequest elsewhere((root_ / "other").string(), std::nullopt, std::nullopt, false, false);

    EXPECT_FALSE(broker_->answerOnceTaken(waiting[0], [](const std::optional<AgentFileList>&) {}))
        << "taken while no listing was being taken";

    struct Answer {
        std::optional<AgentFileList> page;
        bool onMain = true;
    };
    std::mutex mutex;
    std::vector<std::optional<Answer>> answers(waiting.size());
    bool firstDone = false;
    broker_->list(waiting[0]).start([&](const AgentFileList&) { firstDone = true; },
                                    [](const std::exception_ptr&) { ADD_FAILURE() << "the listing failed"; });
    for (std::size_t i = 0; i < waiting.size(); ++i)
        EXPECT_TRUE(broker_->answerOnceTaken(waiting[i], [&, i](std::optional<AgentFileList> page) {
            std::lock_guard lock(mutex);
            answers[i] = Answer{std::move(page), MainLoop::isMain()};
        }));
    EXPECT_FALSE(broker_->answerOnceTaken(unknown, [](const std::optional<AgentFileList>&) {}));
    EXPECT_FALSE(broker_->answerOnceTaken(elsewhere, [](const std::optional<AgentFileList>&) {}));

    ASSERT_TRUE(testing::runLoopUntil([&] {
        std::lock_guard lock(mutex);
        return firstDone && std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a.has_value(); });
    }));
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(answers[i]->page);
        EXPECT_FALSE(answers[i]->onMain);
        EXPECT_EQ(*answers[i]->page, listed(waiting[i]));
    }
    EXPECT_TRUE(read->list(waiting[1])) << "a listing waited for was not kept";
}

// A big project's listing is taken a few milliseconds at a time: the main
// loop runs other work meanwhile, requests that arrive meanwhile share the
// one copy, and a copy taken while the items changed answers them but is not
// kept.
TEST_F(AgentFilesBrokerTest, ABigListingLetsTheMainLoopRunAndIsShared) {
    std::shared_ptr<AgentReadModel> read = keptListings();
    constexpr int kFiles = 20000;
    for (int i = 0; i < kFiles; ++i) {
        auto* file = main().insert<LPFileJS>();
        const std::string name = "f" + std::to_string(i) + ".js";
        file->setFileType(LPFileTypeJavaScript);
        file->setInputFullPath((root_ / "site" / name).string());
        file->setInputAbbreviatedPath("/" + name);
        file->setParentProject(project_);
        file->setParentItem(project_->rootFolder());
        file->setOutputAction(std::int64_t{0});
    }
    main().processPendingChanges();

    // The walk takes a folder's items from the last to the first: the first
    // is reached last, so work that runs while the copy is taken usually
    // deletes it before the walk reaches it.
    LPFilesystemItem* goner = *project_->rootFolder()->childItems().begin();
    const std::string gonerPath = goner->inputAbbreviatedPath().value_or("");

    // Unchanged twice: whether the listing during which the item went
    // counted for the new items depends on when the deletion came (while
    // the copy was taken, or while it was sorted); two listings of the
    // unchanged project always keep it.
    const std::vector<bool> rounds{true, false, false};
    for (std::size_t round = 0; round < rounds.size(); ++round) {
        const bool changeMeanwhile = rounds[round];
        SCOPED_TRACE(changeMeanwhile ? "an item went while the copy was taken" : "items unchanged");
        AgentFileListRequest first((root_ / "site").string(), std::nullopt, std::nullopt, false, false, 5, 0);
        AgentFileListRequest second((root_ / "site").string(), std::nullopt, std::nullopt, false, false, 5, 10);
        std::vector<AgentFileList> answers;
        for (const AgentFileListRequest& request : {first, second})
            broker_->list(request).start([&](AgentFileList l) { answers.push_back(std::move(l)); },
                                         [](const std::exception_ptr&) { ADD_FAILURE() << "the listing failed"; });
        // Work posted once the listing began runs before the listing is
        // answered. The item it deletes is in the answer only when the walk
        // had passed it already (a fast machine walks the project in a turn
        // or two); either way the answer holds the project as it was at one
        // moment, and is not kept.
        bool ranMeanwhile = false;
        if (changeMeanwhile)
            MainLoop::post([&] {
                ranMeanwhile = answers.empty();
                main().deleteObject(goner);
                main().processPendingChanges();
            });
        ASSERT_TRUE(testing::runLoopUntil([&] { return answers.size() == 2; }, std::chrono::seconds(60)));
        if (changeMeanwhile) {
            EXPECT_TRUE(ranMeanwhile) << "the whole listing was taken in one go";
        }
        const std::int64_t total = answers[0].total;
        if (changeMeanwhile) {
            EXPECT_TRUE(total == kFiles || total == kFiles - 1) << total;
        } else {
            EXPECT_EQ(total, kFiles - 1);
        }
        for (const AgentFileList& answer : answers) {
            EXPECT_EQ(answer.files.size(), 5u);
            EXPECT_EQ(answer.total, total);
        }
        const bool gonerListed = total == kFiles;
        EXPECT_EQ(answers[0].files[0].relativePath, gonerPath == "/f0.js" && !gonerListed ? "/f1.js" : "/f0.js");
        EXPECT_EQ(answers[1].offset, 10);
        if (changeMeanwhile) {
            EXPECT_FALSE(read->list(first)) << "a copy of items that changed meanwhile was kept";
        } else if (round + 1 == rounds.size()) {
            EXPECT_TRUE(read->list(first)) << "two listings of the unchanged project kept no copy";
        }
    }
}

}  // namespace
}  // namespace pelorin
