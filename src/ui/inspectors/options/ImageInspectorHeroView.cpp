/*
 * Decodes one image file in the thread pool and paints it over a chequered grid. setImage() notes
 * the wanted path in pending_, and the worker's result comes back through the main thread's event
 * queue, where it counts only if pending_ still holds that path. A still picture goes through
 * apply() into image_, while an animation creates movie_, whose frames are copied into image_ one
 * by one. paintEvent() therefore needs to know image_ alone. The worker touches no member of the
 * view, so no lock is needed.
 */
#include "ui/inspectors/options/ImageInspectorHeroView.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QThreadPool>

#include "ui/kit/BoundedImageReader.h"

namespace pelorin {

namespace {

constexpr int kThumbnailSide = 1000;
constexpr int kGridCell = 8;

// A GIF or WebP with a single frame counts as a still picture and takes the ordinary decode path.
// Opens the file, so it is called on the worker.
bool playsAnimation(const QString& path) {
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension != QLatin1String("gif") && extension != QLatin1String("webp")) return false;
    QImageReader reader(path);
    return reader.canRead() && reader.supportsAnimation() && reader.imageCount() > 1;
}

}  // namespace

ImageInspectorHeroView::ImageInspectorHeroView(QWidget* parent) : QWidget(parent), alive_(std::make_shared<int>(0)) {
    setObjectName(QStringLiteral("imageThumbnailView"));
    setAcceptDrops(false);
    setMinimumHeight(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(180);
}

ImageInspectorHeroView::~ImageInspectorHeroView() = default;

QImage ImageInspectorHeroView::decode(const QString& path, int longestSide) {
    // Read at the size shown, not in full: large photographs and SVGs that
    // declare a huge size alike.
    return BoundedImageReader::read(path, QSize(longestSide, longestSide)).image;
}

void ImageInspectorHeroView::setImage(const std::optional<QString>& path) {
    if (!path || path->isEmpty()) {
        pending_.clear();
        stopMovie();
        image_ = QImage();
        update();
        return;
    }
    pending_ = *path;
    // The lambda below captures by value, so the worker holds its own copy of the path and a later
    // setImage() cannot change it.
    const QString& file = pending_;
    const int side = std::max(kThumbnailSide, height());
    // Expires with the view, which lets the worker skip posting a result that nobody waits for.
    std::weak_ptr<int> alive = alive_;
    QPointer<ImageInspectorHeroView> self(this);
    QThreadPool::globalInstance()->start([file, side, alive, self] {
        const bool animated = playsAnimation(file);
        QImage image = animated ? QImage() : decode(file, side);
        if (alive.expired()) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [file, image, animated, side, self] {
                // Checked again here because the view can be destroyed while this call waits in
                // the queue.
                if (!self) return;
                if (animated) {
                    if (self->pending_ != file) return;
                    // image_ is left alone at this point, so the earlier picture stays until the
                    // movie delivers its first frame.
                    self->pending_.clear();
                    self->stopMovie();
                    self->movie_ = std::make_unique<QMovie>(file);
                    // Its frames at the size shown, as a still picture is.
                    const QSize frame = QImageReader(file).size();
                    if (frame.isValid()) {
                        const QSize shown = BoundedImageReader::shownSize(frame, QSize(side, side));
                        if (shown != frame) self->movie_->setScaledSize(shown);
                    }
                    QObject::connect(self->movie_.get(), &QMovie::frameChanged, self.data(), [view = self.data()] {
                        if (view->movie_) view->image_ = view->movie_->currentImage();
                        view->update();
                    });
                    self->movie_->start();
                    return;
                }
                self->apply(file, image);
            },
            Qt::QueuedConnection);
    });
}

void ImageInspectorHeroView::apply(const QString& path, const QImage& image) {
    // Only the newest file's result is shown; a failed decode keeps the picture.
    if (pending_ != path || image.isNull()) return;
    pending_.clear();
    // Stopped before image_ is replaced, or the next frame of the old animation would overwrite
    // the new picture.
    stopMovie();
    image_ = image;
    update();
}

void ImageInspectorHeroView::stopMovie() {
    if (movie_) {
        movie_->stop();
        movie_.reset();
    }
}

void ImageInspectorHeroView::setDrawsMultiImageStyle(bool multi) {
    multi_ = multi;
    update();
}

QImage ImageInspectorHeroView::currentImage() const { return image_; }

QRect ImageInspectorHeroView::imageArea() const {
    QRect area = rect();
    // Moves only the top edge: a view 180 high keeps 154 for the picture.
    if (multi_) area.setTop(kMultiImageInset);
    return area;
}

void ImageInspectorHeroView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect grid = imageArea();
    // The dark grid with a dark palette.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QColor light = dark ? QColor(58, 58, 60) : QColor(255, 255, 255);
    const QColor shade = dark ? QColor(44, 44, 46) : QColor(228, 228, 231);
    if (multi_) {
        // Two bars above the picture stand for the other images.
        const int g = grid.top();
        const QColor far = palette().color(QPalette::Mid);
        const QColor near = palette().color(QPalette::Dark);
        // With the grid's top at 26 the bars cover rows 0 to 10 and 13 to 23, which leaves a gap
        // of 2 below each. The farther bar is inset more, for depth.
        painter.fillRect(QRect(24, g - 26, width() - 48, 11), far);
        painter.fillRect(QRect(12, g - 13, width() - 24, 11), near);
    }
    painter.fillRect(grid, light);
    for (int y = grid.top(); y < grid.bottom(); y += kGridCell) {
        // Odd rows start one cell further right, which makes the chequered pattern. Cells that
        // cross the edge are cut to the grid.
        for (int x = grid.left() + (((y - grid.top()) / kGridCell) % 2) * kGridCell; x < grid.right(); x += 2 * kGridCell) {
            painter.fillRect(QRect(x, y, kGridCell, kGridCell).intersected(grid), shade);
        }
    }
    if (image_.isNull()) return;
    QSize size = image_.size();
    const qreal ratio = devicePixelRatioF();
    // Image pixels are taken as device pixels: at a ratio of 2, a 1000x500 image asks for 500x250.
    // In a 300x180 grid that is then scaled to 300x150 and drawn 15 below the top.
    size = QSize(qRound(size.width() / ratio), qRound(size.height() / ratio));
    if (size.width() > grid.width() || size.height() > grid.height()) {
        size = size.scaled(grid.size(), Qt::KeepAspectRatio);
    }
    const QRect target(grid.left() + (grid.width() - size.width()) / 2, grid.top() + (grid.height() - size.height()) / 2,
                       size.width(), size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}

void ImageInspectorHeroView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (doubleClick_) doubleClick_();
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace pelorin
