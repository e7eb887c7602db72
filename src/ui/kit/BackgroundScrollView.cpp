/*
 * Fills the viewport with the palette colour its shade selects, and keeps viewport and document
 * from filling in backgrounds of their own.
 */
#include "ui/kit/BackgroundScrollView.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

BackgroundScrollView::BackgroundScrollView(Shade shade, QWidget* parent) : QScrollArea(parent), shade_(shade) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // Qt no longer clears the viewport before painting, so paintEvent() has to cover all of it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor BackgroundScrollView::colour(const Palette& palette, Shade shade) {
    switch (shade) {
    case Shade::secondary: return palette.appSecondaryPaneBackgroundColor;
    case Shade::tertiary: return palette.appTertiaryPaneBackgroundColor;
    case Shade::app: break;
    }
    return palette.appBackgroundColor;
}

void BackgroundScrollView::setDocumentView(QWidget* document) {
    // Comes first because setWidget() turns the document's background on, which would undo the
    // line below.
    setWidget(document);
    // The scroll area gives its document a background; this one shows ours.
    if (document) document->setAutoFillBackground(false);
}

void BackgroundScrollView::paintEvent(QPaintEvent*) {
    // A scroll area's paint event is for its viewport, so the painter opens there and not on this.
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), colour(Palette::current(), shade_));
}

}  // namespace pelorin
