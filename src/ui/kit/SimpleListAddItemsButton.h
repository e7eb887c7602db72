#pragma once
// The add-item button of simple list tables: a small plus in a ring beside
// its title (on the left by default, else at the right edge with the text
// right-aligned). Plus, ring and text share one colour: the accent colour
// in the main window, the label colour while pressed or in another window,
// a faint grey while disabled.
#include <QAbstractButton>

namespace pelorin {

struct Palette;

class SimpleListAddItemsButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SimpleListAddItemsButton(const QString& title = {}, QWidget* parent = nullptr);

    void setPlusOnLeft(bool onLeft);
    bool plusOnLeft() const { return plusOnLeft_; }

    struct Geometry {
        QRectF plus, ring, text;
        Qt::Alignment alignment;
    };
    // Where the parts go in a button of `bounds` size whose text is
    // `fontSize` points.
    static Geometry geometry(QSizeF bounds, double fontSize, bool plusOnLeft);

    static QColor colour(const Palette& palette, bool enabled, bool pressed, bool inMainWindow);
    QColor colour() const;

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double fontSize() const;
    bool plusOnLeft_ = true;
};

}  // namespace pelorin
