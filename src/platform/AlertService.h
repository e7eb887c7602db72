#pragma once
// The application's alerts: every modal question the core asks goes through
// AlertService::run, which hands it to the installed presenter. Without one
// (a run without a window, and the default) the alert is written to a log
// line and answered with its first button at once. The window installs a
// presenter that shows the alert and waits for the user, running a nested
// event loop: timers, posted blocks and watcher batches go on meanwhile, so
// an asker keeps object identifiers, not pointers, across the question and
// looks its objects up again once answered.
#include <functional>
#include <string>
#include <vector>

namespace pelorin {

// Answers: the first button answers kAlertFirstButtonReturn, each following
// one a number higher.
inline constexpr int kAlertFirstButtonReturn = 1000;
inline constexpr int kAlertSecondButtonReturn = 1001;
inline constexpr int kAlertThirdButtonReturn = 1002;

enum class AlertStyle { informational, warning, critical };

struct AlertRequest {
    std::string messageText;
    std::string informativeText;
    // In order; empty means one "OK" button.
    std::vector<std::string> buttons;
    // Bring the application to the front before asking.
    bool activateApplication = false;
    AlertStyle style = AlertStyle::warning;
    // A "do not show this again" check box under the text (off at first).
    bool showsSuppressionButton = false;
    std::string suppressionButtonTitle = "Do not show this message again";
    // A check box of the asker's own above the buttons, when titled.
    std::string checkBoxTitle;
    bool checkBoxInitiallyOn = false;
    // Without a window: the answer taken (the first button unless set),
    // and where the alert is written (standard error when empty). Not used
    // by a window.
    int headlessAnswer = kAlertFirstButtonReturn;
    std::function<void(const std::string& line)> headlessLog;

    // The button titles as shown: "OK" alone when none was given.
    std::vector<std::string> buttonTitles() const;
};

struct AlertAnswer {
    int button = kAlertFirstButtonReturn;
    bool suppressionChecked = false;
    bool checkBoxOn = false;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert and returns once it is answered. Main thread, unless
    // answersOnAnyThread().
    virtual AlertAnswer present(const AlertRequest& request) = 0;
    // Whether present() may be called on any thread (a presenter that shows
    // nothing, such as a test's). A window's presenter is asked on the main
    // thread only; a question from elsewhere that cannot wait for it is
    // answered as without a window.
    virtual bool answersOnAnyThread() const { return false; }
};

class AlertService {
public:
    // Asks and returns the button's answer: on the main thread, or on any
    // thread without a presenter or with one that answers on any thread.
    static int run(const AlertRequest& request);
    // The same, with the check boxes' states.
    static AlertAnswer ask(const AlertRequest& request);
    // From any thread: asks on the main thread later and hands the answer
    // to `then` there. Without a presenter it answers at once on the
    // calling thread.
    static void post(AlertRequest request, std::function<void(const AlertAnswer&)> then = {});

    // Installs `presenter` (nullptr: none, a run without a window) and
    // returns the one installed before. Main thread; the presenter must stay
    // alive until replaced.
    static AlertPresenter* installPresenter(AlertPresenter* presenter);
    static bool hasPresenter();

    // The line a run without a window writes for `request`, naming the
    // answer taken.
    static std::string headlessLine(const AlertRequest& request);
};

}  // namespace pelorin
