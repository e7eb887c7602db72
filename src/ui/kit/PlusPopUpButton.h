#pragma once
// A round button showing a plus that pops up its menu when pressed (the
// tool button's menu). Bordered, a ring of the plus's line width (one point) surrounds
// the plus; both take the freestanding-control colours of the state.
#include <QToolButton>

namespace pelorin {

class PlusPopUpButton : public QToolButton {
    Q_OBJECT
public:
    explicit PlusPopUpButton(QWidget* parent = nullptr);

    bool isBordered() const { return bordered_; }
    void setBordered(bool bordered);

    // The plus's and the ring's colour now.
    QColor strokeColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr double kLineWidth = 1;
    bool bordered_ = true;
};

}  // namespace pelorin
