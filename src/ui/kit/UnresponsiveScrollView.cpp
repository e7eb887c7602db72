/*
 * Ignoring the event without calling QScrollArea's handler is what makes Qt offer it to the
 * parent.
 */
#include "ui/kit/UnresponsiveScrollView.h"

#include <QWheelEvent>

namespace pelorin {

UnresponsiveScrollView::UnresponsiveScrollView(QWidget* parent) : QScrollArea(parent) {}

void UnresponsiveScrollView::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace pelorin
