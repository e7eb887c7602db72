/*
 * Joins the log to its outline, with a text shown in place of an empty list and an accessory
 * holding the filter and clear buttons. The log reports changes through calls such as insertRow
 * and collapseItem, which only note what is wanted and start a timer. When it fires,
 * showPendingEntries brings the rows up to date, then the open states, then the scroll position,
 * an order in which each step needs the one before. A reload skips the timer and rebuilds at once.
 */
#include "ui/log/LogPane.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "log/LogModel.h"
#include "platform/Subscription.h"
#include "ui/log/LogAccessoryButton.h"
#include "ui/log/LogItemModel.h"
#include "ui/log/LogOutlineView.h"
#include "ui/log/LogScopePopover.h"

namespace pelorin {

namespace {
// The outline catches up with the log after a pause that grows with the
// number of its entries (laying them out takes longer), up to this long.
constexpr int kLongestCatchUpPauseMilliseconds = 200;
// With 500 rows the pause is 50 milliseconds, and from 2000 rows on it stays at 200. Below 10 rows
// the division gives 0, so the catch-up runs as soon as the event loop is free.
constexpr int kEntriesPerMillisecondOfPause = 10;
}  // namespace

// The callbacks behind these use the pane's widgets, so the destructor drops them before the base
// class deletes its children.
struct LogPane::Observations {
    Subscription scopeButtonTitle;
    Subscription noResultsText;
};

LogPane::LogPane(LogModel& log, QWidget* parent)
    : QWidget(parent), log_(log), observations_(std::make_unique<Observations>()) {
    setObjectName("logView");

    itemModel_ = new LogItemModel(this);
    logOutlineView_ = new LogOutlineView(this);
    logOutlineView_->setLogModel(itemModel_);

    noResultsTextField_ = new QLabel(QString::fromStdString(log_.noResultsText().get()), this);
    noResultsTextField_->setObjectName("noResultsTextField");
    noResultsTextField_->setAlignment(Qt::AlignCenter);
    noResultsTextField_->setTextFormat(Qt::PlainText);
    noResultsTextField_->setWordWrap(true);
    noResultsTextField_->setForegroundRole(QPalette::PlaceholderText);
    // The label lies over the outline in the same grid cell and must not take its mouse events.
    noResultsTextField_->setAttribute(Qt::WA_TransparentForMouseEvents);
    noResultsTextField_->setContentsMargins(24, 24, 24, 24);
    QFont emptyFont = noResultsTextField_->font();
    emptyFont.setPointSizeF(emptyFont.pointSizeF() * 1.15);
    noResultsTextField_->setFont(emptyFont);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(logOutlineView_, 0, 0);
    grid->addWidget(noResultsTextField_, 0, 0, Qt::AlignCenter);

    // Created without a parent, because it is placed outside this pane's own layout. Whoever puts
    // it into a layout becomes its parent and owner.
    auto* accessory = new QWidget();
    accessory->setObjectName("topRightAccessoryWrapperView");
    auto* row = new QHBoxLayout(accessory);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    scopeButton_ = new LogAccessoryButton(QString::fromStdString(log_.scopeButtonTitle().get()), true, accessory);
    scopeButton_->setObjectName("scopeButton");
    scopeButton_->setToolTip("Filter the log");
    clearLogButton_ = new LogAccessoryButton("Clear", false, accessory);
    clearLogButton_->setObjectName("clearLogButton");
    clearLogButton_->setToolTip("Remove every entry from the log");
    row->addWidget(scopeButton_);
    row->addWidget(clearLogButton_);
    topRightAccessoryWrapperView_ = accessory;
    connect(clearLogButton_, &QAbstractButton::clicked, this, &LogPane::clearLogButtonAction);
    connect(scopeButton_, &QAbstractButton::clicked, this, &LogPane::scopeButtonAction);

    observations_->scopeButtonTitle = log_.scopeButtonTitle().subscribe([this](const std::string&, const std::string& title) {
        scopeButton_->setText(QString::fromStdString(title));
        // The button fits its title; whoever placed the accessory lays it
        // out again.
        scopeButton_->updateGeometry();
        if (topRightAccessoryWrapperView_) topRightAccessoryWrapperView_->updateGeometry();
    });
    observations_->noResultsText = log_.noResultsText().subscribe([this](const std::string&, const std::string& text) {
        noResultsTextField_->setText(QString::fromStdString(text));
    });
    // The text follows the rows of the model rather than the log's own list, so it changes
    // together with what the outline shows.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(itemModel_, signal, this, &LogPane::updateNoResultsVisibility);
    }
    connect(itemModel_, &QAbstractItemModel::modelReset, this, &LogPane::updateNoResultsVisibility);

