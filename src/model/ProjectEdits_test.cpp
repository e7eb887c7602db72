// Project edits through the controller: the busy rule, the build-folder
// warning, WebP presets and hooks.
#include "model/ProjectEdits.h"
#include "model/ApprovalKeys.h"
#include "model/ModelBatchQueue.h"

#include <gtest/gtest.h>

#include "model/ControllerTestFixture.h"
#include "model/FetchTemplates.h"
#include "model/HeadlessAppBridge.h"
#include "model/HookApprovalKeeper.h"
#include "model/ModelBatchRunner.h"

namespace pelorin::testing {
namespace {

// Output rules that report the given items as lying outside the project.
class OutsidePathsRunner : public ModelBatchRunner {
public:
    // Paths that switching on reports back; a test fills this in before it makes the edit.
    std::vector<std::string> outside;
    // The `active` argument of every setBuildFolder call, in order. An edit that was refused or
    // had nothing to do leaves no entry, which is how the tests tell it from one that got through.
    std::vector<bool> switches;
    void addNewProjects(const std::vector<std::string>&, const std::optional<std::string>&) override {}
    void addNewFrameworks(const std::vector<std::string>&) override {}
    void refreshProjectsOrFrameworks(const std::vector<LPProject*>&) override {}
    void refreshAllProjectsAndFrameworks(const void*) override {}
    // Stores the flag in the project's settings itself, so they agree with the last switch
    // recorded; the project must have settings. Paths come back for switching on only, so
    // switching off never gives the edit anything to warn about.
    std::vector<std::string> setBuildFolder(bool active, LPProject* project) override {
        switches.push_back(active);
        project->settings()->setBuildFolderActive(active);
        return active ? outside : std::vector<std::string>{};
    }
};

// Inside this namespace the fixture's name hides the class under test, so the tests reach the
// edits through the controller's edits().
class ProjectEdits : public ControllerTest {
protected:
    // Starts the controller with a bridge and a runner the test can inspect. The bridge has to be
    // in the options before start() is called, while the runner is handed to the running
    // controller. Each test calls this first, because bridge_ and runner_ are null until then.
    ModelController& startWithBridge() {
        bridge_ = std::make_shared<HeadlessAppBridge>([this](const std::string& l) { logLines_.push_back(l); });
        ModelController::Options o = options(true);
        o.appBridge = bridge_;
        ModelController& c = start(std::move(o));
        runner_ = std::make_shared<OutsidePathsRunner>();
        c.setBatchRunner(runner_);
        return c;
    }
    // Shared with the controller, so that a test can read what the two recorded and change what
    // the runner reports.
    std::shared_ptr<HeadlessAppBridge> bridge_;
    std::shared_ptr<OutsidePathsRunner> runner_;
};

// One path must give the singular "path" and three the plural "paths", with a blank line between
// the entries. Only the end of the message is compared, so its opening words may change without
// breaking this test.
TEST_F(ProjectEdits, BuildFolderWarningListsEveryPathOutsideTheProject) {
    struct Case {
        std::vector<std::string> outside;
        std::string ending;
    };
    const std::vector<Case> cases = {
        {{"/css/a.css"}, "You need to manually adjust the output path for:\n\n/css/a.css"},
        {{"/a.css", "/b.js", "/c.html"},
         "You need to manually adjust the output paths for:\n\n/a.css\n\n/b.js\n\n/c.html"},
    };
    ModelController& c = startWithBridge();
    for (const Case& k : cases) {
        // The names come out as "site1" and "site3", so the project name in the message also shows
        // which case caused it.
        LPProject* p = addProject("site" + std::to_string(k.outside.size()));
        runner_->outside = k.outside;
        c.edits().setBuildFolderActive(true, p);
        ASSERT_FALSE(bridge_->appMessages().empty());
        const ModelAppMessage m = bridge_->appMessages().back();
        EXPECT_EQ(m.title, "Build Folder Warning");
        EXPECT_EQ(m.projectName, p->displayValue().value_or(""));
        // The lengths are unsigned: for a message shorter than the ending, the subtraction below
        // would wrap round and substr would throw instead of the test failing cleanly.
        ASSERT_GE(m.message.size(), k.ending.size());
        EXPECT_EQ(m.message.substr(m.message.size() - k.ending.size()), k.ending);
        // The edit has to give up the busy state even after a warning, or the next case would be
        // refused.
        EXPECT_FALSE(c.queue().isBusy());
    }
}

TEST_F(ProjectEdits, BuildFolderOffWhenOffDoesNothingAndOnIsRefusedWhileBusy) {
    ModelController& c = startWithBridge();
    LPProject* p = addProject("site");
    // Busy is set by hand, with no batch behind it, so it lasts until the test clears it.
    c.queue().setBusy(true);
    c.edits().setBuildFolderActive(false, p);  // already off: not even the busy test
    EXPECT_FALSE(logged("refused to change the build folder"));
    c.edits().setBuildFolderActive(true, p);
    EXPECT_TRUE(logged("LPModelController refused to change the build folder for \"site\" because it was "
                       "indexing. The caller should have awaited -waitUntilIdle() first."));
    EXPECT_TRUE(runner_->switches.empty());
    c.queue().setBusy(false);
    c.edits().setBuildFolderActive(true, p);
    c.edits().setBuildFolderActive(false, p);
    // Four calls were made, but only the last two reach the runner: the first had nothing to do
    // and the second was refused.
    EXPECT_EQ(runner_->switches, (std::vector<bool>{true, false}));
}

TEST_F(ProjectEdits, GuardedEditsAreRefusedWhileBusy) {
    ModelController& c = startWithBridge();
    LPProject* p = addProject("site");
    c.queue().setBusy(true);
    EXPECT_FALSE(c.edits().createNewUserLanguageDefaults(p, "txt"));
    EXPECT_FALSE(c.edits().deleteUserLanguageDefaults("txt", p));
    EXPECT_EQ(c.edits().createNewWebpPreset(p), nullptr);
    EXPECT_EQ(c.edits().establishNewHook(p), nullptr);
    EXPECT_FALSE(c.edits().establishNewBuildStep(0, p));
    EXPECT_TRUE(logged("LPModelController refused to create user language defaults because it was indexing."));
    EXPECT_TRUE(logged("LPModelController refused to delete user language defaults because it was indexing."));
    EXPECT_TRUE(logged("LPModelController asked to establish a new hook while the modelController was busy."));
    EXPECT_TRUE(logged("LPModelController asked to establish a new buildStep while the modelController was busy."));
    // A refusal must not leave a half-made hook attached to the project.
    EXPECT_TRUE(p->hooks().empty());
    c.queue().setBusy(false);
    // The same call succeeds once the queue is idle, and it must not leave the queue busy behind
    // it.
    EXPECT_NE(c.edits().establishNewHook(p), nullptr);
    EXPECT_FALSE(c.queue().isBusy());
}

TEST_F(ProjectEdits, DeletingAPresetFallsBackToTheDefaultWhereverItWasUsed) {
    ModelController& c = startWithBridge();
    LPProject* p = addProject("site");
    ObjectContext& m = main();
    LPWebpPreset* preset = c.edits().createNewWebpPreset(p);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->name(), "New Custom Preset");
    const std::string id = preset->uuidString().value_or("");
    // rfind with position 0 finds the prefix only at the very start, so this says that a new
    // preset's identifier does not begin with "lppnwebp-", as the identifiers "lppnwebp-default"
    // and "lppnwebp-lossless" below do.
    EXPECT_NE(id.rfind("lppnwebp-", 0), 0u);
    EXPECT_EQ(FetchTemplates::webpPresetByUUID(m, id), std::vector<LPWebpPreset*>{preset});

