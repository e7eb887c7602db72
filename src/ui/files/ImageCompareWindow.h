#pragma once
// The image comparison window: an original image and one of its optimised
// outputs in an ImageCompareView, with the size of each file above them and
// a fit/fill choice. With several outputs a pop-up chooses the one shown;
// outputs whose size cannot be read are left out of it. A double-click on
// the left reveals the original, on the right the output shown. Space closes
// the window and the arrow keys go to the listener (the quick look
// coordinator), both as the user's action.
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QImage;
class QKeyEvent;
class QLabel;

namespace pelorin {

class ImageCompareView;

class ImageCompareWindowListener {
public:
    virtual ~ImageCompareWindowListener() = default;
    virtual void imageCompareWillCloseByUserAction() = 0;
    virtual bool imageCompareHandleArrowKeyDownEvent(QKeyEvent* event) = 0;
};

class ImageCompareWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumContentSize{400, 300};

    explicit ImageCompareWindow(QWidget* parent = nullptr);

    void setListener(ImageCompareWindowListener* listener) { listener_ = listener; }
    // The window whose screen the comparison opens on.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

    // Fills the window and shows it once the images are read (off the main
    // thread); does nothing without outputs.
    void showWindowWith(const QString& originalImagePath, const QStringList& outputImagePaths);

    void closeButtonAction();
    // Hides the window and drops a showing still waiting for its images
    // (the listener is not told).
    void orderOut();
    void fillModeAction(int segment);
    // Shows the chosen output on the right once it is read.
    void optimizedPopUpButtonAction(int index);
    void didDoubleClickOnImage(int index);

    int topPadding() const;
    ImageCompareView* comparisonView() const { return comparisonView_; }
    const QString& selectedOutputImagePath() const { return selectedOutputImagePath_; }

    // The window's content size (images plus the top padding) for an image
    // of the size (none when it could not be read) on a visible frame.
    static QSize contentSize(std::optional<QSize> image, const QSize& visibleFrame, int topPadding,
                             const QSize& minimumSize);
    // The size with the proportions of ratio that fits bounds.
    static QSizeF aspectFit(const QSizeF& bounds, const QSizeF& ratio);
    // "JPEG", "PNG", "GIF", "WebP", "AVIF" by extension, ignoring case;
    // other extensions as written.
    static QString kindForExtension(const QString& extension);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void finishShowing(const QImage& a, const QImage& b);
    // The most the pictures are read at: the window never outgrows the
    // main window's screen.
    QSize imageBound() const;

    ImageCompareWindowListener* listener_ = nullptr;
    QPointer<QWidget> mainWindow_;
    QWidget* topBar_ = nullptr;
    QLabel* originalTextField_ = nullptr;
    QLabel* optimizedTextField_ = nullptr;
    QComboBox* optimizedPopUpButton_ = nullptr;
    QWidget* separatorView_ = nullptr;
    ImageCompareView* comparisonView_ = nullptr;
    QString originalImagePath_;
    QStringList outputImagePaths_;
    QString selectedOutputImagePath_;
    bool closingByCode_ = false;
    quint64 generation_ = 0;  // of the images asked for last
};

}  // namespace pelorin
