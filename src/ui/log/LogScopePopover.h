#pragma once
// The popover of the log pane's scope button: two radio buttons choose all
// results or issues only, and a search field filters the log by text. It
// keeps no filter of its own: it writes the log's scope and search text,
// and its radio buttons follow the log's scope whoever changes it (one
// turn of the main loop later).
//
// A popup frame anchored to the button that shows it; it closes when the
// user clicks outside it.
#include <QFrame>
#include <QTimer>

#include "platform/Subscription.h"

class QLineEdit;
class QRadioButton;

namespace pelorin {

class LogModel;

class LogScopePopover : public QFrame {
    Q_OBJECT

public:
    static constexpr const char* kSearchPlaceholder = "Search Log Entries";
    // Typing filters the log once the user pauses this long (Return filters
    // at once).
    static constexpr int kSearchPauseMilliseconds = 300;

    explicit LogScopePopover(LogModel& log, QWidget* parent = nullptr);
    ~LogScopePopover() override;

    // Shows the popover next to the right end of `view`, above it where the
    // window has room and below it otherwise, with the search field ready
    // for typing. Does nothing while `view` is not shown.
    void showScopePopoverRelativeTo(QWidget* view);

    QLineEdit* searchField() const { return searchField_; }
    QRadioButton* allResultsRadioButton() const { return allResultsRadioButton_; }
    QRadioButton* issuesOnlyRadioButton() const { return issuesOnlyRadioButton_; }

    // The radio buttons from the log's scope: all results, issues only, or
    // neither while a search is in force.
    void updateRadioButtonsState();

private:
    void popoverWillShow();
    void radioButtonsAction(QRadioButton* sender);
    void searchFieldAction();

    LogModel& log_;
    QLineEdit* searchField_;
    QRadioButton* allResultsRadioButton_;
    QRadioButton* issuesOnlyRadioButton_;
    QTimer searchPause_;
    Subscription observation_;
};

}  // namespace pelorin
