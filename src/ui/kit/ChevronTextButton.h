#pragma once
// A text followed by a small downward chevron at the right edge: a button
// that reads like a choice (the text in the label colour and the chevron in
// the freestanding-control colour; both in the accent colour while pressed,
// both faint while disabled). An empty title shows the chevron alone.
#include <QAbstractButton>

#include "ui/kit/KitImage.h"

namespace pelorin {

struct Palette;

class ChevronTextButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChevronTextButton(const QString& title = {}, QWidget* parent = nullptr);

    void setTextAlignment(Qt::Alignment alignment);
    Qt::Alignment textAlignment() const { return alignment_; }

    // Where the text and the chevron are drawn in a button of `bounds` size
    // with a chevron of `chevron` size.
    static QRectF textRect(QSizeF bounds, QSizeF chevron);
    static QRectF chevronRect(QSizeF bounds, QSizeF chevron);

    struct Colours {
        QColor text, chevron;
    };
    static Colours colours(const Palette& palette, bool enabled, bool pressed);
    Colours colours() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitImage chevron_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

}  // namespace pelorin
