/*
 * Draws a short text in a capsule as tall as the widget. The view never sets its own width: the
 * owner asks widthForBadge() and sizes it, and paintEvent() fits the text into whatever width it
 * was given.
 */
#include "ui/inspectors/InspectorPaneSectionHeaderBadgeView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/Palette.h"

namespace pelorin {

InspectorPaneSectionHeaderBadgeView::InspectorPaneSectionHeaderBadgeView(QWidget* parent) : QWidget(parent) {
    setObjectName("sectionBadge");
    setFixedHeight(16);
}

void InspectorPaneSectionHeaderBadgeView::setBadgeString(const QString& badge) {
    badge_ = badge;
    update();
}

int InspectorPaneSectionHeaderBadgeView::widthForBadge(const std::optional<QString>& badge) {
    if (!badge) return 0;
    // The width depends on the count of UTF-16 units, not on measured text: "7" gets 20, "12" gets
    // 24, and four or more units share 34.
    switch (badge->size()) {
        case 0:
            return 0;
        case 1:
            return 20;
        case 2:
            return 24;
        case 3:
            return 28;
        default:
            return 34;
    }
}

void InspectorPaneSectionHeaderBadgeView::paintEvent(QPaintEvent*) {
    if (width() <= 0 || badge_.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const QRectF box = QRectF(rect());
    // Half the height as radius makes the ends semicircles: 8 at the fixed height of 16.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, Palette::current().secondaryLabelColor);
    QFont font = this->font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Two pixels stay free on each side, so the widest capsule, 34, has 30 for text; longer text
    // ends in an ellipsis.
    const QRectF textBox(2, 0, box.width() - 4, box.height());
    const QString text = QFontMetricsF(font).elidedText(badge_, Qt::ElideRight, textBox.width());
    painter.drawText(textBox, Qt::AlignCenter, text);
}

}  // namespace pelorin
