// The Build Steps editor in the window over a real core: the order the
// editor shows is the order a whole-project build runs the steps in.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/AppController.h"
#include "model/BuildSteps.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "platform/AlertService.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/TempFolder.h"
#include "ui/kit/CodeTextView.h"
#include "ui/settings/buildsteps/BuildStepCell.h"
#include "ui/settings/buildsteps/BuildStepsPane.h"
#include "ui/window/CommandPane.h"
#include "ui/window/MainWindow.h"
#include "ui/window/MainWindow4.h"
#include "ui/window/MainWindowTestFixture.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the whole file at once. A file that does not exist yet gives an empty string, so the wait
// at the end of the test can call this before the first script has run.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class MainWindowBuildStepsTest : public testing::MainWindowTest {
protected:
    MainWindowBuildStepsTest() : MainWindowTest("build-steps-window") {}
};

// Drives the editor as a user would: add, type, drag, build. The proof is the text the scripts
// leave in order.txt, not the state of the editor.
TEST_F(MainWindowBuildStepsTest, AWholeProjectBuildRunsTheStepsInTheEditorsOrder) {
    const fs::path site = folder_.path() / "sites" / "site";
    fs::create_directories(site);
    std::ofstream(site / "index.html") << "<p>site</p>\n";
    ModelController& model = controller_->modelController();
    model.queue().addNewProjects({site.string()});
    // The queue adds the project while the loop runs, so the test waits for both the project and
    // an idle queue. The 120 seconds are a limit, not a fixed wait.
    ASSERT_TRUE(testing::runLoopUntil(
        [&] { return model.allProjects().size() == 1 && model.queue().isIdle(); }, 120s));
    ASSERT_TRUE(testing::runLoopUntil([&] { return window_->commandPane().hasSelection(); }, 30s));

    window_->commandPane().displayChild(CommandPaneChild::buildView);
    auto* editor = window_->window().findChild<BuildStepsPane*>("buildView");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(testing::runLoopUntil([&] { return editor->cells().size() == 1; }, 30s));

    // Two scripts, added through the menu's action of the add-step row
    // below the last step: each lands there, open, and is typed into.
    const std::string first = editor->cells()[0]->step()->uuidString().value_or("");
    // Both scripts append to the same file, so the order of its lines is the order in which the
    // steps ran.
    const char* scripts[] = {"echo one >> order.txt", "echo two >> order.txt"};
    // `added` is also the index of the new cell: cell 0 is the step already there, so the first
    // pass fills cell 1 and the second cell 2.
    for (std::size_t added = 1; added <= 2; ++added) {
        editor->addBuildStep(BuildSteps::runScript);
        ASSERT_EQ(editor->cells().size(), added + 1);
        EXPECT_EQ(editor->cells()[0]->step()->uuidString().value_or(""), first);
        ASSERT_NE(editor->cells()[added]->scriptView(), nullptr) << "the new step is not open";
        editor->cells()[added]->scriptView()->setPlainText(scripts[added - 1]);
    }
    // "two" is dragged above "one", and then above the first step.
    const std::string second = editor->cells()[2]->step()->uuidString().value_or("");
    // The cells go from first, one, two to first, two, one here, and to two, first, one after the
    // drop at 0.
    ASSERT_TRUE(editor->acceptDrop(second, 1));
    ASSERT_EQ(editor->cells()[1]->scriptView()->toPlainText().toStdString(), scripts[1]);
    ASSERT_TRUE(editor->acceptDrop(second, 0));
    ASSERT_EQ(editor->cells()[0]->scriptView()->toPlainText().toStdString(), scripts[1]);

    testing::RecordingAlertPresenter alerts;
    // Queued before the click, because the question is asked and answered while the click is being
    // handled.
    alerts.answerNext(kAlertThirdButtonReturn);  // no build folder: build anyway
    editor->buildProjectButton()->click();
    EXPECT_EQ(alerts.messageTexts(), std::vector<std::string>{"WARNING: This May Overwrite Files"});
    ASSERT_TRUE(testing::runLoopUntil(
        [&] {
            // The right text alone is not enough: the second script may have written its line
            // while the build is still active.
            return readText(site / "order.txt") == "two\none\n" && !controller_->activeBuild().has_value();
        },
        120s))
        << readText(site / "order.txt");
}

}  // namespace
}  // namespace pelorin
