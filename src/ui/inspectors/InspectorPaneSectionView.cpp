/*
 * Gives a section an opaque background in the secondary pane colour, filling the whole rectangle
 * because Qt does not erase it first.
 */
#include "ui/inspectors/InspectorPaneSectionView.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

InspectorPaneSectionView::InspectorPaneSectionView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void InspectorPaneSectionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::current().appSecondaryPaneBackgroundColor);
}

}  // namespace pelorin
