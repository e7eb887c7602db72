// The Hooks page over the real application core: a hook written in the
// page runs; the same hook changed in the configuration file on disk is
// switched off, shows as awaiting approval and does not run.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "agent/wire/AgentWorkRequests.h"
#include "app/AppController.h"
#include "log/LogAnchorEntry.h"
#include "log/LogModel.h"
#include "model/Entities.h"
#include "model/HookApprovalKeeper.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "platform/Observable.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"
#include "ui/kit/CodeTextView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/hooks/EditableHook.h"
#include "ui/settings/hooks/HookConditionEditor.h"
#include "ui/settings/hooks/HooksSettingsPage.h"
#include "ui/settings/hooks/PSHooksTableCellView.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that does not exist yet reads as empty text, so the waits below can poll before it is
// written.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a real application core with its data folder inside a temporary folder. The settings
// controller and the page are built by the test itself, once a project exists to select.
class HooksPaneApprovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept so that TearDown can put the value back for the tests that follow.
        previousData_ = qEnvironmentVariable("XDG_DATA_HOME").toStdString();
        ::setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
        ::setenv("PELORIN_CONFIG_REWRITE_DELAY_MS", "200", 1);
        fs::create_directories(folder_.path() / "data");
        // Created after the environment is set, so whatever it reads from those variables has the
        // test's values.
        controller_ = AppController::make({}, defaults_);
    }
    void TearDown() override {
        // Taken down in reverse order of creation: the page was built on the settings controller,
        // and that one on the core's model.
        pane_.reset();
        app_.reset();
        controller_.reset();
        ::setenv("XDG_DATA_HOME", previousData_.c_str(), 1);
        ::unsetenv("PELORIN_CONFIG_REWRITE_DELAY_MS");
    }

    // Declared first and therefore destroyed last, after the members that may still use files in
    // it.
    testing::TempFolder folder_{"hooks-pane-approval"};
    std::string previousData_;
    UserDefaults defaults_;
    std::shared_ptr<AppController> controller_;
    Observable<ObjectID> selection_{0};
    std::unique_ptr<SettingsAppController> app_;
    std::unique_ptr<HooksSettingsPage> pane_;
};

