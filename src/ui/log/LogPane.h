#pragma once
// The log pane: the outline of the log's entries (newest or oldest first,
// as the user sorts it), the text shown while no entry passes the filter,
// and the accessory the command pane puts at its top right while the log
// is shown: the scope button, which names the current filter and opens the
// scope popover, and the clear button.
//
// The pane is the log model's view. Entries added and dropped reach the
// outline together once per turn of the main loop (in a big log at most a
// few times a second), so a burst of entries costs one insertion and one
// layout, not one per entry; filtering, sorting and clearing reload the
// outline at once. Make one per log model, on the main thread:
//
//     auto* pane = new LogPane(appController.log(), parent);
//     commandPane->setAccessory(pane->accessoryView());
//
// The accessory is made without a parent; whoever places it takes it (the
// pane deletes it when nobody did). The log model must outlive the pane.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "log/LogModelView.h"

class QAbstractButton;
class QLabel;

namespace pelorin {

class LogItemModel;
class LogModel;
class LogOutlineView;
class LogScopePopover;

class LogPane : public QWidget, private LogModelView {
    Q_OBJECT

public:
    explicit LogPane(LogModel& log, QWidget* parent = nullptr);
    ~LogPane() override;

    LogModel& log() const { return log_; }
    // The accessory: "topRightAccessoryWrapperView", holding the scope and
    // clear buttons.
    QWidget* accessoryView() const { return topRightAccessoryWrapperView_; }
    LogOutlineView* logOutlineView() const { return logOutlineView_; }
    LogItemModel* itemModel() const { return itemModel_; }
    QLabel* noResultsTextField() const { return noResultsTextField_; }
    QAbstractButton* clearLogButton() const { return clearLogButton_; }
    QAbstractButton* scopeButton() const { return scopeButton_; }
    // The scope popover, made on first use.
    LogScopePopover* scopePopover();

    // Empties the log.
    void clearLogButtonAction();
    // Opens the scope popover at the scope button.
    void scopeButtonAction();

    // Called with a rule's bare name when the user clicks an issue's rule
    // link (to show that rule in the project's checker settings).
    void setRuleLinkHandler(std::function<void(const std::string& ruleName)> handler);

private:
    // What the log model asks of its view.
    void beginUpdates() override {}
    void endUpdates() override {}
    void insertRow(std::size_t index) override;
    void removeRow(std::size_t index) override;
    void collapseItem(const LogAnchorEntryPtr& entry) override;
    void scrollEntryIntoView(const LogAnchorEntryPtr& entry) override;
    void reloadData() override;
    void updateExpandStateForFirstTwoLevels(const LogAnchorEntryPtr& entry) override;

    void updateNoResultsVisibility();
    // Catches the outline up with the entries added and dropped since the
    // last time, then opens, closes and scrolls to what the log asked for.
    void showPendingEntries();
    void scheduleShowingPendingEntries();

    LogModel& log_;
    LogItemModel* itemModel_;
    LogOutlineView* logOutlineView_;
    QLabel* noResultsTextField_;
    QPointer<QWidget> topRightAccessoryWrapperView_;
    QAbstractButton* clearLogButton_;
    QAbstractButton* scopeButton_;
    LogScopePopover* scopePopover_ = nullptr;
    // What waits for the next catch-up.
    bool catchUpScheduled_ = false;
    std::vector<LogAnchorEntryPtr> expandStateToUpdate_;
    LogAnchorEntryPtr entryToScrollTo_;
    struct Observations;
    std::unique_ptr<Observations> observations_;
};

}  // namespace pelorin
