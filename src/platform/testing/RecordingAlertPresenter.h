#pragma once
// For tests: takes the application's alerts for the length of a test,
// records them and answers each from a script of answers (the first button
// once the script is used up), on whatever thread asks. `onPresent` runs
// inside the question, before the answer is given, as a window's nested
// event loop would run other work.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AlertService.h"

namespace pelorin::testing {

class RecordingAlertPresenter : public AlertPresenter {
public:
    RecordingAlertPresenter() : previous_(AlertService::installPresenter(this)) {}
    ~RecordingAlertPresenter() override { AlertService::installPresenter(previous_); }
    RecordingAlertPresenter(const RecordingAlertPresenter&) = delete;
    RecordingAlertPresenter& operator=(const RecordingAlertPresenter&) = delete;

    // The answers to give, in order.
    void answerNext(AlertAnswer answer) {
        std::lock_guard lock(mutex_);
        script_.push_back(answer);
    }
    void answerNext(int button) {
        AlertAnswer answer;
        answer.button = button;
        answerNext(answer);
    }

    std::function<void(const AlertRequest&)> onPresent;

    std::vector<AlertRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const AlertRequest& r : requests()) texts.push_back(r.messageText);
        return texts;
    }

    AlertAnswer present(const AlertRequest& request) override {
        AlertAnswer answer;
        answer.checkBoxOn = !request.checkBoxTitle.empty() && request.checkBoxInitiallyOn;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (!script_.empty()) {
                answer = script_.front();
                script_.pop_front();
            }
        }
        if (onPresent) onPresent(request);
        return answer;
    }
    bool answersOnAnyThread() const override { return true; }

private:
    AlertPresenter* previous_;
    mutable std::mutex mutex_;
    std::vector<AlertRequest> requests_;
    std::deque<AlertAnswer> script_;
};

}  // namespace pelorin::testing
