/*
 * Works out a centred column's frame in static functions and applies it to one child widget.
 * Setters and resizing place the child at once, while height queries from outside use the same
 * columnWidth(), so the height asked for belongs to the width the column will get. No layout
 * manages the child, so its layout requests are passed on by hand through updateGeometry().
 */
#include "ui/kit/AutoWidthColumnDocumentView.h"

#include <QEvent>
#include <QWidgetItem>
#include <cmath>

namespace pelorin {

AutoWidthColumnDocumentView::AutoWidthColumnDocumentView(QWidget* parent)
    : QWidget(parent), column_(new QWidget(this)) {
    column_->setObjectName("columnView");
    column_->setGeometry(0, 0, 100, 100);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void AutoWidthColumnDocumentView::setColumnMinimumMargins(const QMarginsF& margins) {
    margins_ = margins;
    updateGeometry();
    // Placed here as well, because new settings may leave the page's size as it was, and then no
    // resize event would follow.
    placeColumn();
}

void AutoWidthColumnDocumentView::setColumnMinimumWidth(double width) {
    minimumWidth_ = width;
    updateGeometry();
    placeColumn();
}

double AutoWidthColumnDocumentView::threshold(double minimumWidth, double percentage) {
    // A percentage of 0 gives infinity for a positive minimum, so the minimum holds at every
    // finite width; 0 / 0 gives a value that fails the comparison in columnWidth().
    return minimumWidth / percentage;
}

double AutoWidthColumnDocumentView::columnWidth(double viewWidth, double minimumWidth, double percentage) {
    // Below the threshold the minimum holds; at or above it, or when the
    // threshold is not a number, the share of the width.
    if (viewWidth < threshold(minimumWidth, percentage)) return minimumWidth;
    // A page 1000 wide gives 750, and one 667 wide gives 500.25, just past the minimum of 500.
    return viewWidth * percentage;
}

QRectF AutoWidthColumnDocumentView::columnRect(QSizeF view, const QMarginsF& margins, double minimumWidth,
                                               double percentage) {
    const double width = columnWidth(view.width(), minimumWidth, percentage);
    // x turns negative on a narrow page: (400 - 500) / 2 = -50. The height can turn negative too,
    // which placeColumn() deals with.
    return {(view.width() - width) / 2, margins.top(), width, view.height() - margins.top() - margins.bottom()};
}

int AutoWidthColumnDocumentView::columnHeightFor(int columnWidth) const {
    QWidgetItem item(column_);
    return item.hasHeightForWidth() ? item.heightForWidth(columnWidth) : item.sizeHint().height();
}

bool AutoWidthColumnDocumentView::hasHeightForWidth() const { return true; }

int AutoWidthColumnDocumentView::heightForWidth(int width) const {
    const int column = static_cast<int>(std::lround(columnWidth(width, minimumWidth_, percentage_)));
    // The margins are rounded up so that fractions take no height from the column. With the
    // default margins, content 700 high asks for 46 + 700 = 746.
    return static_cast<int>(std::ceil(margins_.top() + margins_.bottom())) + columnHeightFor(column);
}

QSize AutoWidthColumnDocumentView::sizeHint() const {
    const int width = static_cast<int>(std::ceil(minimumWidth_ + margins_.left() + margins_.right()));
    // By default 500 + 15 + 15 = 530, still below the threshold, so the height is that of a column
    // 500 wide.
    return {width, heightForWidth(width)};
}

QSize AutoWidthColumnDocumentView::minimumSizeHint() const {
    // No minimum width: a narrow page lets the column overhang.
    return {0, heightForWidth(static_cast<int>(std::ceil(minimumWidth_)))};
}

bool AutoWidthColumnDocumentView::event(QEvent* event) {
    // The column's content changed its size wishes.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
}

void AutoWidthColumnDocumentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeColumn();
}

void AutoWidthColumnDocumentView::placeColumn() {
    const QRectF frame = columnRect(size(), margins_, minimumWidth_, percentage_);
    // A page shorter than its margins gets a column of height 0: 40 high with a top margin of 46
    // would give -6.
    column_->setGeometry(QRect(QPoint(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y()))),
                               QSize(static_cast<int>(std::lround(frame.width())),
                                     static_cast<int>(std::lround(std::max(frame.height(), 0.0))))));
}

}  // namespace pelorin
