#pragma once
// Shows the core's alerts in the window: an application-modal message box
// with the buttons in the order asked (the first one is the default, taken
// by Return), the application's mark as its icon, and the optional check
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

class UserDefaults;

class WindowAlertPresenter : public AlertPresenter {
public:
    explicit WindowAlertPresenter(UserDefaults& defaults);
    AlertAnswer present(const AlertRequest& request) override;

    // The mark's file in resources/icons: white on a dark look (the
    // "useDarkMode" default, or a dark application palette), else black.
    static QString iconFileName(bool useDarkMode, bool darkPalette);
    // The same for the application as it is now.
    QString currentIconFileName() const;

    // Builds the box for `request` without showing it.
    static void fill(QMessageBox& box, const AlertRequest& request, const QString& iconFile);
    // The answer of a closed box that `fill` made.
    static AlertAnswer answer(const QMessageBox& box);

private:
    UserDefaults& defaults_;
};

}  // namespace pelorin
