#pragma once
// A checkable image button that shows its alternate image while on. The
// image is drawn at full opacity, or at half while the button is disabled;
// an on button that does not dim in its active state draws its alternate
// image at full opacity even then.
#include <QAbstractButton>
#include <QIcon>

namespace pelorin {

class LPToggleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LPToggleButton(QWidget* parent = nullptr);

    // The image while off (also QAbstractButton::icon) and while on.
    void setImage(const QIcon& image) { setIcon(image); }
    void setAlternateImage(const QIcon& image);
    QIcon alternateImage() const { return alternate_; }

    bool dimsImageInActiveState() const { return dims_; }
    void setDimsImageInActiveState(bool dims);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon alternate_;
    bool dims_ = true;
};

}  // namespace pelorin
