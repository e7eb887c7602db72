#pragma once
// A round button showing a plus that pops up its menu when pressed (the
// tool button's menu). Bordered, a ring of the plus's line width surrounds
// the plus; both take the freestanding-control colours of the state.
#include <QToolButton>

namespace pelorin {

class LPPlusPopUpButton : public QToolButton {
    Q_OBJECT
public:
    explicit LPPlusPopUpButton(QWidget* parent = nullptr);

    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double lineWidth);
    bool isBordered() const { return bordered_; }
    void setBordered(bool bordered);

    // The plus's and the ring's colour now.
    QColor strokeColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double lineWidth_ = 1;
    bool bordered_ = true;
};

}  // namespace pelorin
