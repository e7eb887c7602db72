/*
 * Builds a fixed, busy-looking dialog around work that blocks the main thread. The caller runs
 * begin(), does the work, then calls end(); the bar shows no real progress.
 */
#include "ui/window/DataMigrationWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace pelorin {

DataMigrationWindow::DataMigrationWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("dataMigrationWindow");
    setWindowTitle("Updating Pelorin");
    setWindowModality(Qt::ApplicationModal);
    // CustomizeWindowHint drops the default title bar buttons and only the title is asked for
    // again, so the frame offers no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    auto* title = new QLabel("Updating Pelorin's Data\u2026", this);
    title->setObjectName("dataMigrationTitle");
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    auto* detail = new QLabel("Your projects are being brought up to date for this version. This takes a moment.",
                              this);
    detail->setWordWrap(true);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName("progressBar");
    // An empty range makes Qt draw a busy bar instead of a percentage.
    progressBar_->setRange(0, 0);
    progressBar_->setTextVisible(false);
    column->addWidget(title);
    column->addWidget(detail);
    column->addWidget(progressBar_);
    setFixedWidth(380);
}

// User input is left out of the event run, so no click or key is handled before the work starts.
void DataMigrationWindow::begin() {
    show();
    raise();
    // Drawn now: the migration that follows holds the main thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DataMigrationWindow::end() { close(); }

}  // namespace pelorin
