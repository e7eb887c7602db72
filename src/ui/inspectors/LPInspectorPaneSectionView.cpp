/*
 * Fills the section's whole rectangle with the secondary pane colour. The opaque-paint attribute
 * relies on this, because Qt no longer erases the background first.
 */
#include "ui/inspectors/LPInspectorPaneSectionView.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

LPInspectorPaneSectionView::LPInspectorPaneSectionView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LPInspectorPaneSectionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::current().appSecondaryPaneBackgroundColor);
}

}  // namespace pelorin
