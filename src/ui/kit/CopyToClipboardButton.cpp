/*
 * Uses the checked state to remember a recent click. Both ways of becoming checked lead to
 * scheduleReset, whose timer unchecks the button again, and paintEvent picks the icon by that
 * state.
 */
#include "ui/kit/CopyToClipboardButton.h"

#include <QPainter>
#include <QTimer>

#include "ui/kit/Palette.h"

namespace pelorin {

CopyToClipboardButton::CopyToClipboardButton(QWidget* parent)
    : QAbstractButton(parent), copy_(KitImage::named(QStringLiteral("clipboard-copy"))),
      copied_(KitImage::named(QStringLiteral("clipboard-copied"))) {
    setCheckable(true);
    setToolTip(QStringLiteral("Copy to clipboard"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CopyToClipboardButton::sizeHint() const { return {20, 20}; }

// A click changes the state without checkStateSet, setChecked with it.
void CopyToClipboardButton::checkStateSet() { scheduleReset(); }

void CopyToClipboardButton::nextCheckState() {
    QAbstractButton::nextCheckState();
    scheduleReset();
}

void CopyToClipboardButton::scheduleReset() {
    // When the timer unchecks the button, setChecked leads back here through checkStateSet; this
    // line keeps that call from starting another timer.
    if (!isChecked()) return;
    // With the button as its context the timer call is dropped if the button is destroyed first.
    QTimer::singleShot(copiedMilliseconds, this, [this] { setChecked(false); });
}

void CopyToClipboardButton::paintEvent(QPaintEvent*) {
    const Palette& p = Palette::current();
    const QColor color = !isEnabled() ? p.quaternaryLabelColor : isDown() ? p.primaryLabelColor : p.secondaryLabelColor;
    const KitImage& image = isChecked() ? copied_ : copy_;
    const QSizeF size = image.size();
    QPainter painter(this);
    image.paintStencil(painter, QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                       color);
}

}  // namespace pelorin
