#pragma once
// The general preview window of quick look, for files that get neither the
// comparison nor the source preview: an image (whatever PreviewImageLoader
// reads, off the main thread, no larger than the window shows it) scaled to
// fit, with its own size, the item's name, size and place.
// Space and Escape close it as the user's action; arrow keys go to the key
// handler (the coordinator, which passes them to the list).
#include <QWidget>

#include <functional>

#include "ui/files/QuickLookItem.h"

class QKeyEvent;
class QLabel;

namespace pelorin {

class FilePreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit FilePreviewWindow(QWidget* parent = nullptr);

    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }
    void setArrowKeyHandler(std::function<bool(QKeyEvent*)> handler) { arrowKeyHandler_ = std::move(handler); }

    // Shows the item (and the window, when hidden).
    void showItem(const QuickLookItem& item);
    const QuickLookItem& item() const { return item_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Where the picture goes, in points.
    QSize imageRoom() const;

    QuickLookItem item_;
    QLabel* imageLabel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* detailsLabel_ = nullptr;
    QLabel* imageSizeLabel_ = nullptr;
    quint64 generation_ = 0;
    std::function<void()> closeHandler_;
    std::function<bool(QKeyEvent*)> arrowKeyHandler_;
    // Placed over the main window the first time it shows.
    bool placed_ = false;
};

}  // namespace pelorin