// Follows one hook from its creation in the page, through a run, to a change of its script on
// disk, and uses a second, unchanged hook as the control.
TEST_F(HooksPaneApprovalTest, AHookEditedOnDiskIsNotApprovedAndDoesNotRun) {
    const fs::path site = folder_.path() / "site";
    const fs::path record = folder_.path() / "record.txt";
    fs::create_directories(site / "css");
    std::ofstream(site / "css" / "style.scss") << "a { b: c; }\n";
    ModelController& model = controller_->modelController();
    model.queue().addNewProjects({site.string()});
    // Adding a project is queued work; the project is used only once it is listed and the queue is
    // idle.
    ASSERT_TRUE(testing::runLoopUntil(
        [&] { return model.allProjects().size() == 1 && model.queue().isIdle(); }, 120s));
    LPProject* project = model.allProjects().front();
    selection_.set(project->objectID());
    app_ = std::make_unique<SettingsAppController>(model, defaults_, selection_);
    pane_ = std::make_unique<HooksSettingsPage>(*app_);
    pane_->setActiveCategory(PSCategories::hooks);
    pane_->setActiveSettingsMode(PSMode::projectSettings);
    pane_->sectionViews();

    // Two hooks written in the page, for the project's Sass files; each new
    // one comes last.
    HookConditionRow sassFiles;
    // The fields not set here keep their defaults, so the comparison ignores case.
    sassFiles.keyPath = "inputFilename";
    sassFiles.op = PredicateOperator::EndsWith;
    sassFiles.value = ".scss";
    // Appending makes the record show both the order and the number of runs. The quotes keep a
    // path with spaces in one piece.
    const std::string first = "echo first >> '" + record.string() + "'";
    const std::string second = "echo second >> '" + record.string() + "'";
    for (const std::string& script : {first, second}) {
        pane_->addHookButtonAction();
        // Lets the event loop handle what adding the hook left pending before the last cell is
        // taken as the new one.
        testing::runLoopFor(50ms);
        pane_->cells().back()->predicateEditor()->setRow(0, sassFiles);
        pane_->cells().back()->scriptSourceTextView()->setPlainText(QString::fromStdString(script));
    }
    ASSERT_EQ(pane_->cells().size(), 2u);
    // The model's own hook, used further down to watch the change from disk arrive, independently
    // of the page's cells.
    LPHook* hook = pane_->cells()[0]->hook().projectHook();
    const std::string uuid = HookApprovalKeeper::approvalKey(hook).value_or("");
    ASSERT_TRUE(testing::runLoopUntil(
        [&] {
            // Two things have to settle: the approval of the first script and the writing of the
            // file. The text looked for is the second script, which is entered last, so the change
            // made on disk below starts from a file that has it. The count comes before at(),
            // which throws for a missing key.
            const HookApprovals::Map approved = model.approvals().approvedHookHashes();
            return approved.count(uuid) && approved.at(uuid) == HookApprovalKeeper::sha256Hash(first) &&
                   readText(site / "config.pelorin3").find("echo second") != std::string::npos;
        },
        60s));

    // Both run, in order.
    LPFile* sass = model.entityForFile((site / "css" / "style.scss").string());
    ASSERT_NE(sass, nullptr);
    ASSERT_TRUE(controller_->processFiles({sass}, AgentProcessMode::asIfSaved));
    // The exact text proves that both hooks ran once and in order. The function after the stream
    // operator is called only on failure and gathers the log, the hooks and the file's output
    // action for the message.
    ASSERT_TRUE(testing::runLoopUntil([&] { return readText(record) == "first\nsecond\n"; }, 20s)) << [&] {
        std::string all;
        for (const auto& e : controller_->log().entries())
            all += e->anchorRowPrimaryText() + " | " + e->associatedAnchorText().value_or("") + "\n";
        for (LPHook* h : project->hooks())
            all += "hook " + h->name().value_or("") + " enabled " +
                   std::to_string(h->enabled().value_or(false)) + " script " +
                   h->scriptSourceString().value_or("") + "\n";
        all += "sass action " + std::to_string(sass->outputAction().value_or(-1));
        return all;
    }();
    // The file itself was compiled too, besides the hooks being run.
    EXPECT_TRUE(fs::exists(site / "css" / "style.css"));

    // The first hook's script is changed in the file on disk.
    std::string config = readText(site / "config.pelorin3");
    const std::size_t at = config.find("echo first");
    ASSERT_NE(at, std::string::npos);
    // 10 is the length of "echo first". The redirection after it stays, so the changed script
    // would leave FORGED in the record if it ever ran.
    config.replace(at, 10, "echo FORGED");
    // The temporary stream is closed at the end of this statement, so the complete file is on disk
    // before the wait begins.
    std::ofstream(site / "config.pelorin3", std::ios::binary | std::ios::trunc) << config;
    ASSERT_TRUE(testing::runLoopUntil(
        [&] {
            return hook->scriptSourceString().value_or("").find("FORGED") != std::string::npos &&
                   model.queue().isIdle();
        },
        60s));
    // An unset value would fail here as well; the hook has to be switched off explicitly.
    EXPECT_EQ(hook->enabled(), false);
    // The approved hash is still that of the old script: text arriving from disk does not approve
    // itself.
    EXPECT_EQ(model.approvals().approvedHookHashes().at(uuid), HookApprovalKeeper::sha256Hash(first));

    // The page shows the text that arrived, off and awaiting approval.
    pane_->willReloadOrResignActiveStatus();
    pane_->sectionViews();
    ASSERT_EQ(pane_->cells().size(), 2u);
    PSHooksTableCellView* cell = pane_->cells()[0];
    EXPECT_FALSE(cell->enabledCheckBox()->isChecked());
    // isHidden asks whether the label itself was hidden, so it works although the page is never
    // shown on screen; isVisible would be false for both cells.
    EXPECT_FALSE(cell->approvalLabel()->isHidden());
    EXPECT_TRUE(pane_->cells()[1]->approvalLabel()->isHidden());

    // Processing again runs only the second hook (it runs after the first).
    ASSERT_TRUE(controller_->processFiles({sass}, AgentProcessMode::asIfSaved));
    // The second hook's new line means the first one's turn has passed. A FORGED line in between
    // would keep the text from ever matching, and the wait would fail.
    ASSERT_TRUE(testing::runLoopUntil([&] { return readText(record) == "first\nsecond\nsecond\n"; }, 60s))
        << readText(record);
    // Running the file again has not approved the changed script either.
    EXPECT_EQ(model.approvals().approvedHookHashes().at(uuid), HookApprovalKeeper::sha256Hash(first));
}

}  // namespace
}  // namespace pelorin
