/*
 * Wires a search field and two radio buttons to the log. Input travels from a click or typed text
 * through radioButtonsAction or searchFieldAction into log_, and the scope comes back through a
 * subscription that touches the radio buttons and nothing else. The search field is loaded from
 * the log just before the popup is placed and shown, so a scope change made elsewhere while it is
 * open leaves the typed text alone.
 */
#include "ui/log/LogScopePopover.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "log/LogModel.h"

namespace pelorin {

namespace {
constexpr int kGap = 4;
}

LogScopePopover::LogScopePopover(LogModel& log, QWidget* parent)
    : QFrame(parent, Qt::Popup), log_(log) {
    setObjectName("logScopePopover");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 10);
    column->setSpacing(8);

    searchField_ = new QLineEdit(this);
    searchField_->setObjectName("searchField");
    searchField_->setPlaceholderText(kSearchPlaceholder);
    searchField_->setClearButtonEnabled(true);
    searchField_->setMinimumWidth(220);
    column->addWidget(searchField_);

    allResultsRadioButton_ = new QRadioButton("All Results", this);
    allResultsRadioButton_->setObjectName("allResultsRadioButton");
    issuesOnlyRadioButton_ = new QRadioButton("Issues Only", this);
    issuesOnlyRadioButton_->setObjectName("issuesOnlyRadioButton");
    for (QRadioButton* button : {allResultsRadioButton_, issuesOnlyRadioButton_}) {
        // Neither is on while a search is in force, so they are not
        // exclusive by themselves.
        button->setAutoExclusive(false);
        column->addWidget(button);
        connect(button, &QRadioButton::clicked, this, [this, button] { radioButtonsAction(button); });
    }

    searchPause_.setSingleShot(true);
    searchPause_.setInterval(kSearchPauseMilliseconds);
    connect(&searchPause_, &QTimer::timeout, this, &LogScopePopover::searchFieldAction);
    // textEdited reports the user's edits and not setText, so filling the field in popoverWillShow
    // starts no search. Each further keystroke restarts the running timer, and emptying the field
    // skips the pause.
    connect(searchField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty()) searchFieldAction();
        else searchPause_.start();
    });
    connect(searchField_, &QLineEdit::returnPressed, this, &LogScopePopover::searchFieldAction);

    // The deferred update reads the scope afresh, so several changes in one turn all end on the
    // latest value. Passing this as the timer's context drops a pending update if the popover is
    // destroyed first.
    observation_ = log_.scopeProperty().subscribe([this](const LogScope&, const LogScope&) {
        QTimer::singleShot(0, this, &LogScopePopover::updateRadioButtonsState);
    });
    updateRadioButtonsState();
}

LogScopePopover::~LogScopePopover() = default;

void LogScopePopover::updateRadioButtonsState() {
    const LogScope scope = log_.scope();
    allResultsRadioButton_->setChecked(scope == LogScope::allResults);
    issuesOnlyRadioButton_->setChecked(scope == LogScope::issuesOnly);
}

void LogScopePopover::popoverWillShow() {
    updateRadioButtonsState();
    const auto& search = log_.customSearchString();
    searchField_->setText(search ? QString::fromStdString(*search) : QString());
}

void LogScopePopover::showScopePopoverRelativeTo(QWidget* view) {
    if (!view || !view->isVisible()) return;
    popoverWillShow();
    // The size has to be settled before placing, because width() and height() are used below.
    adjustSize();

    // The right-most tenth of the view is what the popover points at.
    const int anchorLeft = qRound(view->width() * 0.9);
    // For a view 200 wide, anchorLeft is 180 and the anchor covers the last 20 pixels.
    const QRect anchor(view->mapToGlobal(QPoint(anchorLeft, 0)), QSize(view->width() - anchorLeft, view->height()));
    const QRect window = view->window()->frameGeometry();
    QRect room = window;
    if (QScreen* screen = view->screen()) room = screen->availableGeometry();

    QPoint place(anchor.center().x() - width() / 2, anchor.top() - kGap - height());
    // QRect::bottom() is the last row inside the rectangle, so the + 1 steps out of it before the
    // gap is added.
    if (place.y() < window.top()) place.setY(anchor.bottom() + 1 + kGap);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. A popup wider than the room then starts at its left edge.
    place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() + 1 - width())));
    move(place);
    show();
    raise();
    activateWindow();
    searchField_->setFocus(Qt::PopupFocusReason);
}

void LogScopePopover::radioButtonsAction(QRadioButton* sender) {
    const LogScope chosen = sender == issuesOnlyRadioButton_ ? LogScope::issuesOnly : LogScope::allResults;
    // Without auto-exclusion a click on a lit button turns it off, so both are cleared and the
    // sender is lit again.
    allResultsRadioButton_->setChecked(false);
    issuesOnlyRadioButton_->setChecked(false);
    sender->setChecked(true);
    // A pause still running would otherwise call searchFieldAction after the choice has been made.
    searchPause_.stop();
    searchField_->clear();
    searchField_->clearFocus();
    // Dropping the search returns the log to all results first.
    log_.setCustomSearchString(std::nullopt);
    if (log_.scope() != chosen) log_.setScope(chosen);
}

void LogScopePopover::searchFieldAction() {
    // Return can come while the pause is running; stopping it keeps the same text from being
    // applied twice.
    searchPause_.stop();
    const QString text = searchField_->text();
    if (text.isEmpty()) log_.setCustomSearchString(std::nullopt);
    else log_.setCustomSearchString(text.toStdString());
}

}  // namespace pelorin
