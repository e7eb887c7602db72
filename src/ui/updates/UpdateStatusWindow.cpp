/*
 * Builds the widgets once and refills them for each mode of an update. showOrUpdateWindow stores
 * the mode, sets texts, bar and buttons from the facts, then sizes the window and brings it
 * forward. A press runs through buttonAction, which closes the window and passes the stored mode
 * to the handler. The text functions are static and depend on their arguments alone, so they can
 * be called without a window.
 */
#include "ui/updates/UpdateStatusWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>

#include "shared/FileSize.h"
#include "ui/updates/UpdateAppIcon.h"
#include "ui/updates/UpdateWindowFrame.h"

namespace pelorin {

namespace {

// The window's width less its margins and the icon.
constexpr int kTextWidth = 320;

QString sizeText(std::uint64_t bytes) {
    const FileSize size(bytes);
    return QString::fromStdString(size.formattedValue + " " + size.suffix);
}

}  // namespace

UpdateStatusWindow::UpdateStatusWindow(ButtonHandler handler, QWidget* parent)
    : QWidget(parent, Qt::Window), handler_(std::move(handler)) {
    setObjectName("updateStatusWindow");
    setWindowTitle("Software Update");
    const UpdateWindowFrame frame = UpdateWindowFrame::create(this, 8);
    imageView_ = frame.imageView;
    QVBoxLayout* column = frame.column;
    primaryLabel_ = new QLabel(this);
    primaryLabel_->setObjectName("primaryLabel");
    QFont headline = primaryLabel_->font();
    headline.setBold(true);
    primaryLabel_->setFont(headline);
    column->addWidget(primaryLabel_);
    secondaryLabel_ = new QLabel(this);
    secondaryLabel_->setObjectName("secondaryLabel");
    secondaryLabel_->setWordWrap(true);
    secondaryLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The width is fixed to the same value that heightForWidth is asked about later, so the
    // computed height fits the lines as they are really wrapped.
    secondaryLabel_->setFixedWidth(kTextWidth);
    column->addWidget(secondaryLabel_);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName("progressBar");
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(false);
    column->addWidget(progressBar_);
    column->addStretch(1);
    // The buttons start without text because each mode writes the labels of those it shows.
    const UpdateWindowFrame::Buttons buttons = frame.addButtons({}, "secondaryButton", {}, "primaryButton");
    secondaryButton_ = buttons.secondary;
    primaryButton_ = buttons.primary;
    setFixedWidth(440);
    connect(primaryButton_, &QPushButton::clicked, this, [this] { buttonAction(UpdateStatusWindowButton::primary); });
    connect(secondaryButton_, &QPushButton::clicked, this,
            [this] { buttonAction(UpdateStatusWindowButton::secondary); });
}

UpdateStatusWindow::~UpdateStatusWindow() = default;

// Sizes are named only when both counts are above zero, which also keeps the division from a zero
// total. The progress bar follows the same condition, so 0 of 500 bytes gives the plain text
// together with a busy bar.
QString UpdateStatusWindow::downloadText(std::uint64_t received, std::uint64_t expected) {
    if (received != 0 && expected != 0 &&
        static_cast<double>(received) / static_cast<double>(expected) * 100.0 > 0)
        return QString("Downloading Update \u2014\u00a0%1 of %2").arg(sizeText(received), sizeText(expected));
    return "Downloading Update…";
}

// The percentage is cut, not rounded: 99.9 reads 99%, while the bar, which rounds, already stands
// at 100. A value such as 0.4 reads 0%.
QString UpdateStatusWindow::extractionText(double percent) {
    if (percent > 0)
        return QString("Extracting & Verifying Update \u2014 %1%").arg(static_cast<long long>(std::trunc(percent)));
    return "Extracting & Verifying Update…";
}

QString UpdateStatusWindow::errorText(const UpdateError& error, const QString& webDomain) {
    QString text = QString::fromStdString(error.description);
    if (!error.underlyingDescription.empty()) {
        // The full stop gives way to the colon: "It failed." with the cause "No network" becomes
        // "It failed: No network".
        if (text.endsWith('.')) text.chop(1);
        text += ": " + QString::fromStdString(error.underlyingDescription);
    }
    return text + "\n\nIf the updater isn't working, visit " + webDomain +
           " to verify that you have the latest version.";
}

QString UpdateStatusWindow::versionText(const QString& shortVersion, const QString& build) {
    return "You're running Pelorin " + (shortVersion.isEmpty() ? "[Unknown Version]" : shortVersion) + " (Build " +
           (build.isEmpty() ? "[Unknown Build]" : build) + "), which is the latest release.";
}

// A range whose minimum and maximum are both 0 makes QProgressBar show a busy indicator instead of
// a share.
void UpdateStatusWindow::setIndeterminate() { progressBar_->setRange(0, 0); }

// The range has to be restored before the value is set, since an earlier busy state leaves it at 0
// to 0 and QProgressBar ignores values outside its range. The cap covers a download that exceeds
// its announced length: 150 of 100 bytes shows 100.
void UpdateStatusWindow::setDeterminate(double value) {
    progressBar_->setRange(0, 100);
    progressBar_->setValue(static_cast<int>(std::lround(std::min(value, 100.0))));
}

// The widgets keep whatever the previous mode left in them, so each case has to set the detail
// text, the bar and the visibility of the second button itself. A new mode that omits one of these
// would show remains of the mode before it.
void UpdateStatusWindow::showOrUpdateWindow(UpdateStatusWindowMode mode, const Facts& facts) {
    using Mode = UpdateStatusWindowMode;
    // Kept for buttonAction, which reports a press together with the mode the user was looking at.
    mode_ = mode;
    const auto noDetail = [this] {
        secondaryLabel_->clear();
        secondaryLabel_->hide();
    };
    switch (mode) {
        case Mode::checkingForUpdate:
            primaryLabel_->setText("Checking for Updates…");
            noDetail();
            setIndeterminate();
            progressBar_->show();
            primaryButton_->setText("Cancel");
            primaryButton_->setEnabled(true);
            secondaryButton_->hide();
            break;
        case Mode::downloadingUpdate: {
            primaryLabel_->setText(downloadText(facts.downloadedLength, facts.downloadContentLength));
            noDetail();
            const double p = facts.downloadedLength && facts.downloadContentLength
                                 ? static_cast<double>(facts.downloadedLength) /
                                       static_cast<double>(facts.downloadContentLength) * 100.0
                                 : 0;
            // 50 of 200 bytes sets the bar to 25; an unknown total or nothing received yet leaves
            // p at 0 and the bar busy.
            if (p > 0) setDeterminate(p);
            else setIndeterminate();
            progressBar_->show();
            primaryButton_->setText("Cancel");
            primaryButton_->setEnabled(true);
            secondaryButton_->hide();
            break;
        }
        case Mode::extractingUpdate:
            primaryLabel_->setText(extractionText(facts.extractionProgress));
            noDetail();
            if (facts.extractionProgress > 0) setDeterminate(facts.extractionProgress);
            else setIndeterminate();
            progressBar_->show();
            primaryButton_->setText("Verifying…");
            // The label only names the state here. Disabled, and with the second button hidden,
            // the window offers no press during this step, so the later modes must enable the
            // button again.
            primaryButton_->setEnabled(false);
            secondaryButton_->hide();
            break;
        case Mode::readyToInstall:
            primaryLabel_->setText("The update is ready to install.");
            noDetail();
            // Extraction may have ended with the bar still busy or short of the end, so it is
            // filled explicitly.
            setDeterminate(100);
            progressBar_->show();
            primaryButton_->setText("Install & Relaunch");
            primaryButton_->show();
            primaryButton_->setEnabled(true);
            secondaryButton_->setText("Cancel");
            secondaryButton_->show();
            break;
        case Mode::installing:
            primaryLabel_->setText("Installing Update…");
            noDetail();
            setIndeterminate();
            progressBar_->show();
            primaryButton_->setText("Installing");
            primaryButton_->setEnabled(false);
            primaryButton_->show();
            secondaryButton_->hide();
            break;
        case Mode::error: {
            // An error mode without an error in the facts still gets a description, used both in
            // the window and in the line printed below.
            const UpdateError error = facts.error.value_or(UpdateError{"The update failed.", {}});
            primaryLabel_->setText("Updater Error");
            secondaryLabel_->setText(errorText(error, facts.webDomain));
            // This clears the label's own hidden flag even while the window itself is not on
            // screen yet. The height computed below asks isHidden for that reason: isVisible would
            // be false before the first show.
            secondaryLabel_->show();
            progressBar_->hide();
            primaryButton_->setText("OK");
            primaryButton_->setEnabled(true);
            secondaryButton_->setText("Open Website");
            secondaryButton_->show();
            std::cout << "ERROR: " << error.description
                      << (error.underlyingDescription.empty() ? "" : " (" + error.underlyingDescription + ")")
                      << std::endl;
            break;
        }
        case Mode::noUpdateAvailable:
            primaryLabel_->setText("You're Up-To-Date!");
            secondaryLabel_->setText(versionText(facts.shortVersion, facts.build));
            secondaryLabel_->show();
            progressBar_->hide();
            primaryButton_->setText("OK");
            primaryButton_->setEnabled(true);
            secondaryButton_->hide();
            break;
    }
    applyAppearance();
    // A wrapped text takes the lines its width needs.
    secondaryLabel_->setMinimumHeight(secondaryLabel_->isHidden() ? 0 : secondaryLabel_->heightForWidth(kTextWidth));
    // The resize comes after the label's minimum height is set, so the window grows for a wrapped
    // text and can shrink again once the label is hidden.
    adjustSize();
    show();
    raise();
    activateWindow();
}

// Closing comes before the handler because the handler may show this window again in another mode;
// in the reverse order that window would be closed at once. The close box doesn't pass through
// here, so the handler hears nothing of it.
void UpdateStatusWindow::buttonAction(UpdateStatusWindowButton button) {
    close();
    if (handler_) handler_(button, mode_);
}

void UpdateStatusWindow::applyAppearance() { imageView_->setPixmap(updateAppIcon(64)); }

}  // namespace pelorin
