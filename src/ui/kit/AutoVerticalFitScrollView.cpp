/*
 * Whatever may alter the document's height ends in fit(), which asks for that height at the
 * viewport's width and fixes the view's own height to it plus the frame. The calls come from an
 * event filter on the document, from layout requests at the viewport and from the view's own
 * resizing. Fixing the height can set off these same events, so a flag turns nested calls away.
 */
#include "ui/kit/AutoVerticalFitScrollView.h"

#include <QEvent>
#include <QWidgetItem>

namespace pelorin {

AutoVerticalFitScrollView::AutoVerticalFitScrollView(QWidget* parent) : UnresponsiveScrollView(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AutoVerticalFitScrollView::setDocumentView(QWidget* document) {
    // Has to come before setWidget(), which deletes the document it replaces.
    if (QWidget* old = widget()) old->removeEventFilter(this);
    setWidget(document);
    if (document) document->installEventFilter(this);
    fit();
}

int AutoVerticalFitScrollView::documentHeight(QWidget* document, int width) {
    if (!document) return 0;
    // A layout item counts the widget's size limits and policy as well as its hint, so a fixed
    // height is respected.
    QWidgetItem item(document);
    return item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
}

void AutoVerticalFitScrollView::fit() {
    if (fitting_ || !widget()) return;
    fitting_ = true;
    const int height = documentHeight(widget(), viewport()->width()) + 2 * frameWidth();
    // Limits that already match are left alone, so an unchanged height starts no new round of
    // layout.
    if (minimumHeight() != height || maximumHeight() != height) setFixedHeight(height);
    fitting_ = false;
}

bool AutoVerticalFitScrollView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        fit();
    return UnresponsiveScrollView::eventFilter(watched, event);
}

bool AutoVerticalFitScrollView::viewportEvent(QEvent* event) {
    // The document's size limits changed (they are reported to its parent,
    // the viewport).
    if (event->type() == QEvent::LayoutRequest) fit();
    return UnresponsiveScrollView::viewportEvent(event);
}

void AutoVerticalFitScrollView::resizeEvent(QResizeEvent* event) {
    UnresponsiveScrollView::resizeEvent(event);
    fit();
}

}  // namespace pelorin