    // Entries logged before the pane existed.
    log_.setView(this);
    reloadData();
    updateNoResultsVisibility();
}

LogPane::~LogPane() {
    // Comes first so that the log makes no more calls into a pane that is being taken apart.
    log_.setView(nullptr);
    observations_.reset();
    // With a parent, the accessory is that parent's to delete; deleting it only when it has none
    // avoids both a leak and a double deletion.
    if (topRightAccessoryWrapperView_ && !topRightAccessoryWrapperView_->parent()) delete topRightAccessoryWrapperView_;
}

LogScopePopover* LogPane::scopePopover() {
    // Built on first use and then kept, as a child of the pane.
    if (!scopePopover_) scopePopover_ = new LogScopePopover(log_, this);
    return scopePopover_;
}

void LogPane::clearLogButtonAction() { log_.clearLog(); }

void LogPane::scopeButtonAction() { scopePopover()->showScopePopoverRelativeTo(scopeButton_); }

void LogPane::setRuleLinkHandler(std::function<void(const std::string&)> handler) {
    logOutlineView_->setRuleLinkHandler(std::move(handler));
}

void LogPane::updateNoResultsVisibility() { noResultsTextField_->setVisible(itemModel_->rowCount() == 0); }

void LogPane::scheduleShowingPendingEntries() {
    // Further changes join the catch-up already waiting, so a burst of a hundred entries costs one
    // update.
    if (catchUpScheduled_) return;
    catchUpScheduled_ = true;
    // A big outline lays out slowly: catch up with it a few times a second
    // rather than on every turn.
    const int delay =
        std::min(itemModel_->rowCount() / kEntriesPerMillisecondOfPause, kLongestCatchUpPauseMilliseconds);
    // With the pane as context, the timer does not fire once the pane is gone.
    QTimer::singleShot(delay, this, &LogPane::showPendingEntries);
}

void LogPane::showPendingEntries() {
    // Reset before the work, so a change reported during the catch-up schedules another one.
    catchUpScheduled_ = false;
    // The list is read now and not when the change was reported, so an entry added and removed
    // within the pause never gets a row. A sort style of 0 is passed on as oldest first.
    itemModel_->syncRoots(log_.shownEntries(), log_.sortStyle() == 0);
    // Rows must exist before they can open, hence after the sync. The exchange empties the list
    // first, and entries the model does not show are dropped.
    for (const auto& entry : std::exchange(expandStateToUpdate_, {})) {
        const QModelIndex index = itemModel_->indexOf(entry.get());
        if (index.isValid()) logOutlineView_->updateExpandStateForFirstTwoLevels(index);
    }
    if (auto entry = std::exchange(entryToScrollTo_, nullptr)) {
        const QModelIndex index = itemModel_->indexOf(entry.get());
        // Scrolling waits for the open states, as they decide how many rows lie below the entry.
        // An entry in row 0 is not scrolled to.
        if (index.isValid() && index.row() > 0) logOutlineView_->scrollToEntry(index);
    }
}

// The position is not needed, because the catch-up compares whole lists.
void LogPane::insertRow(std::size_t) { scheduleShowingPendingEntries(); }

void LogPane::removeRow(std::size_t) { scheduleShowingPendingEntries(); }

void LogPane::collapseItem(const LogAnchorEntryPtr& entry) {
    // The entry's node is closed already; its row follows at the catch-up.
    expandStateToUpdate_.push_back(entry);
    scheduleShowingPendingEntries();
}

void LogPane::scrollEntryIntoView(const LogAnchorEntryPtr& entry) {
    // Only the latest request counts; an earlier one still waiting is replaced.
    entryToScrollTo_ = entry;
    scheduleShowingPendingEntries();
}

void LogPane::reloadData() {
    // Wishes still waiting are dropped, since every open state is applied again below. A timer
    // already running still fires, and then syncs against the fresh list.
    expandStateToUpdate_.clear();
    entryToScrollTo_ = nullptr;
    itemModel_->resetRoots(log_.shownEntries());
    // A reset makes the view forget which rows were open, so they are opened again from their
    // nodes.
    logOutlineView_->reloadExpandState();
}

void LogPane::updateExpandStateForFirstTwoLevels(const LogAnchorEntryPtr& entry) {
    // The same entry may be queued twice; applying its state again changes nothing.
    expandStateToUpdate_.push_back(entry);
    scheduleShowingPendingEntries();
}

}  // namespace pelorin