    // The identifier is held under two property names: optimizationPresetUUID on the WebP file and
    // defaults, webpOptimizationPresetUUID on the PNG files and JPG defaults. The files are given
    // no parent project here, so the deletion has to find them without going through the project's
    // members.
    auto* webp = m.insert<LPFileWEBP>();
    webp->setFileType(LPFileTypeWebP);
    webp->setOptimizationPresetUUID(id);
    auto* png = m.insert<LPFilePNG>();
    png->setFileType(LPFileTypePNG);
    png->setWebpOptimizationPresetUUID(id);
    // The control: it uses another preset, so the deletion must leave it alone.
    auto* other = m.insert<LPFilePNG>();
    other->setWebpOptimizationPresetUUID(std::string("lppnwebp-lossless"));
    auto* jpgDefaults = m.insert<LPLanguageDefaultsJPG>();
    jpgDefaults->setWebpOptimizationPresetUUID(id);
    p->settings()->setLanguageDefaultsJPG(jpgDefaults);
    auto* webpDefaults = m.insert<LPLanguageDefaultsWEBP>();
    webpDefaults->setOptimizationPresetUUID(id);
    p->settings()->setLanguageDefaultsWEBP(webpDefaults);

    // A refused deletion has to leave the references as they were, not merely return false.
    c.queue().setBusy(true);
    EXPECT_FALSE(c.edits().deleteWebpPreset(preset));
    EXPECT_EQ(png->webpOptimizationPresetUUID(), id);
    c.queue().setBusy(false);

    EXPECT_TRUE(c.edits().deleteWebpPreset(preset));
    EXPECT_EQ(webp->optimizationPresetUUID(), "lppnwebp-default");
    EXPECT_EQ(png->webpOptimizationPresetUUID(), "lppnwebp-default");
    EXPECT_EQ(jpgDefaults->webpOptimizationPresetUUID(), "lppnwebp-default");
    EXPECT_EQ(webpDefaults->optimizationPresetUUID(), "lppnwebp-default");
    EXPECT_EQ(other->webpOptimizationPresetUUID(), "lppnwebp-lossless");
    // Looked up by the identifier copied earlier, since the preset itself is gone by now.
    EXPECT_TRUE(FetchTemplates::webpPresetByUUID(m, id).empty());
}

TEST_F(ProjectEdits, DeletingAHookForgetsItsApproval) {
    ModelController& c = startWithBridge();
    LPProject* p = addProject("site");
    LPHook* hook = c.edits().establishNewHook(p);
    ASSERT_NE(hook, nullptr);
    hook->setScriptSourceString(std::string("echo hi"));
    c.approvals().recordApproval(hook);
    // The key is built while the hook can still be read. The check that it is present comes before
    // the deletion on purpose: with a wrong key, the count of 0 afterwards would pass without
    // proving anything.
    const std::string id = ApprovalKeys::scriptKey("site-uuid", hook->uuidString().value_or(""));
    ASSERT_EQ(c.approvals().approvedHookHashes().count(id), 1u);
    EXPECT_TRUE(c.edits().deleteHook(hook));
    EXPECT_EQ(c.approvals().approvedHookHashes().count(id), 0u);
    EXPECT_TRUE(p->hooks().empty());
}

}  // namespace
}  // namespace pelorin::testing
