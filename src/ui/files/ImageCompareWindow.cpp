/*
 * Compares an original image with its optimised outputs in a window sized to the image and the
 * screen. showWindowWith() fills the bar at once and has the images loaded later; finishShowing()
 * then sizes, fills and shows the window. Choosing another output replaces the right image alone.
 * Both kinds of load share generation_: starting one advances it, as does orderOut(), and a result
 * that comes back with an older number is dropped. The listener is told of a close by the user and
 * is offered arrow keys first.
 */
#include "ui/files/ImageCompareWindow.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/DesktopServices.h"
#include "shared/FileSize.h"
#include "ui/files/ImageCompareView.h"
#include "ui/files/PreviewImageLoader.h"
#include "ui/kit/CloseKeys.h"

namespace pelorin {

namespace {

// Gives nullopt for a path that does not exist or is no regular file, so a caller can tell this
// from a file of zero bytes.
std::optional<QString> formattedFileSize(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return std::nullopt;
    }
    const FileSize size(static_cast<std::uint64_t>(info.size()));
    return QString::fromStdString(size.formattedValue + " " + size.suffix);
}

}  // namespace

ImageCompareWindow::ImageCompareWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ImageCompareWindow"));
    // An open comparison does not keep the application running once its other windows are closed,
    // and closing it does not end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("Image Comparison"));
    // Escape and Ctrl+W close it as its close button does.
    CloseKeys::install(this);

    topBar_ = new QWidget(this);
    auto* bar = new QHBoxLayout(topBar_);
    bar->setContentsMargins(12, 6, 12, 6);
    bar->setSpacing(8);
    originalTextField_ = new QLabel(tr("Original"), topBar_);
    originalTextField_->setObjectName(QStringLiteral("originalTextField"));
    optimizedTextField_ = new QLabel(tr("Optimized"), topBar_);
    optimizedTextField_->setObjectName(QStringLiteral("optimizedTextField"));
    optimizedPopUpButton_ = new QComboBox(topBar_);
    optimizedPopUpButton_->setObjectName(QStringLiteral("optimizedPopUpButton"));
    optimizedPopUpButton_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    optimizedPopUpButton_->hide();

    auto* fillMode = new QWidget(topBar_);
    fillMode->setObjectName(QStringLiteral("fillModeSegmentedControl"));
    auto* segments = new QHBoxLayout(fillMode);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* group = new QButtonGroup(fillMode);
    const QString titles[] = {tr("Fit"), tr("Fill")};
    // The segment number is the button's id in the group and the argument of fillModeAction(): 0
    // is fit, 1 is fill. Checking "Fit" here sends no click, so it has to match the mode the view
    // starts with.
    for (int segment = 0; segment < 2; ++segment) {
        auto* button = new QPushButton(titles[segment], fillMode);
        button->setObjectName(segment == 0 ? QStringLiteral("fitSegment") : QStringLiteral("fillSegment"));
        button->setCheckable(true);
        button->setChecked(segment == 0);
        button->setFocusPolicy(Qt::NoFocus);
        group->addButton(button, segment);
        segments->addWidget(button);
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int segment) { fillModeAction(segment); });

    bar->addWidget(originalTextField_);
    bar->addStretch(1);
    bar->addWidget(fillMode);
    bar->addStretch(1);
    bar->addWidget(optimizedTextField_);
    bar->addWidget(optimizedPopUpButton_);

    separatorView_ = new QWidget(this);
    separatorView_->setObjectName(QStringLiteral("separatorView"));
    separatorView_->setFixedHeight(1);
    separatorView_->setAutoFillBackground(true);
    QPalette black = separatorView_->palette();
    black.setColor(QPalette::Window, Qt::black);
    separatorView_->setPalette(black);

    comparisonView_ = new ImageCompareView(this);
    comparisonView_->setDoubleClickHandler([this](int index) { didDoubleClickOnImage(index); });

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(topBar_);
    content->addWidget(separatorView_);
    content->addWidget(comparisonView_, 1);

    // activated is sent for a choice by the user, not for changes made in code, so filling the
    // list in showWindowWith() starts no extra load.
    connect(optimizedPopUpButton_, &QComboBox::activated, this,
            [this](int index) { optimizedPopUpButtonAction(index); });
    // Comes last because topPadding() asks the bar for its size hint, which depends on the widgets
    // put into it above.
    setMinimumSize(minimumContentSize.width(), minimumContentSize.height() + topPadding());
}

// Uses the hint and the fixed height instead of current geometry, so it can be called before the
// window has been laid out.
int ImageCompareWindow::topPadding() const {
    return topBar_->sizeHint().height() + separatorView_->maximumHeight();
}

