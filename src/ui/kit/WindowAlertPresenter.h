#pragma once
// Shows the core's alerts in the window: an application-modal message box
// with the buttons in the order asked (the first one is the default, taken
// by Return), the application's icon, and the optional check
// boxes. It waits in a nested event loop, so timers, posted blocks and
// watcher batches go on while the user decides.
//
// Its widgets carry object names for tests and the interface harness: the
// box "alert", its buttons "alertButton0", "alertButton1" ..., the check
// boxes "alertSuppressionButton" and "alertCheckBox".
#include <QString>

#include "platform/AlertService.h"

class QMessageBox;

namespace pelorin {

class WindowAlertPresenter : public AlertPresenter {
public:
    AlertAnswer present(const AlertRequest& request) override;

    // Builds the box for `request` without showing it; it shows the
    // application's icon.
    static void fill(QMessageBox& box, const AlertRequest& request);
    // The answer of a closed box that `fill` made.
    static AlertAnswer answer(const QMessageBox& box);
};

}  // namespace pelorin
