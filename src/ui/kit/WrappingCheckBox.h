#pragma once
// A check box whose title wraps onto further lines when its column is
// narrower than the title, instead of cutting it. The box stays beside the
// first line; a click anywhere on the box or its title toggles it, and its
// text, state, signals and accessibility are those of a QCheckBox. In a
// layout it asks for the height its title needs at the width it gets.
#include <QCheckBox>

namespace pelorin {

class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit WrappingCheckBox(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Where the title is drawn for a given size of the whole control.
    QRect textRect(const QSize& size) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int textLeft() const;
    int indicatorHeight() const;
};

}  // namespace pelorin