QSizeF ImageCompareWindow::aspectFit(const QSizeF& bounds, const QSizeF& ratio) {
    const double sx = bounds.width() / ratio.width();
    const double sy = bounds.height() / ratio.height();
    if (sx > sy) {
        return {ratio.width() * sy, bounds.height()};
    }
    if (sy > sx) {
        return {bounds.width(), ratio.height() * sx};
    }
    return bounds;
}

// With a visible frame of 1000 x 800 and a padding of 40, the image may take 900 x 680. One of 300
// x 200 fits and is raised to the minimum, say 400 x 300, which gives 400 x 340 with the padding.
// One of 1800 x 680 is scaled by 0.5 to 900 x 340 and gives 900 x 380. A missing or empty image
// counts as 800 x 600.
QSize ImageCompareWindow::contentSize(std::optional<QSize> image, const QSize& visibleFrame, int topPadding,
                                      const QSize& minimumSize) {
    const double maxW = visibleFrame.width() * 0.9;
    const double maxH = visibleFrame.height() * 0.9 - topPadding;
    const QSizeF size = image && !image->isEmpty() ? QSizeF(*image) : QSizeF(800, 600);
    QSizeF content;
    if (size.width() <= maxW && size.height() <= maxH) {
        content = QSizeF(std::max(size.width(), static_cast<double>(minimumSize.width())),
                         std::max(size.height(), static_cast<double>(minimumSize.height())));
    } else {
        content = aspectFit(QSizeF(maxW, maxH), size);
    }
    return QSize(static_cast<int>(std::lround(content.width())),
                 static_cast<int>(std::lround(content.height())) + topPadding);
}

// The case of the extension does not matter for the known kinds: "JPG" and "jpeg" both give
// "JPEG". Others come back as they were written.
QString ImageCompareWindow::kindForExtension(const QString& extension) {
    const QString lower = extension.toLower();
    if (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg")) return QStringLiteral("JPEG");
    if (lower == QLatin1String("png")) return QStringLiteral("PNG");
    if (lower == QLatin1String("gif")) return QStringLiteral("GIF");
    if (lower == QLatin1String("webp")) return QStringLiteral("WebP");
    if (lower == QLatin1String("avif")) return QStringLiteral("AVIF");
    return extension;
}

void ImageCompareWindow::showWindowWith(const QString& originalImagePath,
                                        const QStringList& outputImagePaths) {
    // Without an output there is nothing to compare: the window and a load under way stay as they
    // are, and front() below is sure to find an element.
    if (outputImagePaths.isEmpty()) {
        return;
    }
    originalImagePath_ = originalImagePath;
    outputImagePaths_ = outputImagePaths;
    selectedOutputImagePath_ = outputImagePaths.front();

    if (const auto size = formattedFileSize(originalImagePath)) {
        originalTextField_->setText(tr("Original — %1").arg(*size));
    }
    optimizedPopUpButton_->clear();
    if (outputImagePaths.size() == 1) {
        if (const auto size = formattedFileSize(outputImagePaths.front())) {
            optimizedTextField_->setText(tr("Optimized — %1").arg(*size));
        }
        optimizedTextField_->show();
        optimizedPopUpButton_->hide();
    } else {
        for (const QString& output : outputImagePaths) {
            const auto size = formattedFileSize(output);
            if (!size) {
                continue;
            }
            const QString kind = kindForExtension(QFileInfo(output).suffix());
            // The path travels with the entry as its data. Outputs without a readable size are
            // skipped, so an entry's index need not be the index in outputImagePaths.
            optimizedPopUpButton_->addItem(tr("Optimized %1 —\u00A0%2").arg(kind, *size), output);
        }
        optimizedTextField_->hide();
        optimizedPopUpButton_->show();
    }
    // If a second call comes while the first one's images are loading, generation_ has moved on,
    // say from 1 to 2, and the callback that holds 1 does nothing. The result lists images in the
    // order of the paths: the original, then the output.
    const quint64 generation = ++generation_;
    PreviewImageLoader::loadLater(this, {originalImagePath, outputImagePaths.front()}, imageBound(),
                                  [this, generation](const QList<BoundedImage>& images) {
                                      if (generation == generation_) {
                                          finishShowing(images.at(0).image, images.at(1).image);
                                      }
                                  });
}

// In device pixels, so that images stay sharp on a dense screen: an available area of 1920 x 1040
// at a ratio of 2 gives 3840 x 2080. The main window's screen is preferred to the primary one;
// without either the size is an invalid one.
QSize ImageCompareWindow::imageBound() const {
    QScreen* screen = mainWindow_ && mainWindow_->screen() ? mainWindow_->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return {};
    }
    return (QSizeF(screen->availableGeometry().size()) * screen->devicePixelRatio()).toSize();
}

