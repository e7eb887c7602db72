/*
 * Builds the window's widget tree and turns Qt's close, drag and mouse events into calls on
 * handlers set from outside. The constructor stacks a three-pane splitter over a status bar that
 * starts hidden, then lays a drag overlay over the whole window. A drag is judged once on entry,
 * and that answer, kept in `dragAccepted_`, governs the moves and the drop that follow, until a
 * leave or the drop clears it.
 */
#include "ui/window/MainWindow4.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/window/DragOverlay.h"
#include "ui/window/StatusBarView.h"

namespace pelorin {

namespace {

// The parent owns the pane. Its empty vertical layout has no margins or spacing, so whatever is
// added later fills the pane edge to edge.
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
    // The middle pane alone has a stretch factor, so when the window widens by 200 pixels those go
    // to it while the side panes keep their widths.
    splitView_->setStretchFactor(0, 0);
    splitView_->setStretchFactor(1, 1);
    splitView_->setStretchFactor(2, 0);
    column->addWidget(splitView_, 1);

    // The activity area: a status bar under the panes.
    spinnerContainerView_ = new StatusBarView(contentView);
    spinnerContainerView_->setObjectName("spinnerContainerView");
    auto* row = new QHBoxLayout(spinnerContainerView_);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(10);
    spinner_ = new QProgressBar(spinnerContainerView_);
    spinner_->setObjectName("spinner");
    // An empty range, minimum equal to maximum, makes the bar a busy indicator with no percentage.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedWidth(120);
    spinner_->setMaximumHeight(8);
    spinnerLabel_ = new QLabel(spinnerContainerView_);
    spinnerLabel_->setObjectName("spinnerLabel");
    // Plain text keeps a task's text with characters such as < from being read as markup.
    spinnerLabel_->setTextFormat(Qt::PlainText);
    spinnerCancelButton_ = new QToolButton(spinnerContainerView_);
    spinnerCancelButton_->setObjectName("spinnerCancelButton");
    spinnerCancelButton_->setText("Cancel");
    spinnerCancelButton_->setAutoRaise(true);
    row->addWidget(spinner_);
    row->addWidget(spinnerLabel_, 1);
    row->addWidget(spinnerCancelButton_);
    // While hidden, the bar takes no room in the column and the panes reach the bottom edge.
    spinnerContainerView_->hide();
    column->addWidget(spinnerContainerView_);

    setCentralWidget(contentView);
    setAcceptDrops(true);
    overlay_ = new DragOverlay(this);
}

MainWindow4::~MainWindow4() = default;

void MainWindow4::closeEvent(QCloseEvent* event) {
    if (!closeHandler_) {
        QMainWindow::closeEvent(event);
        return;
    }
    // Ignoring the event keeps Qt from hiding the window, so closing is left to the handler.
    event->ignore();
    closeHandler_();
}

void MainWindow4::dragEnterEvent(QDragEnterEvent* event) {
    // The second argument is true when the drag began in this application, since Qt gives no
    // source object for drags from outside.
    const DropRules::Feedback feedback = dropHandlers_.entered
                                             ? dropHandlers_.entered(*event->mimeData(), event->source() != nullptr)
                                             : DropRules::Feedback{};
    dragAccepted_ = feedback.accepted;
    if (!dragAccepted_) {
        event->ignore();
        return;
    }
    overlay_->showOverlay(feedback.descriptor, feedback.plural);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow4::dragMoveEvent(QDragMoveEvent* event) {
    if (!dragAccepted_) {
        event->ignore();
        return;
    }
    // The event's position is in window coordinates, while the areas are reckoned from the
    // overlay's height, so the point is mapped first.
    const QPoint at = overlay_->mapFrom(this, event->position().toPoint());
    overlay_->setActiveArea(DragOverlay::areaAt(overlay_->height(), at.y()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow4::dragLeaveEvent(QDragLeaveEvent* event) {
    dragAccepted_ = false;
    overlay_->setActiveArea(DragOverlay::none);
    overlay_->hideOverlay();
    event->accept();
}

void MainWindow4::dropEvent(QDropEvent* event) {
    overlay_->hideOverlay();
    const QPoint at = overlay_->mapFrom(this, event->position().toPoint());
    const bool framework = DragOverlay::areaAt(overlay_->height(), at.y()) == DragOverlay::frameworks;
    overlay_->setActiveArea(DragOverlay::none);
    // `perform` runs only for a drag accepted on entry, and its result decides whether the source
    // is told the drop was taken.
    const bool taken = dragAccepted_ && dropHandlers_.perform && dropHandlers_.perform(*event->mimeData(), framework);
    dragAccepted_ = false;
    if (!taken) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow4::mouseReleaseEvent(QMouseEvent* event) {
    // A click on the window's background ends the typing in a field (not
    // in a search field, which keeps its text as it is typed).
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (edit && edit->window() == this && !edit->objectName().contains("search", Qt::CaseInsensitive))
        edit->clearFocus();
    QMainWindow::mouseReleaseEvent(event);
}

void MainWindow4::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // No layout manages the overlay, so it is resized by hand: a 900 by 600 window gives it (0, 0,
    // 900, 600).
    overlay_->setGeometry(rect());
}

}  // namespace pelorin
