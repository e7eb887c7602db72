/*
 * Answers alerts from a queue filled beforehand, so that a run needs nobody at the screen.
 * present() logs the request, takes the front answer and resolves it to a button index; it then
 * fills a message box, runs the answer's steps while the box is up, clicks the button and reads
 * the outcome back from the box. Where no answer or button is found it calls a failure handler,
 * and should that return, the caller gets a default AlertAnswer.
 */
#include "ui/testing/ScriptedAlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QMessageBox>

#include "ui/kit/WindowAlertPresenter.h"

namespace pelorin {

ScriptedAlertPresenter::ScriptedAlertPresenter(StepRunner runSteps, Failure unanswered, Failure mismatched)
    : runSteps_(std::move(runSteps)),
      unanswered_(std::move(unanswered)),
      mismatched_(std::move(mismatched)) {}

std::optional<int> ScriptedAlertPresenter::buttonIndex(const Answer& answer, const std::vector<std::string>& titles) {
    // A title takes precedence over an index, and the first of two equal titles is picked. With
    // neither set the index falls back to 0, the first button.
    if (answer.button) {
        for (std::size_t i = 0; i < titles.size(); ++i)
            if (titles[i] == *answer.button) return static_cast<int>(i);
        return std::nullopt;
    }
    const int index = answer.index.value_or(0);
    if (index < 0 || index >= static_cast<int>(titles.size())) return std::nullopt;
    return index;
}

AlertAnswer ScriptedAlertPresenter::present(const AlertRequest& request) {
    asked_.push_back({request, std::nullopt});
    const std::size_t place = asked_.size() - 1;
    if (answers_.empty()) {
        unanswered_(request, "no scripted answer left");
        return {};
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    const std::vector<std::string> titles = request.buttonTitles();
    const std::optional<int> index = buttonIndex(answer, titles);
    if (!index) {
        std::string shown;
        for (const std::string& t : titles) shown += (shown.empty() ? "\"" : ", \"") + t + "\"";
        mismatched_(request, "the answer names no button of the alert (its buttons: " + shown + ")");
        return {};
    }
    // Recorded before the steps run: an alert raised by them comes back into present(), appends to
    // asked_ and takes the next answer.
    asked_[place].answeredIndex = index;

    // The alert as the window shows one, up while the answer's steps run
    // (with none, for a turn of the loop).
    QMessageBox box(QApplication::activeWindow());
    WindowAlertPresenter::fill(box, request);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    if (!answer.duringSteps.empty()) runSteps_(answer.duringSteps);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (answer.suppression) {
        if (auto* suppression = box.findChild<QCheckBox*>("alertSuppressionButton")) suppression->setChecked(true);
    }
    auto* button = box.findChild<QAbstractButton*>(QString("alertButton%1").arg(*index));
    if (!button) {
        mismatched_(request, "the alert box has no button " + std::to_string(*index));
        return {};
    }
    button->click();
    box.hide();
    // Read while the box, a local of this call, still exists.
    return WindowAlertPresenter::answer(box);
}

}  // namespace pelorin
