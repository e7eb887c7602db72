/*
 * Shows the offer of an update and reports one answer for each close event. The buttons don't call
 * the handler: they note the answer in closeAction_ and close the window, and closeEvent passes it
 * on. The close box takes the same path with the answer that showWindow preset.
 */
#include "ui/updates/UpdateWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/kit/DocumentationBrowser.h"
#include "ui/updates/UpdateAppIcon.h"
#include "ui/updates/UpdateWindowFrame.h"

namespace pelorin {

UpdateWindow::UpdateWindow(QString runningVersion, QString runningBuild, CloseHandler handler, QWidget* parent)
    : QWidget(parent, Qt::Window),
      runningVersion_(std::move(runningVersion)),
      runningBuild_(std::move(runningBuild)),
      handler_(std::move(handler)) {
    setObjectName("updateWindow");
    setWindowTitle("Software Update");
    const UpdateWindowFrame frame = UpdateWindowFrame::create(this, 10);
    imageView_ = frame.imageView;
    QVBoxLayout* column = frame.column;
    auto* headline = new QLabel("A new version of Pelorin is available!", this);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    column->addWidget(headline);
    updateInfoLabel_ = new QLabel(this);
    updateInfoLabel_->setObjectName("updateInfoLabel");
    updateInfoLabel_->setWordWrap(true);
    column->addWidget(updateInfoLabel_);
    notes_ = new DocumentationBrowser(this);
    notes_->setObjectName("webViewContainer");
    notes_->setMinimumSize(420, 220);
    notes_->setFrameShape(QFrame::StyledPanel);
    // The notes alone have a stretch factor, so they take the extra height when the window is
    // enlarged.
    column->addWidget(notes_, 1);
    const UpdateWindowFrame::Buttons buttons =
        frame.addButtons("Remind Me Later", "dismissButton", "Install Update", "installButton");
    dismissButton_ = buttons.secondary;
    installButton_ = buttons.primary;
    connect(installButton_, &QPushButton::clicked, this, [this] { installButtonAction(); });
    connect(dismissButton_, &QPushButton::clicked, this, [this] { dismissButtonAction(); });
}

UpdateWindow::~UpdateWindow() = default;

// Build numbers appear only when both versions read the same. Offered 3.1.0 of build 37200 to a
// running 3.1.0 of build 37100, the sentence names both builds; offered 3.2.0, it names neither.
// Two unknown versions also count as equal, so their builds are given.
QString UpdateWindow::infoText(const UpdateItem& item, const QString& runningVersion, const QString& runningBuild) {
    const QString running = runningVersion.isEmpty() ? "[Unknown Version]" : runningVersion;
    const QString offered = item.displayVersion.empty() ? "[Unknown Version]" : QString::fromStdString(item.displayVersion);
    QString offeredBuild;
    QString runningBuildText;
    if (offered == running) {
        offeredBuild = " (Build " + QString::fromStdString(item.versionString()) + ")";
        runningBuildText = " (Build " + (runningBuild.isEmpty() ? "[Unknown]" : runningBuild) + ")";
    }
    return "Pelorin " + offered + offeredBuild + " is available. You're running version " + running +
           runningBuildText + ". Would you like to update?";
}

void UpdateWindow::showWindow(const UpdateItem& item) {
    // A close without a button never installs.
    closeAction_ = UpdateWindowCloseAction::remindLater;
    updateInfoLabel_->setText(infoText(item, runningVersion_, runningBuild_));
    notes_->setDocumentation(item.notes.empty() ? QString("<p>No release notes.</p>") : QString::fromStdString(item.notes),
                             QUrl());
    imageView_->setPixmap(updateAppIcon(64));
    show();
    raise();
    activateWindow();
}

void UpdateWindow::installButtonAction() {
    // The answer has to be set before close(), which delivers the close event before it returns.
    closeAction_ = UpdateWindowCloseAction::install;
    close();
}

void UpdateWindow::dismissButtonAction() {
    closeAction_ = UpdateWindowCloseAction::remindLater;
    close();
}

void UpdateWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The answer is taken and reset before the handler runs, so a handler that shows the window
    // again, or a second close event, starts from remind later and not from a spent Install.
    const UpdateWindowCloseAction action = std::exchange(closeAction_, UpdateWindowCloseAction::remindLater);
    if (handler_) handler_(action);
}

}  // namespace pelorin
