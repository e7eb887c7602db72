#pragma once
// Two images in one rectangle, split by a vertical line the user drags
// sideways: image A (the original) left of the line, image B (an optimised
// output) right of it, both scaled the same way (fit or fill) so their
// pixels stay aligned across the line. A double-click reports the side
// (0 left, 1 right; the separator itself counts as left).
#include <QImage>
#include <QWidget>

#include <functional>

namespace pelorin {

class ImageCompareSeparatorView;

class ImageCompareView : public QWidget {
    Q_OBJECT
  public:
    enum class FillMode { aspectFill = 0, aspectFit = 1 };
    static constexpr int separatorWidth = 40;

    explicit ImageCompareView(QWidget* parent = nullptr);

    void setDoubleClickHandler(std::function<void(int index)> handler) { doubleClick_ = std::move(handler); }

    // Shows both images (either may be null) and centres the separator.
    void setImages(const QImage& a, const QImage& b);
    // Replaces image B; the separator stays where it is.
    void changeImageB(const QImage& b);
    const QImage& imageA() const { return imageA_; }
    const QImage& imageB() const { return imageB_; }

    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode mode);

    ImageCompareSeparatorView* separatorView() const { return separator_; }
    // The x of the line between the two images.
    double splitX() const;
    // Where an image of the size is drawn in bounds under the mode.
    static QRectF imageRect(const QSizeF& image, const QRectF& bounds, FillMode mode);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void layoutSeparator();
    void recenterSeparator();

    QImage imageA_;
    QImage imageB_;
    FillMode fillMode_ = FillMode::aspectFit;
    ImageCompareSeparatorView* separator_ = nullptr;
    std::function<void(int)> doubleClick_;
};

}  // namespace pelorin
