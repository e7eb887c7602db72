/*
 * Answers each alert through the installed presenter or, when there is none or it cannot be asked
 * on the calling thread, with a log line and the request's preset answer. ask() makes that choice,
 * and run() and post() both go through it. The presenter pointer is the only shared state; it is
 * atomic because questions come from any thread, and it is not owned here.
 */
#include "platform/AlertService.h"

#include <atomic>
#include <iostream>

#include "platform/MainLoop.h"

namespace pelorin {

namespace {

std::atomic<AlertPresenter*> installed{nullptr};

AlertAnswer answerWithoutWindow(const AlertRequest& request) {
    const std::string line = AlertService::headlessLine(request);
    if (request.headlessLog)
        request.headlessLog(line);
    else
        std::cerr << line << std::endl;
    AlertAnswer answer;
    const int count = static_cast<int>(request.buttonTitles().size());
    // With two buttons 1000 and 1001 are accepted; 1002 leaves the default, the first button.
    if (request.headlessAnswer >= kAlertFirstButtonReturn && request.headlessAnswer < kAlertFirstButtonReturn + count)
        answer.button = request.headlessAnswer;
    answer.checkBoxOn = !request.checkBoxTitle.empty() && request.checkBoxInitiallyOn;
    return answer;
}

}  // namespace

std::vector<std::string> AlertRequest::buttonTitles() const {
    if (buttons.empty()) return {"OK"};
    return buttons;
}

std::string AlertService::headlessLine(const AlertRequest& request) {
    std::string line = "Alert: " + request.messageText;
    if (!request.informativeText.empty()) line += " — " + request.informativeText;
    const std::vector<std::string> titles = request.buttonTitles();
    // An answer below the first button wraps to a huge index: 999 gives -1, which fails the size
    // test just as a too large answer does. front() is valid because buttonTitles() is never
    // empty.
    const auto index = static_cast<std::size_t>(request.headlessAnswer - kAlertFirstButtonReturn);
    line += " [answered \"" + (index < titles.size() ? titles[index] : titles.front()) + "\" without a window]";
    return line;
}

AlertAnswer AlertService::ask(const AlertRequest& request) {
    AlertPresenter* presenter = installed.load();
    if (!presenter) return answerWithoutWindow(request);
    if (!MainLoop::isMain() && !presenter->answersOnAnyThread()) {
        // A window asks on the main thread only; a caller elsewhere that
        // cannot wait for it takes the default answer, as without a window.
        return answerWithoutWindow(request);
    }
    AlertAnswer answer = presenter->present(request);
    // Only the button is corrected, so 999 becomes 1000 while the check box states stay as the
    // presenter gave them.
    const int count = static_cast<int>(request.buttonTitles().size());
    if (answer.button < kAlertFirstButtonReturn || answer.button >= kAlertFirstButtonReturn + count)
        answer.button = kAlertFirstButtonReturn;
    return answer;
}

int AlertService::run(const AlertRequest& request) { return ask(request).button; }

void AlertService::post(AlertRequest request, std::function<void(const AlertAnswer&)> then) {
    AlertPresenter* presenter = installed.load();
    // In these cases nothing is queued: `then` runs on the calling thread before post() returns.
    if (!presenter || presenter->answersOnAnyThread() || !MainLoop::exists()) {
        const AlertAnswer answer = ask(request);
        if (then) then(answer);
        return;
    }
    MainLoop::post([request = std::move(request), then = std::move(then)] {
        // ask() loads the presenter afresh, so the one installed when this block runs is asked,
        // not the one seen above.
        const AlertAnswer answer = ask(request);
        if (then) then(answer);
    });
}

// Returning the previous presenter lets a caller put it back afterwards.
AlertPresenter* AlertService::installPresenter(AlertPresenter* presenter) { return installed.exchange(presenter); }

bool AlertService::hasPresenter() { return installed.load() != nullptr; }

}  // namespace pelorin
