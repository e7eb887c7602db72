/*
 * Shows one item at a time in a reusable window. showItem fills the text from the file system at
 * once, while the picture arrives later through the loader's callback. Both sides share
 * generation_: it rises with each item, so a picture read for an earlier item is dropped when it
 * comes late. Key presses close the window, go to the arrow handler or fall through to QWidget.
 */
#include "ui/files/FilePreviewWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QVBoxLayout>

#include "shared/FileSize.h"
#include "ui/files/PreviewImageLoader.h"
#include "ui/kit/WindowPlacement.h"

namespace pelorin {

FilePreviewWindow::FilePreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("filePreviewWindow"));
    // An open preview must not keep the application running once its other windows are closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(560, 480);
    imageLabel_ = new QLabel(this);
    imageLabel_->setObjectName(QStringLiteral("previewImage"));
    imageLabel_->setAlignment(Qt::AlignCenter);
    // The tiny minimum and the ignored size policy keep the pixmap's size out of the layout, so a
    // large picture can neither widen the window nor stop it from shrinking.
    imageLabel_->setMinimumSize(1, 1);
    imageLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("previewTitle"));
    QFont titleFont = titleLabel_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel_->setFont(titleFont);
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailsLabel_ = new QLabel(this);
    detailsLabel_->setObjectName(QStringLiteral("previewDetails"));
    detailsLabel_->setAlignment(Qt::AlignCenter);
    detailsLabel_->setWordWrap(true);
    detailsLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    imageSizeLabel_ = new QLabel(this);
    imageSizeLabel_->setObjectName(QStringLiteral("previewImageSize"));
    imageSizeLabel_->setAlignment(Qt::AlignCenter);
    imageSizeLabel_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(imageLabel_, 1);
    layout->addWidget(titleLabel_);
    layout->addWidget(imageSizeLabel_);
    layout->addWidget(detailsLabel_);
}

void FilePreviewWindow::showItem(const QuickLookItem& item) {
    item_ = item;
    const QString path = item.previewItemURL ? QString::fromStdString(*item.previewItemURL) : QString();
    const QFileInfo info(path);
    const QString title = item.previewItemTitle ? QString::fromStdString(*item.previewItemTitle) : info.fileName();
    setWindowTitle(title);
    titleLabel_->setText(title);

    // The old picture goes at once, or it would stand above the new title while the next one is
    // read.
    imageLabel_->clear();
    imageLabel_->hide();
    const quint64 generation = ++generation_;
    if (info.isFile()) {
        // Read no larger than it can be shown: the room the window has now.
        const QSize bound = (QSizeF(imageRoom()) * devicePixelRatioF()).toSize();
        PreviewImageLoader::loadLater(this, {path}, bound, [this, generation](const QList<BoundedImage>& images) {
            // One path was asked for, so one result is expected. If the image could not be read,
            // the label stays hidden and the text stands alone.
            const BoundedImage& read = images.at(0);
            if (generation != generation_ || read.image.isNull()) {
                return;
            }
            // Shown at its own size in points, or smaller to fit; the pixels
            // read stand for that size.
            const QSize room = imageRoom();
            QSizeF shown = read.fullSize.isValid() ? QSizeF(read.fullSize) : QSizeF(read.image.size());
            // Pictures are scaled down but not up: in a room of 528 × 360, one of 1056 × 400 is
            // shown at 528 × 200 and one of 100 × 50 keeps its size.
            if (shown.width() > room.width() || shown.height() > room.height()) {
                shown.scale(QSizeF(room), Qt::KeepAspectRatio);
            }
            QPixmap pixmap = QPixmap::fromImage(read.image);
            // A very thin picture could round to zero pixels in one direction, hence the minimum
            // of one.
            const QSize pixels = (shown * devicePixelRatioF()).toSize().expandedTo(QSize(1, 1));
            if (pixmap.width() > pixels.width() || pixmap.height() > pixels.height()) {
                pixmap = pixmap.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
            // The ratio ties pixels to points: 1056 pixels shown over 528 points give 2, so the
            // label draws the picture at the intended size.
            pixmap.setDevicePixelRatio(pixmap.width() / shown.width());
            imageLabel_->setPixmap(pixmap);
            imageLabel_->show();
            imageSizeLabel_->setText(QStringLiteral("%1 × %2").arg(read.fullSize.width()).arg(read.fullSize.height()));
            imageSizeLabel_->show();
        });
    }
    // The label still holds the previous picture's size, so it stays hidden until the callback has
    // a new one.
    imageSizeLabel_->hide();
    QStringList details;
    if (info.isDir()) {
        // Counts direct entries without hidden ones; nothing below them is visited.
        const qsizetype count = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
        details << (count == 1 ? QStringLiteral("Folder — 1 item")
                               : QStringLiteral("Folder — %1 items").arg(count));
    } else if (info.isFile()) {
        const FileSize size(static_cast<std::uint64_t>(info.size()));
        details << QString::fromStdString(size.formattedValue + " " + size.suffix);
        details << tr("Modified %1").arg(QLocale().toString(info.lastModified(), QLocale::ShortFormat));
    } else {
        // An item without a URL ends here too, because its path is empty.
        details << tr("This item could not be found.");
    }
    details << QDir::toNativeSeparators(info.absolutePath());
    detailsLabel_->setText(details.join(QLatin1Char('\n')));
    if (!isVisible()) {
        // First over the window it belongs to; then where the user left it.
        if (!placed_) WindowPlacement::placeOver(*this, parentWidget());
        placed_ = true;
        show();
    }
    raise();
    activateWindow();
}

// Takes off the side margins (16 + 16) and 120 for the margins and text in the height, so 560 ×
// 480 leaves 528 × 360. The floor of 64 keeps both sides positive in a tiny window.
QSize FilePreviewWindow::imageRoom() const { return {std::max(width() - 32, 64), std::max(height() - 120, 64)}; }

void FilePreviewWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Ctrl+W closes even where the platform's own close shortcut is a different one.
    const bool closeKeys =
        event->matches(QKeySequence::Close) ||
        (key == Qt::Key_W && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
    if (key == Qt::Key_Space || key == Qt::Key_Escape || closeKeys) {
        close();
        return;
    }
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    if (arrow && arrowKeyHandler_ && arrowKeyHandler_(event)) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void FilePreviewWindow::closeEvent(QCloseEvent* event) {
    // Keys and the title bar both lead here through the close event. The handler runs before the
    // window is hidden.
    if (closeHandler_) {
        closeHandler_();
    }
    event->accept();
}

}  // namespace pelorin
