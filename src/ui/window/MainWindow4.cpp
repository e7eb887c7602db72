#include "ui/window/MainWindow4.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {

QWidget* makePane(const char* name, QWidget* parent) {
    auto* pane = new QWidget(parent);
    pane->setObjectName(name);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return pane;
}

}  // namespace

MainWindow4::MainWindow4(QWidget* parent) : QMainWindow(parent) {
    setObjectName("mainWindow");
    setWindowTitle("Pelorin");
    setMinimumSize(minimumWidth, minimumHeight);

    auto* contentView = new QWidget(this);
    contentView->setObjectName("contentView");
    auto* column = new QVBoxLayout(contentView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    splitView_ = new QSplitter(Qt::Horizontal, contentView);
    splitView_->setObjectName("splitView");
    splitView_->setChildrenCollapsible(false);
    splitView_->setHandleWidth(1);
    leftPane_ = makePane("leftPane", splitView_);
    middlePane_ = makePane("middlePane", splitView_);
    rightPane_ = makePane("rightPane", splitView_);
    splitView_->addWidget(leftPane_);
    splitView_->addWidget(middlePane_);
    splitView_->addWidget(rightPane_);
    // Only the projects pane may be collapsed by dragging its divider.
    splitView_->setCollapsible(0, true);
    splitView_->setCollapsible(1, false);
    splitView_->setCollapsible(2, false);
    splitView_->setStretchFactor(0, 0);
    splitView_->setStretchFactor(1, 1);
    splitView_->setStretchFactor(2, 0);
    column->addWidget(splitView_, 1);

    spinnerContainerView_ = new QFrame(contentView);
    spinnerContainerView_->setObjectName("spinnerContainerView");
    spinnerContainerView_->setFrameShape(QFrame::NoFrame);
    spinnerContainerView_->setAutoFillBackground(true);
    spinnerContainerView_->setBackgroundRole(QPalette::AlternateBase);
    auto* row = new QHBoxLayout(spinnerContainerView_);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(10);
    spinner_ = new QProgressBar(spinnerContainerView_);
    spinner_->setObjectName("spinner");
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedWidth(120);
    spinner_->setMaximumHeight(8);
    spinnerLabel_ = new QLabel(spinnerContainerView_);
    spinnerLabel_->setObjectName("spinnerLabel");
    spinnerLabel_->setTextFormat(Qt::PlainText);
    spinnerCancelButton_ = new QToolButton(spinnerContainerView_);
    spinnerCancelButton_->setObjectName("spinnerCancelButton");
    spinnerCancelButton_->setText("Cancel");
    spinnerCancelButton_->setAutoRaise(true);
    row->addWidget(spinner_);
    row->addWidget(spinnerLabel_, 1);
    row->addWidget(spinnerCancelButton_);
    spinnerContainerView_->hide();
    column->addWidget(spinnerContainerView_);

    setCentralWidget(contentView);
}

MainWindow4::~MainWindow4() = default;

void MainWindow4::closeEvent(QCloseEvent* event) {
    if (!closeHandler_) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    closeHandler_();
}

}  // namespace pelorin
