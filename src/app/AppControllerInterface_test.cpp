// The application controller hands what belongs to the interface to the
// application interface it is given, and does it as without a window when
// it has none.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "log/LPCompilerResultType.h"
#include "log/PackageActionResult.h"
#include "model/ApplicationLink.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelControllerAppBridge.h"
#include "packages/PackageAction.h"
#include "packages/PackageActionRunner.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

class RecordingInterface : public ApplicationInterface {
public:
    explicit RecordingInterface(ModelController& model) : model_(model) {}
    void pushSpinnerItem(ModelSpinnerItem& item) override { calls.push_back("push " + item.message); }
    void popSpinnerItem(ModelSpinnerItem& item, bool) override { calls.push_back("pop " + item.message); }
    void showAppMessage(const ModelAppMessage& message) override { calls.push_back("message " + message.title); }
    void presentError(const std::string& description) override { calls.push_back("error " + description); }
    void openHelpPage(ModelHelpTopic) override { calls.push_back("help"); }
    void terminateApplication() override { calls.push_back("quit"); }
    void beginDataMigrationProgress() override { calls.push_back("migration begins"); }
    void endDataMigrationProgress() override { calls.push_back("migration ends"); }
    void selectProjectOrFramework(LPProject* project) override {
        selected = project;
        calls.push_back("select " + project->displayValue().value_or(""));
    }
    void rearrangeProjectAndFileTrees() override {}
    LPProject* selectedProjectOrFramework() override { return selected; }
    bool isTextEditInProgress() override { return editing; }
    void endTextEditing() override {
        // The edit ends before the model starts the work that needs it.
        calls.push_back(std::string("end editing") + (model_.queue().isBusy() ? " while busy" : ""));
        editing = false;
    }

    std::vector<std::string> calls;
    LPProject* selected = nullptr;
    bool editing = false;

private:
    ModelController& model_;
};

class AppControllerInterface : public ::testing::Test {
protected:
    void SetUp() override {
        controller = AppController::make({}, defaults);
        std::ofstream(folder.path() / "index.html") << "<p>hello</p>";
    }
    ModelController& model() { return controller->modelController(); }
    LPProject* addProject() {
        model().queue().addNewProjects({folder.path().string()});
        const std::string path = folder.path().string();
        EXPECT_TRUE(testing::runLoopUntil(
            [&] { return model().queue().isIdle() && model().entityForProjectOrFramework(path) != nullptr; },
            30s));
        return model().entityForProjectOrFramework(path);
    }
    testing::TempFolder folder{"pelorin-interface"};
    UserDefaults defaults;
    std::shared_ptr<AppController> controller;
};

TEST_F(AppControllerInterface, ASuppliedInterfaceReceivesTheInterfacesCallsAndWithoutOneTheyAreDoneHeadless) {
    LPProject* project = addProject();
    ASSERT_TRUE(project);

    // Without an interface the selection is the application's current
    // project, and no text is ever being edited.
    EXPECT_EQ(controller->applicationInterface(), nullptr);
    model().app().selectProjectOrFramework(project);
    EXPECT_EQ(model().appBridge()->selectedProjectOrFramework(), project);
    EXPECT_FALSE(model().appBridge()->isTextEditInProgress());

    auto ui = std::make_shared<RecordingInterface>(model());
    controller->setApplicationInterface(ui);
    EXPECT_EQ(controller->applicationInterface(), ui);

    // Selection asked by the model: the application's current project and
    // the interface's selection.
    model().app().selectProjectOrFramework(project);
    EXPECT_EQ(ui->selected, project);
    EXPECT_EQ(controller->activePreviewProject(), project);
    ASSERT_FALSE(ui->calls.empty());
    EXPECT_EQ(ui->calls.back(), "select " + project->displayValue().value_or(""));

    // A refresh ends the text edit in progress first.
    ui->calls.clear();
    ui->editing = true;
    model().queue().refreshProjectsOrFrameworks({project});
    ASSERT_TRUE(testing::runLoopUntil([&] { return model().queue().isIdle(); }, 30s));
    EXPECT_FALSE(ui->editing);
    ASSERT_GE(ui->calls.size(), 2u);
    EXPECT_EQ(ui->calls[0].rfind("push Refreshing", 0), 0u) << ui->calls[0];
    EXPECT_EQ(ui->calls[1], "end editing");

    ui->calls.clear();
    model().app().report({"Domain", 1, "Something failed.", {}});
    model().appBridge()->terminateApplication();
    EXPECT_EQ(ui->calls, (std::vector<std::string>{"error Something failed.", "quit"}));

    // Handed back: the calls are done without a window again.
    controller->setApplicationInterface(nullptr);
    ui->calls.clear();
    model().app().report({"Domain", 1, "Again.", {}});
    EXPECT_TRUE(ui->calls.empty());
    EXPECT_EQ(model().appBridge()->selectedProjectOrFramework(), project);
}

