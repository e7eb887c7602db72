#include "ui/window/WindowApplicationInterface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/AppController.h"
#include "platform/AlertService.h"
#include "platform/RecordingDesktopServices.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "ui/kit/WindowAlertPresenter.h"
#include "ui/window/DataMigrationWindow.h"
#include "ui/window/MainWindow.h"
#include "ui/window/MainWindow4.h"

namespace pelorin {
namespace {

// Keeps what it is asked and answers with the first button.
class RecordingPresenter : public AlertPresenter {
public:
    AlertAnswer present(const AlertRequest& request) override {
        asked.push_back(request);
        return {};
    }
    std::vector<AlertRequest> asked;
};

class WindowApplicationInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = AlertService::installPresenter(nullptr);
        AlertService::installPresenter(before_);
        previousDesktop_ = DesktopServices::install(desktop_);
        window_ = std::make_unique<MainWindow>(*controller_, [this] { ++quits_; });
        window_->showWindow();
        // In place of the window's alert boxes, which wait for a user.
        previousPresenter_ = AlertService::installPresenter(&presenter_);
    }
    void TearDown() override {
        // The window (when a test has not ended it) takes its own alert box
        // back; then what was there before the test is put back.
        window_.reset();
        AlertService::installPresenter(before_);
        DesktopServices::install(previousDesktop_);
    }
    std::shared_ptr<ApplicationInterface> ui() { return controller_->applicationInterface(); }

    UserDefaults defaults_;
    std::shared_ptr<AppController> controller_ = AppController::make({}, defaults_);
    std::shared_ptr<RecordingDesktopServices> desktop_ = std::make_shared<RecordingDesktopServices>();
    std::shared_ptr<DesktopServices> previousDesktop_;
    RecordingPresenter presenter_;
    AlertPresenter* previousPresenter_ = nullptr;
    AlertPresenter* before_ = nullptr;
    std::unique_ptr<MainWindow> window_;
    int quits_ = 0;
};

TEST_F(WindowApplicationInterfaceTest, TheWindowIsTheControllersInterfaceAndAsksItsAlertsWhileItLives) {
    EXPECT_NE(dynamic_cast<WindowApplicationInterface*>(ui().get()), nullptr);
    // Behind the test's presenter, the window's alert box was the one in use.
    AlertPresenter* testPresenter = AlertService::installPresenter(previousPresenter_);
    EXPECT_EQ(testPresenter, &presenter_);
    EXPECT_NE(dynamic_cast<WindowAlertPresenter*>(AlertService::installPresenter(&presenter_)), nullptr);

    window_.reset();
    EXPECT_EQ(controller_->applicationInterface(), nullptr);
    // A presenter installed after the window's stays when the window goes.
    EXPECT_EQ(AlertService::installPresenter(&presenter_), &presenter_);
}

// A new window made before the one it replaces is gone, as a window held
// by a smart pointer is replaced: once both are gone, neither window's
// alert box is left to ask.
TEST_F(WindowApplicationInterfaceTest, WindowsEndingInTheOrderTheyWereMadeLeaveNoAlertBoxOfAGoneWindow) {
    AlertPresenter* firstWindows = previousPresenter_;
    AlertService::installPresenter(firstWindows);
    window_ = std::make_unique<MainWindow>(*controller_, [] {});
    window_.reset();
    AlertPresenter* left = AlertService::installPresenter(&presenter_);
    EXPECT_NE(left, firstWindows);
    EXPECT_EQ(dynamic_cast<WindowAlertPresenter*>(left), nullptr);
}

TEST_F(WindowApplicationInterfaceTest, ATypedFieldIsInProgressUntilTheEditIsEnded) {
    auto* field = new QLineEdit(window_->window().middlePane());
    field->show();
    // Also counts the focus going when the window is torn down.
    auto finished = std::make_shared<int>(0);
    QObject::connect(field, &QLineEdit::editingFinished, [finished] { ++*finished; });
    QApplication::setActiveWindow(&window_->window());
    field->setFocus();
    ASSERT_TRUE(testing::runLoopUntil([&] { return QApplication::focusWidget() == field; }));
    EXPECT_FALSE(ui()->isTextEditInProgress());

    QTest::keyClicks(field, "typed");
    EXPECT_TRUE(ui()->isTextEditInProgress());
    ui()->endTextEditing();
    EXPECT_EQ(*finished, 1);
    EXPECT_FALSE(ui()->isTextEditInProgress());
    EXPECT_EQ(field->text(), "typed");
}

TEST_F(WindowApplicationInterfaceTest, HelpPagesOpenInTheBrowser) {
    ui()->openHelpPage(ModelHelpTopic::hooks);
    ui()->openHelpPage(ModelHelpTopic::indexing);
    const std::vector<DesktopCall> expected{{"openURL", {"https://mirrowdale.com/help/hooks/"}},
                                            {"openURL", {"https://mirrowdale.com/help/indexing/"}}};
    EXPECT_EQ(desktop_->calls(), expected);
}

TEST_F(WindowApplicationInterfaceTest, AnErrorIsAskedAsACriticalAlertAfterTheCallerReturns) {
    ui()->presentError("The store could not be saved.");
    EXPECT_TRUE(presenter_.asked.empty());
    ASSERT_TRUE(testing::runLoopUntil([&] { return !presenter_.asked.empty(); }));
    EXPECT_EQ(presenter_.asked.front().informativeText, "The store could not be saved.");
    EXPECT_EQ(presenter_.asked.front().style, AlertStyle::critical);
}

TEST_F(WindowApplicationInterfaceTest, QuittingRunsTheQuitSequenceOnALaterTurn) {
    ui()->terminateApplication();
    EXPECT_EQ(quits_, 0);
    ASSERT_TRUE(testing::runLoopUntil([&] { return quits_ == 1; }));
}

TEST_F(WindowApplicationInterfaceTest, TheMigrationWindowShowsWhileTheStoreMigrates) {
    auto migrationWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "dataMigrationWindow" && w->isVisible()) return w;
        return static_cast<QWidget*>(nullptr);
    };
    ui()->beginDataMigrationProgress();
    QWidget* shown = migrationWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isModal());
    ui()->endDataMigrationProgress();
    EXPECT_EQ(migrationWindow(), nullptr);
    // An end without a beginning is nothing.
    ui()->endDataMigrationProgress();
}

}  // namespace
}  // namespace pelorin
