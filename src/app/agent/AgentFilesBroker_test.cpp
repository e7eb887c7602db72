// The files broker against a real store in a private folder.
#include "app/agent/AgentFilesBroker.h"

#include <gtest/gtest.h>

#include "app/agent/AgentActivityMonitor.h"
#include "app/agent/AgentAppOperations.h"
#include "app/agent/ModelActivitySource.h"
#include "app/agent/AgentSettingsError.h"
#include "model/ControllerTestFixture.h"
#include "platform/MainLoop.h"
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

}  // namespace
}  // namespace pelorin