// The end of a package action is announced with its outcome, whatever it
// is; here npm is never run, as the name asked for would be read as an
// option.
TEST_F(AppControllerInterface, TheEndOfAPackageActionIsAnnouncedWithItsOutcome) {
    std::ofstream(folder.path() / "package.json") << R"({"name": "site", "version": "1.0.0"})";
    LPProject* project = addProject();
    ASSERT_TRUE(project);
    std::vector<Notification> ended;
    Subscription s = NotificationCenter::defaultCenter().observe(
        PackageActionRunner::didPerformPackageActionNotification, nullptr,
        [&](const Notification& n) { ended.push_back(n); });
    PackageAction action(PackageActionType::install, std::vector<std::string>{"--global"}, folder.path().string());
    ASSERT_TRUE(controller->performPackageAction(action, project));
    ASSERT_TRUE(testing::runLoopUntil([&] { return !ended.empty(); }, 60s));
    const Notification& n = ended.front();
    ASSERT_TRUE(n.get<LPCompilerResultType>("resultType"));
    EXPECT_EQ(*n.get<LPCompilerResultType>("resultType"), LPCompilerResultType::error);
    ASSERT_TRUE(n.get<PackageActionType>("actionType"));
    EXPECT_EQ(*n.get<PackageActionType>("actionType"), PackageActionType::install);
    ASSERT_TRUE(n.get<std::string>("projectRootPath"));
    EXPECT_EQ(*n.get<std::string>("projectRootPath"), folder.path().string());
    const auto* result = n.get<std::shared_ptr<PackageActionResult>>("result");
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->resultType(), LPCompilerResultType::error);
}

// A window's question runs the loop while it waits: here a file changes in
// the project the question is about, and the project is deleted and the
// deletion saved, before the answer "Add Project" comes. The outer folder
// is added; the gone project is not touched again.
TEST_F(AppControllerInterface, AProjectGoneWhileAWindowAsksIsLookedUpAgain) {
    const std::filesystem::path inner = folder.path() / "inner";
    std::filesystem::create_directories(inner);
    std::ofstream(inner / "index.html") << "<p>inner</p>";
    model().setNestedProjectResolution(LPNestedProjectResolution::ask);
    model().queue().addNewProjects({inner.string()});
    ASSERT_TRUE(testing::runLoopUntil(
        [&] {
            return model().queue().isIdle() && model().entityForProjectOrFramework(inner.string()) != nullptr;
        },
        30s));
    const ObjectID innerID = model().entityForProjectOrFramework(inner.string())->objectID();

    testing::RecordingAlertPresenter presenter;
    presenter.answerNext(kAlertSecondButtonReturn);
    bool deleted = false;
    presenter.onPresent = [&](const AlertRequest&) {
        std::ofstream(inner / "index.html") << "<p>changed while asking</p>";
        MainLoop::after(std::chrono::milliseconds(50), [&] {
            ObjectContext& main = *model().contexts().mainContext();
            if (auto* p = main.objectWithID<LPProject>(innerID)) main.deleteObject(p);
            main.processPendingChanges();
            model().contexts().saveDataToDisk();
            deleted = true;
        });
        EXPECT_TRUE(testing::runLoopUntil([&] { return deleted; }, 30s));
    };
    model().queue().addNewProjects({folder.path().string()});
    ASSERT_TRUE(testing::runLoopUntil(
        [&] {
            return model().queue().isIdle() &&
                   model().entityForProjectOrFramework(folder.path().string()) != nullptr;
        },
        30s));
    EXPECT_EQ(presenter.requests().size(), 1u);
    EXPECT_EQ(model().contexts().mainContext()->objectWithID(innerID), nullptr);
    EXPECT_EQ(model().entityForProjectOrFramework(inner.string()), nullptr);
}

}  // namespace
}  // namespace pelorin
