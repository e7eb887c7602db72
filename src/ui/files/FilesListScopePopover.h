#pragma once
// The files list's scope popover: one radio button per fixed scope and a
// search field. A radio button ends any search (the scope passes through
// all files) and sets its scope; the search field's text becomes the
// search (empty: all files). The buttons follow the scope wherever it
// changes, on a later turn of the main loop. Main thread.
#include <QFrame>

#include <array>

#include "platform/Subscription.h"

class QLineEdit;
class QRadioButton;

namespace pelorin {

class FilesTreeController;

class FilesListScopePopover : public QFrame {
    Q_OBJECT

  public:
    explicit FilesListScopePopover(FilesTreeController& controller, QWidget* parent = nullptr);

    // Shows the popover below the anchor's right end; nothing when it is
    // showing already or the anchor is in no window.
    void showRelativeTo(QWidget* anchor);
    QLineEdit* searchField() const { return searchField_; }

  private:
    void updateRadioButtonsState();
    void radioChosen(QRadioButton* sender);

    FilesTreeController& controller_;
    QLineEdit* searchField_;
    std::array<QRadioButton*, 5> radios_{};
    Subscription scopeSubscription_;
};

}  // namespace pelorin
