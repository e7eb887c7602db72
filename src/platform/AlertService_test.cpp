#include "platform/AlertService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

AlertRequest request(std::vector<std::string> buttons, int headlessAnswer = kAlertFirstButtonReturn) {
    AlertRequest r;
    r.messageText = "Title";
    r.informativeText = "Text";
    r.buttons = std::move(buttons);
    r.headlessAnswer = headlessAnswer;
    return r;
}

// Without a presenter the alert is written to its log line and answered at
// once with the answer it names for that case.
TEST(AlertService, WithoutAPresenterTheAlertIsLoggedAndAnswered) {
    struct Case {
        std::vector<std::string> buttons;
        int headlessAnswer;
        int expected;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{}, kAlertFirstButtonReturn, kAlertFirstButtonReturn,
         "Alert: Title — Text [answered \"OK\" without a window]"},
        {{"Yes", "No"}, kAlertFirstButtonReturn, kAlertFirstButtonReturn,
         "Alert: Title — Text [answered \"Yes\" without a window]"},
        {{"Install", "Skip", "Help"}, kAlertSecondButtonReturn, kAlertSecondButtonReturn,
         "Alert: Title — Text [answered \"Skip\" without a window]"},
        // An answer that names no button is the first one.
        {{"Yes", "No"}, kAlertThirdButtonReturn, kAlertFirstButtonReturn,
         "Alert: Title — Text [answered \"Yes\" without a window]"},
    };
    ASSERT_FALSE(AlertService::hasPresenter());
    for (const Case& c : cases) {
        AlertRequest r = request(c.buttons, c.headlessAnswer);
        std::string line;
        r.headlessLog = [&line](const std::string& l) { line = l; };
        EXPECT_EQ(AlertService::run(r), c.expected) << c.line;
        EXPECT_EQ(line, c.line);
    }
    AlertRequest checked = request({"OK"});
    checked.headlessLog = [](const std::string&) {};
    checked.checkBoxTitle = "Also this";
    checked.checkBoxInitiallyOn = true;
    EXPECT_TRUE(AlertService::ask(checked).checkBoxOn);
}

// A presenter answers instead, an answer outside the buttons counting as
// the first; removing it brings back the answers without a window.
TEST(AlertService, AnInstalledPresenterAnswersUntilRemoved) {
    {
        testing::RecordingAlertPresenter presenter;
        EXPECT_TRUE(AlertService::hasPresenter());
        presenter.answerNext(kAlertSecondButtonReturn);
        presenter.answerNext(999);
        AlertRequest r = request({"A", "B"});
        r.headlessLog = [](const std::string&) { ADD_FAILURE() << "written as without a window"; };
        EXPECT_EQ(AlertService::run(r), kAlertSecondButtonReturn);
        EXPECT_EQ(AlertService::run(r), kAlertFirstButtonReturn);
        EXPECT_EQ(presenter.messageTexts(), (std::vector<std::string>{"Title", "Title"}));
    }
    EXPECT_FALSE(AlertService::hasPresenter());
}

// A presenter that asks on the main thread only (a window's) gets questions
// posted from other threads there; the answer comes back on the main thread.
TEST(AlertService, AQuestionPostedFromAnotherThreadIsAskedOnTheMainThread) {
    class MainThreadPresenter : public AlertPresenter {
    public:
        AlertAnswer present(const AlertRequest&) override {
            onMain = MainLoop::isMain();
            AlertAnswer a;
            a.button = kAlertSecondButtonReturn;
            return a;
        }
        std::optional<bool> onMain;
    } presenter;
    AlertPresenter* previous = AlertService::installPresenter(&presenter);
    std::optional<int> answer;
    bool answeredOnMain = false;
    std::thread asker([&] {
        AlertService::post(request({"A", "B"}), [&](const AlertAnswer& a) {
            answeredOnMain = MainLoop::isMain();
            answer = a.button;
        });
    });
    asker.join();
    EXPECT_TRUE(testing::runLoopUntil([&] { return answer.has_value(); }, 20s));
    EXPECT_EQ(answer, kAlertSecondButtonReturn);
    EXPECT_EQ(presenter.onMain, true);
    EXPECT_TRUE(answeredOnMain);
    AlertService::installPresenter(previous);
}

}  // namespace
}  // namespace pelorin
