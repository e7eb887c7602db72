#pragma once
// The main window: a three-pane split view (projects on the left, the
// command pane in the middle, the inspector on the right) above the
// activity area, which shows the current long task with its spinner, its
// message and a cancel button, and is hidden while nothing runs. Controls
// carry their outlet names as object names. What fills the panes is put in
// by the window's controller.
#include <QMainWindow>

#include <functional>

#include "ui/window/DropRules.h"

class QMimeData;
class QLabel;
class QProgressBar;
class QSplitter;
class QToolButton;

namespace pelorin {

class DragOverlay;

class MainWindow4 : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow4(QWidget* parent = nullptr);
    ~MainWindow4() override;

    QSplitter* splitView() const { return splitView_; }
    QWidget* leftPane() const { return leftPane_; }
    QWidget* middlePane() const { return middlePane_; }
    QWidget* rightPane() const { return rightPane_; }

    QWidget* spinnerContainerView() const { return spinnerContainerView_; }
    QProgressBar* spinner() const { return spinner_; }
    QLabel* spinnerLabel() const { return spinnerLabel_; }
    QToolButton* spinnerCancelButton() const { return spinnerCancelButton_; }

    // The user closing the window: the controller decides what follows (the
    // window itself stays).
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

    // Folders dragged onto the window: `entered` tells whether (and under
    // which name) the window offers to add them; `perform` adds them, as
    // frameworks when dropped on the lower area, and answers whether it
    // took the drop. `fromInsideApplication`: the drag began in one of the
    // application's own views.
    struct DropHandlers {
        std::function<DropRules::Feedback(const QMimeData& data, bool fromInsideApplication)> entered;
        std::function<bool(const QMimeData& data, bool isFrameworkDrop)> perform;
    };
    void setDropHandlers(DropHandlers handlers) { dropHandlers_ = std::move(handlers); }
    DragOverlay* dragOverlay() const { return overlay_; }

    // The smallest size the window takes: the three panes at their least.
    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 480;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSplitter* splitView_;
    QWidget* leftPane_;
    QWidget* middlePane_;
    QWidget* rightPane_;
    QWidget* spinnerContainerView_;
    QProgressBar* spinner_;
    QLabel* spinnerLabel_;
    QToolButton* spinnerCancelButton_;
    std::function<void()> closeHandler_;
    DropHandlers dropHandlers_;
    DragOverlay* overlay_;
    // Whether the drag over the window now is one the window takes.
    bool dragAccepted_ = false;
};

}  // namespace pelorin
