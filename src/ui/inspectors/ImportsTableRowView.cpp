/*
 * Paints a table row in two layers: the pane colour over the whole rectangle, then, when selected,
 * a rounded fill in selectionColour(). setSelected() stores both flags and schedules the repaint
 * that reads them.
 */
#include "ui/inspectors/ImportsTableRowView.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/kit/Palette.h"

namespace pelorin {

ImportsTableRowView::ImportsTableRowView(QWidget* parent) : QWidget(parent) {
    // Qt skips erasing the background, so paintEvent() has to cover the whole rectangle, selected
    // or not.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImportsTableRowView::setSelected(bool selected, bool emphasized) {
    selected_ = selected;
    emphasized_ = emphasized;
    update();
}

QColor ImportsTableRowView::selectionColour() const {
    const Palette& colours = Palette::current();
    return emphasized_ ? colours.emphasizedSelectionBackgroundColor : colours.unemphasizedSelectionBackgroundColor;
}

void ImportsTableRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Palette::current().appSecondaryPaneBackgroundColor);
    if (!selected_) return;
    // Back to blending, so the antialiased corners mix with the pane colour beneath.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(rounded, selectionColour());
}

}  // namespace pelorin
