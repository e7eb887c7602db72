#pragma once
// The harness's alerts: each alert the application asks takes the next of
// the script's answers, in order. The alert is shown as the window shows it
// (the window's alert box); while it is up the answer's own steps run in
// the event loop, as they would while a user reads the alert; then the
// answer's button is clicked and the box's answer returned. An alert with
// no answer left goes to the `unanswered` handler.
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/AlertService.h"

namespace pelorin {

class ScriptedAlertPresenter : public AlertPresenter {
public:
    struct Answer {
        // The button by its title, or by its place (0 the first).
        std::optional<std::string> button;
        std::optional<int> index;
        bool suppression = false;
        // Handed to the step runner while the alert is up (a JSON array).
        std::string duringSteps;
    };
    struct Asked {
        AlertRequest request;
        // The answer's place among the buttons; none when it had no answer
        // or named no button of the alert.
        std::optional<int> answeredIndex;
    };

    using StepRunner = std::function<void(const std::string& steps)>;
    // Called for an alert without an answer, or whose answer names no
    // button of it; the handler is expected to end the program.
    using Failure = std::function<void(const AlertRequest& request, const std::string& why)>;

    ScriptedAlertPresenter(StepRunner runSteps, Failure unanswered, Failure mismatched);

    void addAnswer(Answer answer) { answers_.push_back(std::move(answer)); }
    std::size_t pendingAnswers() const { return answers_.size(); }
    const std::vector<Asked>& asked() const { return asked_; }

    // The button index an answer picks among `titles`; none when it names
    // none of them.
    static std::optional<int> buttonIndex(const Answer& answer, const std::vector<std::string>& titles);

    AlertAnswer present(const AlertRequest& request) override;

private:
    StepRunner runSteps_;
    Failure unanswered_;
    Failure mismatched_;
    std::deque<Answer> answers_;
    std::vector<Asked> asked_;
};

}  // namespace pelorin
