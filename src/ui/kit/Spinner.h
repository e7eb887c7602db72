#pragma once
// A small round busy indicator: twelve spokes whose brightness turns while
// it animates; drawn in the palette's secondary label colour, nothing while
// stopped.
#include <QWidget>

class QTimer;

namespace pelorin {

class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* timer_;
    int phase_ = 0;
};

}  // namespace pelorin
