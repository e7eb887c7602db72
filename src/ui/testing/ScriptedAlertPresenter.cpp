#include "ui/testing/ScriptedAlertPresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace pelorin {

ScriptedAlertPresenter::ScriptedAlertPresenter(StepRunner runSteps, Failure unanswered, Failure mismatched)
    : runSteps_(std::move(runSteps)), unanswered_(std::move(unanswered)), mismatched_(std::move(mismatched)) {}

std::optional<int> ScriptedAlertPresenter::buttonIndex(const Answer& answer, const std::vector<std::string>& titles) {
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
    asked_[place].answeredIndex = index;

    // The alert as the window shows one, up while the answer's steps run.
    auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
    box->setObjectName("alert");
    box->setIcon(request.style == AlertStyle::critical ? QMessageBox::Critical
                 : request.style == AlertStyle::warning ? QMessageBox::Warning
                                                        : QMessageBox::Information);
    box->setText(QString::fromStdString(request.messageText));
    box->setInformativeText(QString::fromStdString(request.informativeText));
    for (const std::string& title : titles) box->addButton(QString::fromStdString(title), QMessageBox::AcceptRole);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    if (!answer.duringSteps.empty()) runSteps_(answer.duringSteps);
    box->hide();

    AlertAnswer result;
    result.button = kAlertFirstButtonReturn + *index;
    result.suppressionChecked = answer.suppression;
    result.checkBoxOn = request.checkBoxInitiallyOn;
    return result;
}

}  // namespace pelorin