// The order matters: the minimum is set before the resize, which it limits, and the layout runs
// before setImages(), which centres the separator by the view's current width. Without a main
// window on a screen the images are set, but the window is neither sized nor shown.
void ImageCompareWindow::finishShowing(const QImage& a, const QImage& b) {
    if (!mainWindow_ || !mainWindow_->screen()) {
        comparisonView_->setImages(a, b);
        return;
    }
    const QRect visible = mainWindow_->screen()->availableGeometry();
    // Measured in points like the screen's geometry: an image of 800 x 600 pixels with a pixel
    // ratio of 2 counts as 400 x 300.
    const std::optional<QSize> imageSize =
        a.isNull() ? std::nullopt : std::optional<QSize>(a.deviceIndependentSize().toSize());
    // Never narrower than its bar needs: the sizes' texts and the Fit and
    // Fill buttons show whole above a small image too.
    // (An even width, so that the separator starts on a whole point.)
    const int barWidth = topBar_->minimumSizeHint().width();
    // Adding the remainder rounds an odd width up: 501 becomes 502, and 500 stays.
    const QSize minimum(std::max(minimumContentSize.width(), barWidth + barWidth % 2),
                        minimumContentSize.height());
    setMinimumSize(minimum.width(), minimum.height() + topPadding());
    resize(contentSize(imageSize, visible.size(), topPadding(), minimum));
    // The separator is centred in the view at its new width.
    layout()->activate();
    comparisonView_->setImages(a, b);
    const QSize frame = frameGeometry().size();
    move(visible.topLeft() + QPoint((visible.width() - frame.width()) / 2, (visible.height() - frame.height()) / 2));
    show();
    raise();
    activateWindow();
}

void ImageCompareWindow::fillModeAction(int segment) {
    comparisonView_->setFillMode(segment == 0 ? ImageCompareView::FillMode::aspectFit
                                              : ImageCompareView::FillMode::aspectFill);
}

void ImageCompareWindow::optimizedPopUpButtonAction(int index) {
    const QString path = optimizedPopUpButton_->itemData(index).toString();
    // An index without an entry has no data and gives an empty path; the return comes before
    // generation_ advances, so a load under way still counts.
    if (path.isEmpty()) {
        return;
    }
    const quint64 generation = ++generation_;
    PreviewImageLoader::loadLater(this, {path}, imageBound(), [this, generation, path](const QList<BoundedImage>& images) {
        // An output that could not be loaded leaves the old image on screen, and with it the old
        // selected path. Both change together in this callback, so until the new image arrives a
        // double-click reveals the one still shown.
        if (generation != generation_ || images.at(0).image.isNull()) {
            return;
        }
        comparisonView_->changeImageB(images.at(0).image);
        // A double-click on the right then reveals the image the user chose.
        selectedOutputImagePath_ = path;
    });
}

void ImageCompareWindow::didDoubleClickOnImage(int index) {
    // The last branch is a temporary, which makes the whole expression a copy; the reference keeps
    // it alive to the end of the function. An index other than 0 or 1 gives an empty path and
    // reveals nothing.
    const QString& path = index == 0 ? originalImagePath_ : index == 1 ? selectedOutputImagePath_ : QString();
    if (path.isEmpty()) {
        return;
    }
    DesktopServices::shared().revealFiles({path.toStdString()});
}

// Advancing the number first cancels a load under way; otherwise its finishShowing() would bring
// the hidden window back. The listener is not told, since this is no close by the user.
void ImageCompareWindow::orderOut() {
    ++generation_;
    hide();
}

// The listener is told here, before the window closes. close() runs closeEvent() before it
// returns, and the flag keeps that from telling the listener a second time. It is cleared
// afterwards so that a later close from the window's frame is reported again.
void ImageCompareWindow::closeButtonAction() {
    if (listener_) {
        listener_->imageCompareWillCloseByUserAction();
    }
    closingByCode_ = true;
    close();
    closingByCode_ = false;
}

// A close that did not come through closeButtonAction() is reported as the user's, so code that
// wants to take the window away quietly uses orderOut().
void ImageCompareWindow::closeEvent(QCloseEvent* event) {
    if (!closingByCode_ && listener_) {
        listener_->imageCompareWillCloseByUserAction();
    }
    event->accept();
}

void ImageCompareWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Space) {
        closeButtonAction();
        return;
    }
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    // The listener gets the arrow key before the window does; if it returns false, or there is no
    // listener, the key takes the usual way through QWidget.
    if (arrow && listener_ && listener_->imageCompareHandleArrowKeyDownEvent(event)) {
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace pelorin
